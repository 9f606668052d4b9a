// One map image file in storage (extension "mgi", "imi", "poi" or "rmp"):
// the texts that describe it, from the file's map description or, when it
// has none, from its map ini text; its type; its size and write time, so a
// later look can tell whether it changed; and deleting it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/time.h"
#include "ce/types.h"

// Types of map image.
enum MapImageType : int32_t {
  kMapTypeOther = 0,
  kMapTypeBase = 1,
  kMapTypeDetail = 2,
  kMapTypePoi = 3,
  kMapTypeMarine = 4,
  kMapTypeImage = 5,
};

// Status of a map image.
enum MapImageStatus : int32_t {
  kMapUsable = 0,
  kMapBadDirectory = 1,
  kMapMissing = 3,
};

class CMapImageI {
 public:
  virtual ~CMapImageI() = default;
  virtual bool Load(const std::u16string& path) = 0;
  virtual std::u16string GetPath() const = 0;
  virtual std::u16string GetImageName() const = 0;
  virtual std::u16string GetProduct() const = 0;
  virtual std::u16string GetProvider() const = 0;
  virtual int32_t GetVendorId() const = 0;
  virtual int32_t IsMarine() const = 0;
  virtual int32_t GetStatus() const = 0;
  virtual std::u16string GetVersion() const = 0;
  virtual std::u16string GetNotice() const = 0;
  // The encoded logo picture, empty when the map has none.
  virtual std::vector<uint8_t> GetLogo() const = 0;
  virtual int32_t GetType() const = 0;
  virtual bool Delete() = 0;
  // 0 unchanged, 1 changed and read again, 2 gone or unreadable.
  virtual int32_t Refresh() = 0;
  virtual bool IsOnMediaRoot() const = 0;
};

using MapImagePtr = std::shared_ptr<CMapImageI>;

class CMapImage : public CMapImageI {
 public:
  bool Load(const std::u16string& path) override;
  std::u16string GetPath() const override { return m_path; }
  std::u16string GetImageName() const override { return m_imageName; }
  std::u16string GetProduct() const override { return m_product; }
  std::u16string GetProvider() const override { return m_provider; }
  int32_t GetVendorId() const override { return m_vendorId; }
  int32_t IsMarine() const override { return m_marine; }
  int32_t GetStatus() const override { return m_status; }
  std::u16string GetVersion() const override { return m_version; }
  std::u16string GetNotice() const override { return m_notice; }
  std::vector<uint8_t> GetLogo() const override;
  int32_t GetType() const override { return m_type; }
  bool Delete() override;
  int32_t Refresh() override;
  bool IsOnMediaRoot() const override { return m_onMediaRoot != 0; }

  // Reads the named entry ("name.ext") of a map image's table; false when
  // the file, the table or the entry is bad or the entry lies outside the
  // file.
  static bool ReadImageEntry(const char* path, const char* entry, std::vector<uint8_t>* out);
  // The type an extension alone gives: the text after the path's first '.'.
  static int32_t TypeFromExtension(const std::u16string& path);

 private:
  void Clear();
  bool LoadTexts(const std::string& narrow);

  std::u16string m_path;
  std::u16string m_imageName;
  std::u16string m_product;
  std::u16string m_provider;
  std::u16string m_notice;
  std::string m_logoEntry;
  std::u16string m_version;
  uint8_t m_marine = 0;
  int32_t m_status = 0;
  int32_t m_vendorId = 0;
  int32_t m_type = 0;
  uint32_t m_sizeLow = 0, m_sizeHigh = 0;
  FILETIME m_writeTime{};
  uint8_t m_onMediaRoot = 0;
};
