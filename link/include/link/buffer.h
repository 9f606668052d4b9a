// Byte buffer and link message of the device link: every byte that crosses
// the link travels in an ovnCMessage (17-byte header + up to 128 KiB) and
// arguments are marshalled in an ovnCBuffer. Plain values: no threads, no
// locks.
//
// Link message wire layout (little-endian, both builds):
//   0  4  magic 0x40404040
//   4  4  total length = 17 + n
//   8  4  status (signed)
//   12 4  format (signed)
//   16 1  sender
//   17 n  data, 0 <= n <= 0x20000
#pragma once

#include <windows.h>

#include <cstdint>

namespace linkwire {
constexpr DWORD kMessageMagic = 0x40404040u;
constexpr DWORD kMessageHeaderSize = 17;
constexpr DWORD kMessageMaxData = 0x20000;
// Receivers hold this much and refuse a stated total above it.
constexpr DWORD kMessageMaxRaw = 0x20080;
constexpr DWORD kNoLength = 0xFFFFFFFFu;
}  // namespace linkwire

// Capacity-bounded bytes with a read position. A buffer that wraps caller
// memory never frees or reallocates it; one that owns its data is never
// copied by the library (use Fill for a copy).
class ovnCBuffer {
 public:
  explicit ovnCBuffer(DWORD depth);
  explicit ovnCBuffer(const unsigned char* data = nullptr, DWORD depth = 0,
                      DWORD length = linkwire::kNoLength);
  ~ovnCBuffer();
  ovnCBuffer(const ovnCBuffer&) = default;
  ovnCBuffer& operator=(const ovnCBuffer&) = default;

  void Set(unsigned char* data, DWORD depth, DWORD length);
  unsigned char Fill(const unsigned char* data, DWORD n);
  // All n bytes or nothing (0).
  DWORD Write(const unsigned char* data, DWORD n);
  // Up to n unread bytes; the count read.
  DWORD Read(unsigned char* out, DWORD n);
  void Remove(DWORD count);
  void Empty() { m_dwLength = 0, m_dwPosition = 0; }
  unsigned char IsEmpty() const { return m_dwLength == 0; }

  unsigned char* GetData() const { return m_pData ? m_pData + m_dwPosition : nullptr; }
  DWORD GetLength() const { return m_dwLength; }
  DWORD GetDepth() const { return m_dwDepth; }
  DWORD GetPosition() const { return m_dwPosition; }
  unsigned char IsOwner() const { return m_bOwner; }

  // Appends in little-endian order when the value fits, else nothing.
  ovnCBuffer& operator+(const unsigned char& v);
  ovnCBuffer& operator+(const unsigned short& v);
  ovnCBuffer& operator+(const DWORD& v);
  ovnCBuffer& operator+(const int32_t& v);
  // The text and its NUL when both fit; the length grows by the text only.
  ovnCBuffer& operator+(const char* text);

 private:
  void Release();

  unsigned char* m_pData = nullptr;
  DWORD m_dwDepth = 0;
  DWORD m_dwLength = 0;
  DWORD m_dwPosition = 0;
  unsigned char m_bOwner = 0;
};

ovnCBuffer& operator<<(ovnCBuffer& b, const unsigned char& v);
ovnCBuffer& operator<<(ovnCBuffer& b, const unsigned short& v);
ovnCBuffer& operator<<(ovnCBuffer& b, const DWORD& v);
ovnCBuffer& operator<<(ovnCBuffer& b, const int32_t& v);
// A short read leaves the rest of the target unchanged.
ovnCBuffer& operator>>(ovnCBuffer& b, unsigned char& v);
ovnCBuffer& operator>>(ovnCBuffer& b, unsigned short& v);
ovnCBuffer& operator>>(ovnCBuffer& b, DWORD& v);
ovnCBuffer& operator>>(ovnCBuffer& b, int32_t& v);

