// Image pack: read-only mapping, checked decoding, and the writer.
#include "ui/imagepack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ce/bytes.h"
#include "ce/files.h"

namespace {
// Exactly eight characters with no terminating zero, so it must be handled with an explicit
// length.
constexpr char kMagic[8] = {'O', 'V', 'N', '_', 'I', 'M', 'G', 'S'};
}

CImagePack::~CImagePack() {
  // Memory given to OpenMemory is borrowed and left alone. A mapping is released even when its
  // contents were refused, since m_view stays set after a failed Decode.
  if (m_mapped && m_view) munmap(const_cast<uint8_t*>(m_view), static_cast<size_t>(m_size));
}

bool CImagePack::Open(const char16_t* path) {
  // A view that is already set blocks another attempt, including one whose contents were refused.
  // A failure before the mapping exists leaves m_view null, so the object can still be used.
  if (!path || m_view) return false;
  std::string narrow;
  // Stops at the first unit whose low byte is zero, not only at the terminator: 0x0141 becomes
  // 'A', but 0x0100 ends the path.
  for (const char16_t* p = path; *p && (*p & 0xFF); ++p)
    narrow.push_back(static_cast<char>(*p & 0xFF));
  std::string host;
  if (!ce::resolve_device_path(narrow.c_str(), host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A directory can also be opened for reading, and a mapping of length zero fails, so only
  // regular files with content go on.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the view keeps the file
  if (view == MAP_FAILED) return false;
  m_view = static_cast<const uint8_t*>(view);
  m_mapped = true;
  // View, flag and size are all set before decoding, because the destructor needs them to unmap a
  // file that Decode refuses.
  m_size = static_cast<uint64_t>(st.st_size);
  return Decode();
}

bool CImagePack::OpenMemory(const uint8_t* data, size_t size) {
  if (!data || m_view) return false;
  m_view = data;
  m_size = size;
  return Decode();
}

bool CImagePack::Decode() {
  // The size test comes first, so that the magic, format and count reads below stay inside the
  // header.
  if (m_size < kImagePackHeader || std::memcmp(m_view, kMagic, 8) != 0) return false;
  if (ce::get_le16(m_view + 12) < 1 || ce::get_le16(m_view + 14) < 1) return false;
  const uint32_t images = ce::get_le32(m_view + 16);
  const uint32_t fonts = ce::get_le32(m_view + 20);
  if (images > kImagePackMaxImages || fonts > kImagePackMaxFonts) return false;
  // With the count limits the tables end at 24,036,024 bytes at most, so the later casts of these
  // offsets to size_t lose nothing.
  const uint64_t imagesEnd = kImagePackHeader + uint64_t{kImagePackImageEntry} * images;
  if (imagesEnd >= m_size) return false;
  m_imageCount = images;
  const uint64_t fontsEnd = imagesEnd + uint64_t{kImagePackFontEntry} * fonts;
  // Three images end at 24 + 72 = 96 and one font at 96 + 36 = 132, so a file of exactly 132 bytes
  // is refused.
  if (fontsEnd >= m_size) return false;
  m_fontCount = fonts;

  const size_t size = static_cast<size_t>(m_size);
  // Sized once and not resized afterwards, so the addresses that BitmapTable hands out stay valid
  // for the life of the pack.
  m_images.resize(images);
  for (uint32_t i = 0; i < images; ++i) {
    const size_t at = kImagePackHeader + size_t{kImagePackImageEntry} * i;
    // A record that fails keeps its slot with id 0, so the indexes of the following images still
    // match the file.
    ImagePackImage& e = m_images[i];
    // A record whose pixels lie outside the file is no image.
    if (PegBitmapFromWire(m_view, size, at, &e.bitmap)) {
      e.id = ce::get_le32(m_view + at + 16);
      e.attribute = m_view[at + 20];
    }
  }
  m_fonts.resize(fonts);
  for (uint32_t i = 0; i < fonts; ++i) {
    const size_t at = static_cast<size_t>(imagesEnd) + size_t{kImagePackFontEntry} * i;
    ImagePackFont& e = m_fonts[i];
    // Every page of the chain is checked; a loop or a page past the end
    // refuses the font.
    if (PegFontFromWire(m_view, size, at, &e.pages)) {
      e.id = ce::get_le32(m_view + at + 28);
      e.attribute = m_view[at + 32];
    }
  }
  return true;
}

const ImagePackImage* CImagePack::GetImage(int index) const {
  return index >= 0 && static_cast<uint32_t>(index) < m_imageCount ? &m_images[index] : nullptr;
}

const ImagePackFont* CImagePack::GetFont(int index) const {
  return index >= 0 && static_cast<uint32_t>(index) < m_fontCount ? &m_fonts[index] : nullptr;
}

// The entries point into m_images and from there into the view, so the table must not be used
// after the pack is gone.
std::vector<PegBitmapEntry> CImagePack::BitmapTable() const {
  std::vector<PegBitmapEntry> out;
  for (uint32_t i = 0; i < m_imageCount; ++i)
    if (m_images[i].id != 0)
      out.push_back({&m_images[i].bitmap, m_images[i].id, m_images[i].attribute});
  out.push_back({nullptr, 0, 0});
  return out;
}

std::vector<PegFontEntry> CImagePack::FontTable() const {
  std::vector<PegFontEntry> out;
  for (uint32_t i = 0; i < m_fontCount; ++i)
    if (m_fonts[i].id != 0 && m_fonts[i].pages.Font())
      out.push_back({m_fonts[i].pages.Font(), m_fonts[i].id, m_fonts[i].attribute});
  out.push_back({nullptr, 0, 0});
  return out;
}

// The scan has no bound but the entry with id -1, so a table must end with one. The first match
// wins. A stored name may fill all 60 bytes without a terminator; the length test then rejects a
// longer name that agrees only in its first 60.
int ImageIdByName(const ImageNameEntry* table, const char* name) {
  if (!table || !name) return -1;
  for (const ImageNameEntry* e = table; e->id != -1; ++e)
    if (std::strncmp(e->name, name, sizeof e->name) == 0 && std::strlen(name) <= sizeof e->name)
      return e->id;
  return -1;
}

// ---- writer

void ImagePackWriter::AddImage(uint32_t id, const PegBitmap& b, uint8_t attribute) {
  // Copies the record but not the pixels it points to, which must stay alive until Build.
  m_images.push_back({id, b, attribute});
}

void ImagePackWriter::AddFont(uint32_t id, const PegFont& f, uint8_t attribute) {
  // Keeps only the address: the font, its continuation pages and their data must all outlive the
  // last Build, so a temporary must not be passed.
  m_fonts.push_back({id, &f, attribute});
}

std::vector<uint8_t> ImagePackWriter::Build() const {
  const size_t tables = kImagePackHeader + kImagePackImageEntry * m_images.size() +
                        kImagePackFontEntry * m_fonts.size();
  // The entry tables are reserved first and filled in later, once the data offsets are known.
  // Bytes that nothing writes, such as the entry padding, stay zero.
  std::vector<uint8_t> out(tables, 0);
  std::memcpy(out.data(), kMagic, 8);
  ce::put_le16(out.data() + 12, 1);
  ce::put_le16(out.data() + 14, 1);
  ce::put_le32(out.data() + 16, static_cast<uint32_t>(m_images.size()));
  ce::put_le32(out.data() + 20, static_cast<uint32_t>(m_fonts.size()));
  // Adds a block and returns its offset in the file. Header and entry sizes are multiples of four
  // and each block is padded to four, so every block starts aligned; a 6-byte offset table takes 8
  // bytes.
  auto append = [&out](const void* p, size_t n) {
    const size_t at = out.size();
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    while (out.size() % 4) out.push_back(0);
    return static_cast<uint32_t>(at);
  };
  for (size_t i = 0; i < m_images.size(); ++i) {
    const Image& im = m_images[i];
    uint32_t data = append(im.bitmap.data, PegBitmapDataSize(im.bitmap));
    // Taken after the append, which may reallocate the buffer and leave an earlier pointer
    // dangling.
    uint8_t* e = out.data() + kImagePackHeader + kImagePackImageEntry * i;
    PegBitmapToWire(im.bitmap, data, e);
    ce::put_le32(e + 16, im.id);
    e[20] = im.attribute;
  }
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    const size_t entry =
        kImagePackHeader + kImagePackImageEntry * m_images.size() + kImagePackFontEntry * i;
    // Continuation pages go after the data, each written before the page
    // that links to it.
    std::vector<const PegFont*> chain;
    // The limit of 256 pages also ends a chain that links back to itself.
    for (const PegFont* p = m_fonts[i].font; p && chain.size() < 256; p = p->next)
      chain.push_back(p);
    uint32_t nextAt = 0;
    // Runs from the last page to the first: for two pages k is 1, then 0. The last page is written
    // with link 0, which ends the chain.
    for (size_t k = chain.size(); k-- > 0;) {
      const PegFont& f = *chain[k];
      // One offset per glyph plus a closing one: 'A' to 'B' gives 66 - 65 + 2 = 3 entries.
      uint32_t offsets = append(f.offsets, sizeof(WORD) * (size_t{f.last} - f.first + 2));
      uint32_t glyphs = append(f.data, size_t{f.bytesPerRow} * f.height);
      uint8_t page[kPegFontWireSize];
      PegFontToWire(f, offsets, nextAt, glyphs, page);
      if (k == 0) {
        // The first page belongs in the reserved font entry, where decoding starts, while the
        // others are appended and reached by offset.
        std::memcpy(out.data() + entry, page, sizeof page);
      } else {
        nextAt = append(page, sizeof page);
      }
    }
    ce::put_le32(out.data() + entry + 28, m_fonts[i].id);
    out[entry + 32] = m_fonts[i].attribute;
  }
  return out;
}
