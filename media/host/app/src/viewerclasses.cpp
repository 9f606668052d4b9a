// Apart from the program's other classes: the viewer's and the slide
// player's headers each name their own effect constants.
#include "sonapix/viewerclasses.h"

#include "media/imageview.h"

int32_t SlidePlayerRegister(SysCompMgr* manager);

int32_t RegisterViewerClasses(SysCompMgr* manager) {
  const int32_t st = ImageViewerRegister(manager);
  return st != 0 ? st : SlidePlayerRegister(manager);
}
