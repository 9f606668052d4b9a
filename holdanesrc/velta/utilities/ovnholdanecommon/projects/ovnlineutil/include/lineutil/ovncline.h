// Lines of points carried in data objects (routes, tracks, guidance): edited
// as a linked list of point objects, then converted once into a compact
// array of 1e-5-degree positions for fast reading. Also the small helpers
// shared by the map interface, map matching, vehicle locate and guidance:
// rounding degrees to positions, the flipped (negated-latitude) degree
// conversions and the serial forms of identifiers, positions and paths.
//
// Serial form of a line, little-endian:
//   i32 mode (0 array, 1 array with value, 2 linked list)
//   i32 count (0 in modes 0 and 1)
//   per point: i32 type; a type-0 point then i32 0, f32 latitude,
//   f32 longitude, u16 name length n, n name bytes (no terminator).
//   Points of types 1 and 2 are their type word alone (skipped on reading).
// Not locked: a line belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovncontainers.h"
#include "ovnlinepoint.h"
#include "ovnserialstream.h"

class kxCDbSession;
class kxCPathMgrHolder;

// A line point with a value.
class ovnCLineDataPoint : public ovnCLinePoint {
 public:
  ovnCLineDataPoint(float latitude, float longitude, const char* name, int32_t value)
      : ovnCLinePoint(1, latitude, longitude, name), m_nValue(value) {}
  ovnCLinePoint* Clone() const override {
    return new ovnCLineDataPoint(GetLatitude(), GetLongitude(), GetName(), m_nValue);
  }
  int32_t GetValue() const { return m_nValue; }

 protected:
  ovnCLineDataPoint(int32_t type, float latitude, float longitude, const char* name, int32_t value)
      : ovnCLinePoint(type, latitude, longitude, name), m_nValue(value) {}

 private:
  int32_t m_nValue;
};

// A line point with two values.
class ovnCLineDataPoint2 : public ovnCLineDataPoint {
 public:
  ovnCLineDataPoint2(float latitude, float longitude, const char* name, int32_t value,
                     int32_t value2)
      : ovnCLineDataPoint(2, latitude, longitude, name, value), m_nValue2(value2) {}
  ovnCLinePoint* Clone() const override {
    return new ovnCLineDataPoint2(GetLatitude(), GetLongitude(), GetName(), GetValue(), m_nValue2);
  }
  int32_t GetValue2() const { return m_nValue2; }

 private:
  int32_t m_nValue2;
};

// A position with a value, the entry of mode 1.
struct ovnPositionValue_t {
  int32_t lon;
  int32_t lat;
  int32_t value;
};

class ovnCLine : public ovnSerialObject {
 public:
  enum Mode : int32_t { ARRAY = 0, ARRAY_WITH_VALUE = 1, LINKED_LIST = 2 };

  ovnCLine();
  ovnCLine(const ovnCLine& other);
  ovnCLine& operator=(const ovnCLine&) = delete;
  ~ovnCLine() override;

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

  virtual int32_t GetCount() const { return m_nCount; }
  // Null unless in LINKED_LIST mode with a point there.
  virtual ovnCLinePoint* GetPointObject(int32_t index) const;
  // Longitude, latitude in 1e-5 degree; (0, 0) outside the line.
  virtual void GetPosition(kxPosition_t* out, int32_t index) const;
  virtual void GetPoint(kxPosition_t* out, int32_t* value, int32_t index) const;
  // Editing works in LINKED_LIST mode only (else -1 and a log entry).
  virtual void Reverse();
  // LINKED_LIST to mode 0 or 1; 0, or -1 with the line unchanged.
  virtual int32_t Convert(int32_t mode);
  virtual int32_t GetMode() const { return m_nMode; }
  // Appends a copy of the point.
  virtual int32_t AddPoint(const ovnCLinePoint* point);
  // Takes the point over and inserts it before `index` (the count appends).
  virtual int32_t InsertPoint(ovnCLinePoint* point, int32_t index);
  // Unlinks and deletes the point at `index`.
  virtual int32_t RemovePoint(int32_t index);
  // Appends the point's clone without a type check.
  int32_t AppendClone(const ovnCLinePoint* point);

 private:
  struct Node {
    ovnLinkNode link;
    ovnCLinePoint* point;
  };
  void FreeAll();
  void FreeList();
  bool IsListMode(const char* message) const;

  ovnCLinkList* m_pList = nullptr;
  kxPosition_t* m_pPositions = nullptr;
  ovnPositionValue_t* m_pValues = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nMode = LINKED_LIST;
};

int32_t ovnIsSamePosition(const kxPosition_t& a, const kxPosition_t& b);
// 1 when the map engine gives the segment's attribute record.
int32_t ovnIsValidSegment(const kxSegID_t& seg, const kxCDbSession* db);
// floor(x * 100000 + 0.5) in 1e-5 degree.
int32_t ovnRoundToPosition(double degrees);
double ovnFloor(double x);
// (round(x), -round(y)): y in degrees of negated latitude.
kxPosition_t ovnDegreesToPositionFlipped(double x, double y);
void ovnPositionToDegreesFlipped(const kxPosition_t& position, double* x, double* y);

// Serial forms: 32 raw bytes of an identifier, 8 of a position (little-
// endian images), the complete path of a holder. All answer 0; a read past
// the end leaves the stream failed.
int32_t ovnWriteSegID(const kxSegID_t& seg, ovnCSerialStream& stream);
int32_t ovnReadSegID(kxSegID_t* seg, ovnCSerialStream& stream);
int32_t ovnWritePosition(const kxPosition_t& position, ovnCSerialStream& stream);
int32_t ovnReadPosition(kxPosition_t* position, ovnCSerialStream& stream);
// Writes nothing for a holder without a complete path.
int32_t ovnWritePath(const kxCPathMgrHolder* holder, ovnCSerialStream& stream);
// Reads one path form (its sizes are in its header) and rebuilds the path;
// -1 when the stream is short or the form is not a complete path.
int32_t ovnReadPath(kxCPathMgrHolder* holder, ovnCSerialStream& stream);
