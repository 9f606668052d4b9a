// Trip data file; see ovntripdatafile.h. Failures are silent by design: the
// trip is a convenience, so a missing or short file just loads less.
#include "ovntripdatafile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/codepage.h"

// Keeps trip records in a list and mirrors that list to a file of fixed-size records. Open stores
// the path and appends what Load decodes, so it must come before a Save that is to write. Save
// encodes the whole list into one buffer and replaces the file with it. Changes in memory reach
// the file only through Save, called directly or by the save flag of AddAndSave and RemoveAt.
ovnCTripDataFile::ovnCTripDataFile() = default;

ovnCTripDataFile::~ovnCTripDataFile() {
  m_List.m_Records.clear();
  delete[] m_pPath;
}

void ovnCTripDataFile::EncodeRecord(const ovnTripData_t& record, uint8_t* out) {
  std::memset(out, 0, OVN_TRIP_RECORD_SIZE);
  for (int i = 0; i < 6; ++i) ce::put_le32(out + 4 * i, static_cast<uint32_t>(record.m_nValues[i]));
  ce::put_le16(out + 24, static_cast<uint16_t>(record.m_nValue16));
  // At most 39 characters are copied, ending at offset 64, so the cleared buffer supplies the NUL
  // and the zero tail.
  const size_t n = strnlen(record.m_szText, OVN_TRIP_TEXT_SIZE - 1);
  std::memcpy(out + 26, record.m_szText, n);
}

void ovnCTripDataFile::DecodeRecord(const uint8_t* in, ovnTripData_t& record) {
  record = ovnTripData_t();
  for (int i = 0; i < 6; ++i) record.m_nValues[i] = static_cast<int32_t>(ce::get_le32(in + 4 * i));
  record.m_nValue16 = static_cast<int16_t>(ce::get_le16(in + 24));
  // Text in a file may lack a NUL; the limit leaves room for the terminator written at index n.
  const size_t n = strnlen(reinterpret_cast<const char*>(in + 26), OVN_TRIP_TEXT_SIZE - 1);
  std::memcpy(record.m_szText, in + 26, n);
  record.m_szText[n] = 0;
}

int32_t ovnCTripDataFile::Open(const char* path) {
  // A null path leaves the earlier path and list as they were.
  if (path == nullptr) return 0;
  if (m_pPath == nullptr) m_pPath = new char[OVN_TRIP_PATH_SIZE];
  std::memset(m_pPath, 0, OVN_TRIP_PATH_SIZE);
  std::strncpy(m_pPath, path, OVN_TRIP_PATH_SIZE - 1);
  Load();
  return 0;
}

void ovnCTripDataFile::Load() {
  FILE* f = ce_fopen(m_pPath, "rb");
  if (f == nullptr) return;
  uint8_t head[4];
  if (std::fread(head, 1, 4, f) == 4) {
    uint32_t count = ce::get_le32(head);
    uint8_t buffer[OVN_TRIP_RECORD_SIZE];
    // The count is only an upper limit: count 2 followed by 98 bytes gives one record, as the
    // second read returns 30 bytes.
    while (count != 0 && std::fread(buffer, 1, OVN_TRIP_RECORD_SIZE, f) == OVN_TRIP_RECORD_SIZE) {
      ovnTripData_t record;
      DecodeRecord(buffer, record);
      m_List.m_Records.push_back(record);
      --count;
    }
  }
  std::fclose(f);
}

int32_t ovnCTripDataFile::Save() {
  if (m_pPath == nullptr) return -1;
  const uint32_t count = static_cast<uint32_t>(m_List.m_Records.size());
  std::vector<uint8_t> bytes(4 + static_cast<size_t>(count) * OVN_TRIP_RECORD_SIZE);
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(count >> (8 * b));
  for (uint32_t i = 0; i < count; ++i)
    EncodeRecord(m_List.m_Records[i], bytes.data() + 4 + i * OVN_TRIP_RECORD_SIZE);
  WCHAR wide[OVN_TRIP_PATH_SIZE] = {};
  const size_t n = ce_mbstowcs(wide, m_pPath, OVN_TRIP_PATH_SIZE - 1);
  // An empty or unconvertible path stops here, before the file is touched.
  if (n == 0 || n == static_cast<size_t>(-1)) return -1;
  // Temporary file, flush, rename: a failed save keeps the previous trip.
  return ce::write_file_atomic(wide, bytes.data(), bytes.size()) ? 0 : -1;
}

int32_t ovnCTripDataFile::AddAndSave(const ovnTripData_t& record, uint8_t save) {
  Add(record);
  if (save != 0 && m_pPath != nullptr) Save();
  return 0;
}

int32_t ovnCTripDataFile::RemoveAt(int32_t index, uint8_t save) {
  if (index >= 0 && index < GetCount()) m_List.m_Records.erase(m_List.m_Records.begin() + index);
  // Saves even when the index was out of range; without a path Save just returns -1.
  if (save != 0) Save();
  return 0;
}

ovnTripData_t* ovnCTripDataFile::GetAt(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_List.m_Records[static_cast<size_t>(index)];
}

void ovnCTripDataFile::SortByText() {
  auto& r = m_List.m_Records;
  for (size_t i = 0; i < r.size(); ++i) {
    for (size_t j = i + 1; j < r.size(); ++j) {
      // Equal texts can change their relative order: b1, b2, a becomes a, b2, b1.
      if (std::strncmp(r[i].m_szText, r[j].m_szText, OVN_TRIP_TEXT_SIZE) > 0) std::swap(r[i], r[j]);
    }
  }
}

int32_t ovnCTripDataFile::Contains(const char* text) const {
  if (text == nullptr) return 0;
  for (const ovnTripData_t& record : m_List.m_Records) {
    if (std::strncmp(record.m_szText, text, OVN_TRIP_TEXT_SIZE) == 0) return 1;
  }
  return 0;
}
