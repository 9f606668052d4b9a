#include "shell/shellresources.h"

#include <atomic>

#include "peg/pegresource.h"
#include "shell/imagenames.h"
#include "shell/shellimagepack.h"

namespace {

std::atomic<bool> g_greek{false};

}  // namespace

void RegisterShellFonts(bool greek) {
  // Both sets are the kit's DejaVu strikes, whose pages carry the Latin
  // letters; the Greek set takes the same faces.
  const PegFontEntry kFonts[] = {{PegGetFont(kPegFontBold14), kShellFontTitle, 0},
                                 {PegGetFont(kPegFontDefault), kShellFontButton, 0},
                                 {PegGetFont(kPegFontDefault), kShellFontLabel, 0},
                                 {PegGetFont(kPegFontSans10), kShellFontSmall, 0},
                                 {nullptr, 0, 0}};
  PegResourceRecord r;
  r.fonts = kFonts;
  PegInstallResources(r);
  g_greek = greek;
}

bool ShellGreekFontsRegistered() { return g_greek; }

bool RegisterPackBitmap(uint32_t kitId, uint32_t imageIndex) {
  const ShellImagePack* pack = ShellImagePack::Instance();
  const PegBitmap* image = pack ? pack->Find(ShellImageName(imageIndex)) : nullptr;
  if (!image) return false;
  // The kit keeps the bitmap, which lives in the mapped pack.
  const PegBitmapEntry entries[] = {{image, kitId, 0}, {nullptr, 0, 0}};
  PegResourceRecord r;
  r.bitmaps = entries;
  PegInstallResources(r);
  return true;
}