// One link message. Status values: 101 pending, 107 incomplete, 109 valid,
// 110 invalid, 113 empty, 506 end of data. Formats: 0 text sentence,
// 1 binary, 2 binary translated, 99 unspecified. Sender: 0 PC, 1 unit,
// 255 unspecified.
class ovnCMessage {
 public:
  enum : LONG {
    kPending = 101,
    kIncomplete = 107,
    kValid = 109,
    kInvalid = 110,
    kEmpty = 113,
    kEOF = 506
  };
  enum : LONG { kNMEA = 0, kBinary = 1, kBinaryTranslated = 2, kUnspecified = 99 };

  explicit ovnCMessage(const LONG& status = kPending, const LONG& format = kUnspecified,
                       const unsigned char& sender = 255);
  ovnCMessage(const ovnCMessage& other);
  ovnCMessage& operator=(const ovnCMessage& other);
  ~ovnCMessage();

  ovnCMessage* Clone() const;
  // A private copy of n bytes (n <= 0x20000, else 0 and no change).
  unsigned char Fill(const void* data, DWORD n);
  // Points at the caller's bytes without copying (n <= 0x20000).
  unsigned char Set(const void* data, DWORD n);
  unsigned char FillMapped(char* data, DWORD n) { return Fill(data, n); }
  unsigned char SetMapped(char* data, DWORD n) { return Set(data, n); }
  void Clear();
  // Parses a received message in place: the data points into raw. length is
  // the bytes held at raw, or linkwire::kNoLength when the caller does not know;
  // then the stated total is trusted, so such callers must hold at least
  // the stated total (stream cutting checks this before use).
  unsigned char SetMessage(const char* raw, const DWORD& length);
  // SetMessage for one message at the start of `held` bytes that may hold
  // more after it: fails unless the stated total lies within them.
  unsigned char SetMessageIn(const char* raw, DWORD held);

  const LONG& GetStatus() const { return m_lStatus; }
  const LONG& GetFormat() const { return m_lFormat; }
  const unsigned char& GetSender() const { return m_bSender; }
  const DWORD& GetLength() const { return m_dwLength; }
  const DWORD& GetHeaderLength() const { return m_dwHeaderLength; }
  unsigned char* const& GetData() const { return m_pData; }
  char* GetMappedData() const { return reinterpret_cast<char*>(m_pData); }
  DWORD GetMappedLength() const { return m_dwLength; }
  DWORD GetRawSize() const { return m_dwRawSize; }
  // The 17-byte header image as it goes on the wire.
  const unsigned char* GetHeader() const;

  unsigned char SetStatus(LONG s) { return m_lStatus = s, 1; }
  unsigned char SetFormat(LONG f) { return m_lFormat = f, 1; }
  unsigned char SetSender(unsigned char s) { return m_bSender = s, 1; }

  unsigned char IsIncomplete() const { return m_lStatus == kIncomplete; }
  unsigned char IsValid() const { return m_lStatus == kValid; }
  unsigned char IsInvalid() const { return m_lStatus == kInvalid; }
  unsigned char IsEmpty() const { return m_lStatus == kEmpty; }
  unsigned char IsEOF() const { return m_lStatus == kEOF; }
  unsigned char IsNMEA() const { return m_lFormat == kNMEA; }
  unsigned char IsBinary() const { return m_lFormat == kBinary; }
  unsigned char IsBinaryTranslated() const { return m_lFormat == kBinaryTranslated; }
  unsigned char IsBinaryModel() const {
    return m_lFormat == kBinary || m_lFormat == kBinaryTranslated;
  }
  unsigned char IsFromPC() const { return m_bSender == 0; }
  unsigned char IsFromUnit() const { return m_bSender == 1; }

 private:
  void Release();

  DWORD m_dwMagic = linkwire::kMessageMagic;
  DWORD m_dwRawSize = 0;
  LONG m_lStatus;
  LONG m_lFormat;
  unsigned char m_bSender;
  DWORD m_dwLength = 0;
  unsigned char* m_pData = nullptr;
  unsigned char m_bOwner = 0;
  DWORD m_dwHeaderLength = linkwire::kMessageHeaderSize;
  mutable unsigned char m_aHeader[linkwire::kMessageHeaderSize] = {};
};
