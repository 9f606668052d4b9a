// Apart from the program's other classes: the viewer's and the slide
// player's headers each name their own effect constants.
#include "sonapix/viewerclasses.h"

#include "media/gifanim.h"
#include "media/imageview.h"

int32_t SlidePlayerRegister(SysCompMgr* manager);

int32_t RegisterGifPlayer(SysCompMgr* manager) { return GifAnimationRegister(manager); }
int32_t RegisterImageViewer(SysCompMgr* manager) { return ImageViewerRegister(manager); }
int32_t RegisterSlidePlayer(SysCompMgr* manager) { return SlidePlayerRegister(manager); }
