// The value of one saved setting: the serial form of the setting's record
// plus a 16-bit attribute word (the serial stream's tag). It is read from and
// written to the saved-settings record file and copied through a memory form.
//
// File record (all little-endian; the value reads and writes from "data ID"):
//
//   offset  size  field
//   0       4     marker 09 0F 09 0F
//   4       4     state: 1 superseded, anything else live
//   8       4     data ID (owner byte 0x0D, low 24 bits not 0)
//   12      2     attribute word
//   14      4     length n
//   18      n     value bytes
//   18+n    4     check word (ComputeCheckWord)
//
// Memory form: data ID (4), length (4), value bytes; size length + 8.
//
// Data objects of this record are used through ovnsavedsettingdata.h, which
// gives ovnCData<ovnDataBlob> its serial copy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ovnserialstream.h"

#define OVN_SS_MARKER_SIZE 4
#define OVN_SS_RECORD_OVERHEAD 22  // marker, state, ID, attribute, length, check word
#define OVN_SS_BLOB_SIZE_WORD 28

// Results of the file operations.
#define OVN_SS_RC_HEADER 503   // value header short or data ID invalid
#define OVN_SS_RC_WRITE 504    // a write failed or the value is not writable
#define OVN_SS_RC_EOF 506      // end of file at a record's start
#define OVN_SS_RC_DAMAGED 508  // marker or check word wrong, or no marker found

// A valid saved-settings data ID: owner byte 0x0D and low 24 bits not 0.
inline bool ovnIsSavedSettingID(uint32_t id) {
  return (id & 0xFF000000u) == 0x0D000000u && (id & 0x00FFFFFFu) != 0;
}

class ovnDataBlob : public ovnSerialObject {
 public:
  ovnDataBlob() = default;
  ovnDataBlob(const ovnDataBlob& other);
  // Copies all six fields and duplicates the bytes.
  ovnDataBlob& operator=(const ovnDataBlob& other);
  ~ovnDataBlob() override;

  // Wraps the value bytes in the stream without copying them (the stream
  // never frees an attached buffer); the attribute word becomes its tag.
  int32_t Serialize(ovnCSerialStream& stream) const override;
  // Takes the stream's whole buffer as the value bytes; data ID, write mode
  // and attribute word stay.
  int32_t Deserialize(ovnCSerialStream& stream) override;
  // Reads from the data ID on (see the table above): 0, 503 or 508. A length
  // larger than the rest of the file is damage, never an allocation.
  virtual int32_t ReadFromFile(FILE* file, bool keepBuffer);
  // 0, or 504 when a write failed or the value is invalid.
  virtual int32_t WriteToFile(FILE* file) const;
  // New copy, or null when allocation fails.
  virtual ovnDataBlob* Clone() const;
  // 0, or -1 when the other value has no bytes (nothing is copied then).
  virtual int32_t Assign(const ovnDataBlob& other);
  // Memory form; reads are bounded by `size`: 0, or -1 when short.
  virtual int32_t ReadFromMemory(const uint8_t* memory, uint32_t size);
  virtual uint32_t GetMemorySize() const { return m_nLength + 8; }
  virtual int32_t WriteToMemory(uint8_t* memory, uint32_t size) const;

  // Appends what WriteToFile writes to `out`; 0 or 504.
  int32_t AppendTo(std::vector<uint8_t>& out) const;
  // Replaces the bytes by a copy of `bytes` (none when length is 0).
  void SetValue(const uint8_t* bytes, uint32_t length);
  void FreeValue();
  // True when length, bytes and attribute word are equal.
  bool SameValue(const ovnDataBlob& other) const;

  // XOR of the bytes, each sign-extended to 32 bits, up to the first 0 byte.
  static uint32_t ComputeCheckWord(const uint8_t* bytes, uint32_t length);

  uint32_t m_ID = 0;
  uint32_t m_nSize = OVN_SS_BLOB_SIZE_WORD;
  uint32_t m_nWriteMode = 0;
  uint32_t m_nLength = 0;
  uint8_t* m_pValue = nullptr;  // owned, null when the length is 0
  uint16_t m_nAttribute = 0;
};
