// The map view's context: one per map view, owning the view engine of the
// view (the engine side's view, transform, layers and terrain) and grouping
// the access objects the map view talks to it through: view settings, the
// object picker and the terrain access. The classes live in their own
// namespace: the engine side has its own kxCMapViewContext and
// kxCTerrainAccess. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kx/mapview/picker.h"

namespace kxmapview {

// The terrain of a view engine (none when the maps have none).
class kxITerrain {
 public:
  virtual ~kxITerrain() = default;
  // 1 on success.
  virtual int32_t Elevation(const int32_t point[2], double* out) = 0;
  virtual int32_t SetShading(uint8_t on) = 0;
  virtual void SetOption(int32_t value) = 0;
  virtual void SetArea(const int32_t rect[4]) = 0;
};

struct kxViewRecord_t {
  double centreX, centreY;  // longitude, minus latitude
  double metres;
  double rotation;  // radians
};

// The least the context asks of its view engine.
class kxIViewEngine : public kxIPickEngine {
 public:
  virtual void SetView(const kxViewRecord_t& view) = 0;
  // The metres value stored in the view transform.
  virtual double StoredMetres() = 0;
  virtual void GetViewRect(int32_t out[4]) = 0;
  // False when the engine flagged the point.
  virtual bool TransformPoint(const int32_t in[2], int32_t out[2]) = 0;
  virtual bool TestRect(const int32_t rect[4]) = 0;
  virtual void SetScreenRect(const int32_t rect[4]) = 0;
  virtual void ResetPreparation() = 0;
  virtual void SetOption(uint8_t value) = 0;
  virtual kxITerrain* Terrain() = 0;
  virtual bool HasRoutingData() = 0;
};

class kxCViewSettings {
 public:
  explicit kxCViewSettings(kxIViewEngine* engine) : m_pEngine(engine) {}
  virtual ~kxCViewSettings() = default;
  // Metres of exactly 0.0 keep the transform's; rotation in degrees.
  void SetView(const double centre[2], double metres, double rotationDegrees);
  void TransformPoint(const int32_t point[2], int32_t out[2], bool* flagged);
  void GetViewRect(int32_t out[4]) { m_pEngine->GetViewRect(out); }
  bool TestRect(const int32_t rect[4]) { return m_pEngine->TestRect(rect); }

 private:
  kxIViewEngine* m_pEngine;
};

class kxCTerrainAccess {
 public:
  explicit kxCTerrainAccess(kxIViewEngine* engine)
      : m_pEngine(engine), m_pTerrain(engine != nullptr ? engine->Terrain() : nullptr) {}
  bool HasTerrain() const { return m_pTerrain != nullptr; }
  // True only when the terrain answers exactly 1.
  bool GetElevation(const int32_t point[2], double* out);
  int32_t SetShading(int32_t on);
  void SetOption(int32_t value);
  void SetArea(const int32_t rect[4]);

 private:
  kxIViewEngine* m_pEngine;
  kxITerrain* m_pTerrain;
};

// The routing settings of the maps; its operations belong to the routing
// configuration readers.
class kxCRoutingSettings {
 public:
  virtual ~kxCRoutingSettings() = default;
};

// The place fetchers' pointer array.
class kxCPointerArray {
 public:
  ~kxCPointerArray() { Free(); }
  // A count not above the current one only sets it; a larger one makes room
  // and fills the new entries.
  bool Resize(uint32_t count, uint32_t fill);
  void Free();
  uint32_t Count() const { return m_nCount; }
  uint32_t Capacity() const { return m_nCapacity; }
  uint32_t operator[](uint32_t i) const { return m_pData[i]; }

 private:
  uint32_t* m_pData = nullptr;
  uint32_t m_nCapacity = 0;
  uint32_t m_nCount = 0;
};

class kxCMapViewContext {
 public:
  // Takes the view engine; makes the routing settings when the engine
  // reports routing data.
  kxCMapViewContext(std::unique_ptr<kxIViewEngine> engine, const char* name, int32_t flag);
  virtual ~kxCMapViewContext();
  kxCMapViewContext(const kxCMapViewContext&) = delete;
  kxCMapViewContext& operator=(const kxCMapViewContext&) = delete;

  kxCObjectPicker* GetPicker() { return &m_Picker; }
  kxCViewSettings* GetViewSettings() { return &m_Settings; }
  kxCTerrainAccess* GetTerrainAccess() { return &m_Terrain; }
  kxIViewEngine* GetEngine() const { return m_pEngine.get(); }
  kxCRoutingSettings* GetRoutingSettings() const { return m_pRouting.get(); }
  const std::string& Name() const { return m_Name; }
  uint8_t Flag() const { return m_nFlag; }

  // The pixel rectangle (left, top, right, bottom); resets the layers'
  // drawing preparation.
  void SetScreenRect(const int32_t rect[4]);
  void SetOption(int32_t value) { m_pEngine->SetOption(static_cast<uint8_t>(value)); }

 private:
  std::unique_ptr<kxIViewEngine> m_pEngine;
  std::string m_Name;
  uint8_t m_nFlag;
  kxCObjectPicker m_Picker;
  kxCViewSettings m_Settings;
  kxCTerrainAccess m_Terrain;
  std::unique_ptr<kxCRoutingSettings> m_pRouting;
};

}  // namespace kxmapview
