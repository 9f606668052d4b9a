// Map description: the "cvg_map.vsf" member of a map image (KEY=value lines)
// read straight from the image file, without mounting it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class MapDescription {
 public:
  MapDescription() = default;
  ~MapDescription();
  MapDescription(const MapDescription&) = delete;
  MapDescription& operator=(const MapDescription&) = delete;

  // Clears, then fills from the image's description member. A missing file
  // or member leaves it cleared ("Cannot open <path>" on standard error
  // when the file does not open).
  void ReadFromImage(const char* imagePath);
  // The same from an image file already open, so a reader of its other
  // members need not open it again; the stream's position is left anywhere.
  void ReadFromStream(FILE* image);
  void ParseLine(const char* line);
  // The data of another member of an image file, at most `maxBytes`;
  // false when the file or member is missing or the member is longer or
  // lies outside the file.
  static bool ReadMember(const char* imagePath, const char* member, uint32_t maxBytes,
                         std::string* out);
  static void Trim(char* text);
  void Clear();

  const char* GetImageName() const { return text(m_imageName); }
  const char* GetImageDate() const { return text(m_imageDate); }
  const char* GetImageVersion() const { return text(m_imageVersion); }
  const char* GetVendorId() const { return text(m_vendorId); }
  const char* GetRegionId() const { return text(m_regionId); }
  const char* GetRightsNoticeLocation() const { return text(m_rightsLocation); }
  const char* GetBrandLogoLocation() const { return text(m_logoLocation); }
  const char* GetProduct() const { return text(m_product); }
  const char* GetProvider() const { return text(m_provider); }
  int32_t GetMapType() const { return m_mapType; }
  int32_t GetMapCount() const { return m_mapCount; }
  int32_t GetLayerCount() const { return m_layerCount; }
  int32_t GetRequiredMemory() const { return m_requiredMemory; }
  bool IsVsdkMap() const { return m_vsdk != 0; }
  uint32_t GetFeatureSet() const { return m_featureSet; }
  const double* GetBounds() const { return m_bounds; }

  // Longest value kept, in characters.
  static constexpr uint32_t kMaxValue = 180;

 private:
  static const char* text(const char* t) { return t ? t : ""; }
  char* m_imageName = nullptr;
  char* m_imageDate = nullptr;
  char* m_imageVersion = nullptr;
  char* m_vendorId = nullptr;
  char* m_regionId = nullptr;
  char* m_compilerVersion = nullptr;
  char* m_libVersion = nullptr;
  int32_t m_mapType = 0;
  double m_bounds[4] = {0, 0, 0, 0};
  int32_t m_mapCount = 0;
  int32_t m_layerCount = 0;
  int32_t m_categoryCount = 0;
  int32_t m_poiCount = 0;
  char* m_regions = nullptr;
  char* m_comments = nullptr;
  char* m_compatibleLib = nullptr;
  char* m_vsfVersion = nullptr;
  char* m_vsfDate = nullptr;
  char* m_contact = nullptr;
  char* m_rightsLocation = nullptr;
  char* m_logoLocation = nullptr;
  char* m_build = nullptr;
  char* m_product = nullptr;
  char* m_provider = nullptr;
  int32_t m_requiredMemory = 0;
  int32_t m_suggestedMemory = 0;
  uint8_t m_vsdk = 0;
  uint32_t m_featureSet = 0;
};
