// A map as the user sees it in the map lists: one map image file, or for
// an image (raster) map several files of one provider and product. And the
// shared list of (selected, presentation) entries that scans build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapscreens/mapimage.h"

class CMapPresentationI {
 public:
  virtual ~CMapPresentationI() = default;
  virtual std::u16string GetImageName() const = 0;
  virtual std::u16string GetProduct() const = 0;
  virtual std::u16string GetProvider() const = 0;
  virtual std::u16string GetDisplayName() const = 0;
  virtual int32_t GetVendorId() const = 0;
  virtual int32_t GetStatus() const = 0;
  virtual int32_t GetType() const = 0;
  virtual int32_t GetImageCount() const = 0;
  virtual int32_t IsMarine() const = 0;
  // Null for an index out of range.
  virtual MapImagePtr GetImage(int32_t index) const = 0;
  // 0 the image is already here, 1 it belongs elsewhere, 2 it belongs here.
  virtual int32_t Accepts(const MapImagePtr& image) const = 0;
  virtual bool AddImage(const MapImagePtr& image) = 0;
  virtual bool RemoveImageAt(int32_t index) = 0;
  virtual void DeleteAll() = 0;
  virtual bool DeleteImage(const MapImagePtr& image) = 0;
  virtual bool DeleteImageAt(int32_t index) = 0;
  // True when an image changed or went.
  virtual bool Refresh() = 0;
  virtual bool ContainsPath(const std::u16string& path) const = 0;
  virtual bool IsOnMediaRoot() const = 0;
};

using MapPresentationPtr = std::shared_ptr<CMapPresentationI>;

class CMapPresentation : public CMapPresentationI {
 public:
  std::u16string GetImageName() const override { return m_imageName; }
  std::u16string GetProduct() const override { return m_product; }
  std::u16string GetProvider() const override { return m_provider; }
  std::u16string GetDisplayName() const override { return m_displayName; }
  int32_t GetVendorId() const override { return m_vendorId; }
  int32_t GetStatus() const override { return m_status; }
  int32_t GetType() const override { return m_type; }
  int32_t GetImageCount() const override { return static_cast<int32_t>(m_images.size()); }
  int32_t IsMarine() const override;
  MapImagePtr GetImage(int32_t index) const override;
  int32_t Accepts(const MapImagePtr& image) const override;
  bool AddImage(const MapImagePtr& image) override;
  bool RemoveImageAt(int32_t index) override;
  void DeleteAll() override;
  bool DeleteImage(const MapImagePtr& image) override;
  bool DeleteImageAt(int32_t index) override;
  bool Refresh() override;
  bool ContainsPath(const std::u16string& path) const override;
  bool IsOnMediaRoot() const override;

 private:
  void TakeProperties(const CMapImageI& image);

  std::u16string m_imageName;
  std::u16string m_product;
  std::u16string m_provider;
  std::u16string m_displayName;
  int32_t m_status = 0;
  int32_t m_vendorId = 0;
  int32_t m_type = 0;
  std::vector<MapImagePtr> m_images;
};

struct MapPresentationEntry {
  bool selected = false;
  MapPresentationPtr presentation;
};

// Copies share the entries.
class MapPresentationList {
 public:
  MapPresentationList() : m_entries(std::make_shared<std::vector<MapPresentationEntry>>()) {}
  static MapPresentationList Create() { return MapPresentationList(); }
  void Reset() { m_entries = std::make_shared<std::vector<MapPresentationEntry>>(); }
  uint32_t Count() const { return static_cast<uint32_t>(m_entries->size()); }
  MapPresentationEntry EntryAt(uint32_t index) const;
  MapPresentationPtr PresentationAt(uint32_t index) const;
  void Append(bool selected, const MapPresentationPtr& presentation);
  // Joins the image to the presentation it belongs to, drops it when a
  // presentation holds its path, else appends a new presentation.
  void AddImage(const MapImagePtr& image);
  bool RemoveAt(uint32_t index);
  bool Remove(const MapPresentationPtr& presentation);
  int32_t IndexOf(const MapPresentationPtr& presentation) const;
  MapPresentationPtr FindByPath(const std::u16string& path) const;
  MapPresentationPtr FindByProviderAndProduct(const std::u16string& provider,
                                              const std::u16string& product) const;
  std::vector<MapPresentationEntry>& Entries() { return *m_entries; }
  const std::vector<MapPresentationEntry>& Entries() const { return *m_entries; }

  // Sort keys: background, detail, marine, POI, image maps, the rest.
  static int32_t CategoryRank(const MapPresentationEntry& entry);
  static bool LessByRank(const MapPresentationEntry& a, const MapPresentationEntry& b);
  static bool LessByProvider(const MapPresentationEntry& a, const MapPresentationEntry& b);
  static bool LessByDisplayName(const MapPresentationEntry& a, const MapPresentationEntry& b);

 private:
  std::shared_ptr<std::vector<MapPresentationEntry>> m_entries;
};

// Letter case aside, for paths, providers and products.
bool SameTextNoCase(const std::u16string& a, const std::u16string& b);
