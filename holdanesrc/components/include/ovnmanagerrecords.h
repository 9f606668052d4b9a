// The four records that the engine manager builds itself: the map image
// list, the voice file, the TTS configuration and the server configuration.
// Each travels in a typed data object (ovndata.h) under its data ID and has
// a fixed serial form (ovnserialstream.h):
//
//   ovnMapImageList_t      count u32, then per entry: length u32, and when
//                          above 0 the characters and a zero byte
//   ovnVoiceFileData_t     42 bytes: language u8, second u8, name 32 bytes
//                          as held, result u32, status i32
//   ovnTTSConfigData_t     language u8, n u32, voice name 2n bytes (UTF-16
//                          units, no terminator), m u32, data file m bytes,
//                          param1 i16, param2 i16, 3 x caller u32, result
//                          u32, status i32
//   ovnServerConfigData_t  24 bytes: kind, publisher, port, reserved,
//                          reserved2, server ID (reserved2 before server ID)
//
// Reads are checked against the bytes present and leave the record as it
// was when the form is short.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ovndataids.h"
#include "ovnserialstream.h"

// List of map image paths (8-bit, zero-terminated). Owns its texts.
struct ovnMapImageList_t : public ovnSerialObject {
  static constexpr uint32_t kEntrySize = 260;

  ovnMapImageList_t() = default;
  ovnMapImageList_t(const ovnMapImageList_t& other);
  ovnMapImageList_t& operator=(const ovnMapImageList_t& other);
  ~ovnMapImageList_t() override;

  // Frees every entry and makes n empty 260-byte entries.
  void Resize(uint32_t n);
  // Frees every entry; count 0.
  void Clear();
  // Copies the text into entry i (cut to fit its buffer); false when out of range.
  bool SetEntry(uint32_t i, const char* text);
  const char* GetEntry(uint32_t i) const { return i < m_nCount ? m_ppEntries[i] : nullptr; }
  uint32_t GetCount() const { return m_nCount; }

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

 private:
  uint32_t m_nCount = 0;
  char** m_ppEntries = nullptr;
  uint32_t* m_pSizes = nullptr;  // buffer size of each entry
};

struct ovnVoiceFileData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 42;

  uint8_t m_nLanguage = 0;
  uint8_t m_nSecond = 0;
  char m_szFileName[32] = {};
  uint32_t m_nResult = 0;
  int32_t m_nStatus = 0;  // non-zero: the receiver failed

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;
};

// TTS configuration. The record owns its two texts: copies get their own
// copies and the destructor frees them, so no copy is ever left pointing at
// a text that another copy's read has freed. The serial form is unchanged.
struct ovnTTSConfigData_t : public ovnSerialObject {
  ovnTTSConfigData_t() = default;
  ovnTTSConfigData_t(const ovnTTSConfigData_t& other);
  ovnTTSConfigData_t& operator=(const ovnTTSConfigData_t& other);
  ~ovnTTSConfigData_t() override;

  // Copy the given text (null or empty leaves the pointer null).
  void SetVoiceName(const WCHAR* name);
  void SetDataFileName(const char* name);
  const WCHAR* GetVoiceName() const { return m_pVoiceName; }
  const char* GetDataFileName() const { return m_pDataFileName; }

  uint8_t m_nLanguage = 0;
  int16_t m_nParam1 = 0;
  int16_t m_nParam2 = 0;
  uint32_t m_nCaller[3] = {};
  uint32_t m_nResult = 0;
  int32_t m_nStatus = 0;  // non-zero: the receiver failed

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

 private:
  WCHAR* m_pVoiceName = nullptr;
  char* m_pDataFileName = nullptr;
};

struct ovnServerConfigData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 24;

  int32_t m_nKind = 0;
  uint32_t m_nPublisherID = 0;
  uint32_t m_nPort = 1024;
  uint32_t m_nReserved = 0xFFFFFFFFu;
  int32_t m_nServerID = 0;
  int32_t m_nReserved2 = 0;

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;
};
