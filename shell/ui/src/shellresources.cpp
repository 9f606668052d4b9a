/*
 * Hands the shell's fonts and pack images to the PEG kit as resource records. Fonts are decoded
 * once from linked-in strikes, while bitmaps are looked up by name in the image pack. The kit
 * keeps pointers to both, so the font sets are never freed and the pack has to stay mapped.
 */
#include "shell/shellresources.h"

#include <atomic>
#include <vector>

#include "peg/pegresource.h"
#include "peg/pegstrikeblob.h"
#include "shell/imagenames.h"
#include "shell/shellimagepack.h"

// Written at build time by the strike maker.
extern const PegStrikeBlob kShellLatinStrikes[];
extern const size_t kShellLatinStrikesCount;
extern const PegStrikeBlob kShellGreekStrikes[];
extern const size_t kShellGreekStrikesCount;

namespace {

std::atomic<bool> g_greek{false};

// A set decoded once; the kit keeps pointers to its first pages.
struct FontSet {
  std::vector<PegFontPages> fonts;
  std::vector<PegFontEntry> entries;
  // The vector gets its full size at once, because entries point into it and growth would move the
  // fonts. A strike that fails to decode is left out, and a null entry closes the list.
  FontSet(const PegStrikeBlob* blobs, size_t count) : fonts(count) {
    for (size_t i = 0; i < count; ++i)
      if (PegFontFromWire(blobs[i].data, blobs[i].size, 0, &fonts[i]) && fonts[i].Font())
        entries.push_back({fonts[i].Font(), blobs[i].id, 0});
    entries.push_back({nullptr, 0, 0});
  }
};

}  // namespace

void RegisterShellFonts(bool greek) {
  // Both sets are decoded on the first call, whichever is asked for; later calls just switch
  // between them.
  static const auto* latin = new FontSet(kShellLatinStrikes, kShellLatinStrikesCount);
  static const auto* greekSet = new FontSet(kShellGreekStrikes, kShellGreekStrikesCount);
  PegResourceRecord r;
  r.fonts = (greek ? greekSet : latin)->entries.data();
  PegInstallResources(r);
  g_greek = greek;
}

bool ShellGreekFontsRegistered() { return g_greek; }

bool RegisterPackBitmap(uint32_t kitId, uint32_t imageIndex) {
  const char* name = ShellImageName(imageIndex);
  return name && RegisterPackBitmapNamed(kitId, name);
}

bool RegisterPackBitmapNamed(uint32_t kitId, const char* name) {
  const ShellImagePack* pack = ShellImagePack::Instance();
  const PegBitmap* image = pack && name ? pack->Find(name) : nullptr;
  // No pack, a null name or an unknown image ends here, with the kit's resources unchanged.
  if (!image) return false;
  // The kit keeps the bitmap, which lives in the mapped pack.
  const PegBitmapEntry entries[] = {{image, kitId, 0}, {nullptr, 0, 0}};
  PegResourceRecord r;
  r.bitmaps = entries;
  PegInstallResources(r);
  return true;
}
