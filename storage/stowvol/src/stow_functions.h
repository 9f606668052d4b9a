// Storage functions: aggregates a segment keeps over its records in its
// file header (record count, time mark, bounding box, path length), and
// the parser of the layout string that names them ("bbox(2,3);distance(2,3)").
//
// Each function owns one header block: 16 control bytes (byte 0: 1 = no
// value yet, 0 = results valid) followed by ResultCount() results. Result
// 0 is always {0x00010003, segment key}; result k has ordinal k + 1.
#pragma once

#include <string>

#include <ce/cedb.h>

namespace stowvol {

// Slots of the functions in the header's slot table.
constexpr int kSlotBBox = 0;
constexpr int kSlotCount = 1;
constexpr int kSlotTimeMark = 2;
constexpr int kSlotLength = 3;
constexpr int kMaxSlots = 16;
constexpr int kMaxOrdinals = 4;
constexpr int kMaxResults = 5;

class IStgFunction {
 public:
  virtual ~IStgFunction() = default;
  virtual void Init(BYTE* control, DWORD key, CEPROPVAL* results) = 0;
  // props: the expanded record's properties, ordinal k at element k - 1.
  // False refuses the record.
  virtual bool Update(DWORD record, bool isNew, const WORD* ordinals, int ordinalCount,
                      const CEPROPVAL* props, int propCount, BYTE* control, CEPROPVAL* results) = 0;
  virtual bool Assign(const CEPROPVAL* value, CEPROPVAL* results, int count, int count2) = 0;
  virtual int Slot() const = 0;
  virtual int ResultCount() const = 0;
};

class ovnCStgBBOX : public IStgFunction {
 public:
  void Init(BYTE* control, DWORD key, CEPROPVAL* results) override;
  bool Update(DWORD, bool, const WORD* ordinals, int ordinalCount, const CEPROPVAL* props,
              int propCount, BYTE* control, CEPROPVAL* results) override;
  bool Assign(const CEPROPVAL*, CEPROPVAL*, int, int) override { return false; }
  int Slot() const override { return kSlotBBox; }
  int ResultCount() const override { return 5; }
};

class ovnCStgCount : public IStgFunction {
 public:
  void Init(BYTE* control, DWORD key, CEPROPVAL* results) override;
  bool Update(DWORD, bool isNew, const WORD*, int, const CEPROPVAL*, int, BYTE* control,
              CEPROPVAL* results) override;
  bool Assign(const CEPROPVAL*, CEPROPVAL*, int, int) override { return true; }
  int Slot() const override { return kSlotCount; }
  int ResultCount() const override { return 2; }
};

class ovnCStgTimeMark : public IStgFunction {
 public:
  void Init(BYTE* control, DWORD key, CEPROPVAL* results) override;
  bool Update(DWORD, bool, const WORD*, int, const CEPROPVAL*, int, BYTE* control,
              CEPROPVAL* results) override;
  bool Assign(const CEPROPVAL* value, CEPROPVAL* results, int count, int count2) override;
  int Slot() const override { return kSlotTimeMark; }
  int ResultCount() const override { return 2; }
};

class ovnCStgLength : public IStgFunction {
 public:
  void Init(BYTE* control, DWORD key, CEPROPVAL* results) override;
  bool Update(DWORD, bool, const WORD* ordinals, int ordinalCount, const CEPROPVAL* props,
              int propCount, BYTE* control, CEPROPVAL* results) override;
  bool Assign(const CEPROPVAL*, CEPROPVAL*, int, int) override { return false; }
  int Slot() const override { return kSlotLength; }
  int ResultCount() const override { return 4; }
};

class IParseCallback {
 public:
  virtual ~IParseCallback() = default;
  // False stops the parse.
  virtual bool FunctionFound(const std::u16string& name, const WORD* ordinals, int count) = 0;
};

// Parses a layout string; stops silently at the first error, keeping what
// was found before it.
void ParseLayout(const std::u16string& text, IParseCallback* callback);

// Table trigonometry of the length function (whole degrees, angle in
// radians), and the distance in metres between two points in degrees.
double TableSin(double radians);
double TableCos(double radians);
double SegmentDistance(double lat1, double lon1, double lat2, double lon2);
constexpr double kEarthRadius = 6366707.02;

// A property read as a number: 16- and 32-bit integers by their type's
// sign, 64-bit reals; anything else is 0.
double PropNumber(const CEPROPVAL& p);

}  // namespace stowvol
