// The object picker of a map view context: collects the map objects near a
// point as map object items, each with a feature of its own, or finds the
// n-th object near a position and answers its text. The view engine walks
// the layers and calls a visitor back for each candidate.
#pragma once

#include <cstdint>

#include "kx/mapview/map_object.h"

// What the view engine calls for each candidate object.
class kxIObjectVisitor {
 public:
  virtual ~kxIObjectVisitor() = default;
  // Nonzero to go on with the next candidate.
  virtual int32_t OnObject(const kxObjectRef& ref) = 0;
  virtual bool IsDone() = 0;
  // Called before the walk.
  virtual void Reset() = 0;
  // The feature candidates are bound to; null lets the engine use its own.
  virtual kxCFeature* GetFeature() { return nullptr; }
};

// What the picker asks of the view engine.
class kxIPickEngine {
 public:
  virtual ~kxIPickEngine() = default;
  // A feature made with new; the picker deletes it.
  virtual kxCFeature* NewFeature() = 0;
  // Resets the visitor, binds each candidate in the rectangle (x0, y0, x1,
  // y1 in map units) and calls OnObject; false when the view is not ready.
  virtual bool WalkObjects(const int32_t point[2], kxIObjectVisitor* visitor, uint8_t mode,
                           const int32_t rect[4]) = 0;
  // Degrees (longitude, latitude) to map units through the view transform.
  virtual void DegreesToMap(double longitude, double latitude, int32_t out[2]) = 0;
};

class kxCObjectPicker {
 public:
  explicit kxCObjectPicker(kxIPickEngine* engine) : m_pEngine(engine) {}
  virtual ~kxCObjectPicker();
  kxCObjectPicker(const kxCObjectPicker&) = delete;
  kxCObjectPicker& operator=(const kxCObjectPicker&) = delete;

  // The given rectangle, or the square of the radius around the point;
  // answers the number of items kept.
  int32_t Collect(const int32_t point[2], int32_t mode, int16_t skip, int16_t radius,
                  const int32_t* rect);
  int32_t Collect(const int32_t point[2], int16_t radius, int32_t mode, int16_t skip) {
    return Collect(point, mode, skip, radius, nullptr);
  }
  kxCMapObjectItem* GetItem(int32_t i) const;
  int32_t Count() const { return m_nLast + 1; }
  int32_t Capacity() const { return m_nCapacity; }
  void Clear();
  // Radius in metres; the chart provider text of the index-th object near
  // the position, else its name; null when the walk fails.
  const char* FindNearest(const double position[2], kxCMapObjectItem* item, double radius,
                          int32_t mode, int16_t index);

  // Appends an item (grown by the growth step when full).
  bool Append(kxCMapObjectItem* item);
  kxIPickEngine* Engine() const { return m_pEngine; }

 private:
  kxCMapObjectItem** m_pItems = nullptr;
  int16_t m_nLast = -1;
  int16_t m_nCapacity = 1;
  int16_t m_nGrowth = 5;
  kxIPickEngine* m_pEngine;
  kxCFeature* m_pSearch = nullptr;
};
