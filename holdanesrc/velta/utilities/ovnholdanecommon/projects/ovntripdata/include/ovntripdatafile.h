// Trip data file: the current trip keeps its trip computer record across
// power cycles in a list of records saved as
//
//   offset      size  field
//   0           4     count n (u32, little-endian)
//   4 + 68*i    68    record i:
//                       0   24  six i32 values in order
//                       24  2   the i16 value
//                       26  42  text: at most 39 characters, NUL, rest zero
//
// A save replaces the file through a temporary file and a rename, so a
// failed save keeps the previous trip. Loading appends to the list; a
// count beyond the records present loads what is there.
#pragma once

#include <cstdint>
#include <vector>

#include "ovntripdatarecord.h"

#define OVN_TRIP_RECORD_SIZE 68
#define OVN_TRIP_PATH_SIZE 255

class ovnCTripDataList {
 public:
  virtual ~ovnCTripDataList() = default;
  virtual int32_t Reserved1() { return 0; }
  virtual int32_t Reserved2() { return 0; }

  std::vector<ovnTripData_t> m_Records;
  int32_t m_nUserValue = 0;
};

class ovnCTripDataFile {
 public:
  ovnCTripDataFile();
  virtual ~ovnCTripDataFile();
  ovnCTripDataFile(const ovnCTripDataFile&) = delete;
  ovnCTripDataFile& operator=(const ovnCTripDataFile&) = delete;

  // -1 without a path, or when the file could not be written (the old file
  // stays); else 0.
  virtual int32_t Save();
  virtual int32_t Reserved() {
    m_List.Reserved2();
    return 0;
  }

  // Copies at most 254 characters of the path and appends the file's records; 0.
  int32_t Open(const char* path);
  // Appends a copy; writes the file when `save` is set and a path exists; 0.
  int32_t AddAndSave(const ovnTripData_t& record, uint8_t save);
  int32_t RemoveAt(int32_t index, uint8_t save);
  int32_t GetCount() const { return static_cast<int32_t>(m_List.m_Records.size()); }
  ovnTripData_t* GetAt(int32_t index);
  void Add(const ovnTripData_t& record) { m_List.m_Records.push_back(record); }
  void SortByText();
  int32_t Contains(const char* text) const;
  void SetUserValue(int32_t value) { m_List.m_nUserValue = value; }
  int32_t GetUserValue() const { return m_List.m_nUserValue; }

  // The 68-byte file form of a record, and back (text cut to 39 characters).
  static void EncodeRecord(const ovnTripData_t& record, uint8_t* out);
  static void DecodeRecord(const uint8_t* in, ovnTripData_t& record);

 private:
  void Load();

  ovnCTripDataList m_List;
  char* m_pPath = nullptr;
};
