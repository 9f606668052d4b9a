// Image file loader.
#include "ui/imageloader.h"

#include "peg/pegresource.h"

namespace {
// Entries of the kit palette an 8-bit picture is mapped to.
constexpr size_t kKitPaletteColours = 248;
}  // namespace

// With these values option 7 is 0, so a picture is converted at depth 16 and goes through Render,
// and option 8 is 0, so no transparency is set up.
CImageLoader::CImageLoader() : m_options{0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 255, 255, 0, 0} {}

CImageLoader::~CImageLoader() = default;

// On success the caller owns the bitmap and frees it with PegReleaseImage. On failure *bitmap is
// null.
bool CImageLoader::LoadImage(const char* path, bool reuse, PegBitmap** bitmap, int* width,
                             int* height) {
  if (bitmap) *bitmap = nullptr;
  PegFile file;
  if (!file.Open(path)) return false;
  // With reuse, the converter of the last successful load is kept and the format is not detected
  // again, so the new file must have the same format.
  if (!reuse || !m_converter) {
    m_converter.reset();
    uint8_t head[8] = {};
    const auto got = file.Read(head, sizeof head);
    // The detection has consumed the first bytes, so the file is set back for ReadHeader.
    if (got <= 0 || !file.Seek(0, 0)) return false;
    const PegImageFormat format = PegDetectImageFormat(head, static_cast<size_t>(got));
    if (!format) return false;
    m_converter = PegMakeImageConverter(format);
    if (!m_converter) return false;
  }
  // A copy, so that clearing option 7 below holds for this picture only.
  ImageLoadOptions o = m_options;
  const PegImageFormat format = m_converter->Format();
  if (o[8] && o[9] && (format == kPegImageJpeg || format == kPegImageBmp)) o[7] = 0;
  const BYTE flags =
      static_cast<BYTE>((o[7] ? (o[6] ? kPegConvertDitherMode : kPegConvertPlainMode) : 0) |
                        (o[10] ? kPegConvertFlag40 : 0) | (o[11] ? kPegConvertFlag04 : 0));
  m_converter->SetFlags(flags);
  m_converter->SetAlternateRead(o[4] != 0);
  if (!m_converter->ReadHeader(file)) {
    m_converter.reset();
    return false;
  }
  if (width) *width = m_converter->Width();
  if (height) *height = m_converter->Height();
  // Option 0 sets the depth only while option 7 is on; otherwise it is 16.
  const int depth = o[7] && o[0] ? o[0] : 16;
  if (depth == 8) {
    std::vector<PegColour> palette;
    for (size_t i = 0; i < std::min(kKitPaletteColours, PegColourCount()); ++i)
      palette.push_back(PegGetColour(static_cast<BYTE>(i)));
    m_converter->SetPalette(palette.data(), palette.size());
  }
  // A picture that fails anywhere leaves no bitmap and no converter.
  if (!m_converter->SetOutputDepth(depth) || !m_converter->Convert(file)) {
    m_converter.reset();
    return false;
  }
  if (!o[7]) {
    if (o[8]) {
      if (o[9])
        m_converter->UseImageTransparency();
      else
        m_converter->SetTransparentColour(o[12], o[14], o[13]);
    }
    if (!m_converter->Render(o[6] != 0)) {
      m_converter.reset();
      return false;
    }
  }
  PegBitmap* frame = m_converter->TakeFrame();
  if (!frame) {
    m_converter.reset();
    return false;
  }
  // A caller that passes no bitmap pointer wants only the size or the check, so the frame is
  // released here.
  if (bitmap)
    *bitmap = frame;
  else
    PegReleaseImage(frame);
  return true;
}
