// The image pack: every bitmap and font of the UI in one file, mapped
// read-only. Entries are decoded into kit records that point into the
// mapping (pixels and glyphs are used in place, never copied or written);
// everything the file claims is checked against its size first.
//
// File (little-endian, offsets from the start):
//   0  8  "OVN_IMGS"        12 2 format A (>= 1)   14 2 format B (>= 1)
//   16 4  image count (<= 1000000)   20 4 font count (<= 1000)
//   24    image entries, 24 bytes: the kit's 16-byte bitmap record, id (4),
//         attribute (1), padding (3)
//   then  font entries, 36 bytes: the kit's 28-byte font page record, id
//         (4), attribute (1), padding (3)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peg/pegrecords.h"
#include "peg/pegresource.h"

struct ImagePackImage {
  PegBitmap bitmap{};
  uint32_t id = 0;  // 0: no image (also for a record that does not decode)
  uint8_t attribute = 0;
};

struct ImagePackFont {
  PegFontPages pages;
  uint32_t id = 0;  // 0: no font
  uint8_t attribute = 0;
};

constexpr size_t kImagePackHeader = 24;
constexpr size_t kImagePackImageEntry = 24;
constexpr size_t kImagePackFontEntry = 36;
constexpr uint32_t kImagePackMaxImages = 1000000;
constexpr uint32_t kImagePackMaxFonts = 1000;

class CImagePack {
 public:
  CImagePack() = default;
  virtual ~CImagePack();
  CImagePack(const CImagePack&) = delete;
  CImagePack& operator=(const CImagePack&) = delete;

  // Maps the file (a device path; each unit's low byte) and decodes its
  // tables. Once per object. False for a missing file, wrong magic, a
  // format value 0, counts above the limits or tables that do not end
  // before the end of the file (the count concerned then reads 0).
  virtual bool Open(const char16_t* path);
  // Decodes a pack held in memory (borrowed; must outlive the pack).
  bool OpenMemory(const uint8_t* data, size_t size);
  virtual const ImagePackImage* GetImage(int index) const;
  virtual const ImagePackFont* GetFont(int index) const;
  virtual uint32_t ImageCount() const { return m_imageCount; }
  virtual uint32_t FontCount() const { return m_fontCount; }
  uint64_t FileSize() const { return m_size; }

  // The kit's tables: every entry with an id, in order, then the closing
  // all-zero entry. An entry without an id is left out rather than ending
  // the table.
  std::vector<PegBitmapEntry> BitmapTable() const;
  std::vector<PegFontEntry> FontTable() const;

 private:
  bool Decode();

  const uint8_t* m_view = nullptr;
  bool m_mapped = false;
  uint64_t m_size = 0;
  std::vector<ImagePackImage> m_images;
  std::vector<ImagePackFont> m_fonts;
  uint32_t m_imageCount = 0;
  uint32_t m_fontCount = 0;
};

// Id of an image name in a table of 60-byte names and 16-bit ids ending at
// id -1; -1 when absent. Names compare exactly over at most 60 bytes.
struct ImageNameEntry {
  char name[60];
  int16_t id;
};
int ImageIdByName(const ImageNameEntry* table, const char* name);

// Writes a pack: images and fonts with their ids, data laid out after the
// entry tables.
class ImagePackWriter {
 public:
  void AddImage(uint32_t id, const PegBitmap& b, uint8_t attribute = 0);
  // Every page of the font (the continuation chain) goes in.
  void AddFont(uint32_t id, const PegFont& f, uint8_t attribute = 0);
  std::vector<uint8_t> Build() const;

 private:
  struct Image {
    uint32_t id;
    PegBitmap bitmap;
    uint8_t attribute;
  };
  struct Font {
    uint32_t id;
    const PegFont* font;
    uint8_t attribute;
  };
  std::vector<Image> m_images;
  std::vector<Font> m_fonts;
};
