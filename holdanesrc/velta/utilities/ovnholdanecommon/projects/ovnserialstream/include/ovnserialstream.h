// Serial stream and serial objects: a record's serial form is its fields one
// after another as fixed-width little-endian bytes, with no tags, version or
// length of its own; only the record's reader knows how to read it back.
//
// The stream owns its buffer, or wraps ("attaches") a caller's buffer that it
// never frees or grows. Reads are bounded by the bytes present: a read past
// the end copies nothing, leaves the position alone and marks the stream
// failed, so a damaged form from storage gives an error, not an over-read.
// A stream belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ce/bytes.h"

class ovnCSerialStream {
 public:
  // Owned buffer of `capacity` zero bytes (no buffer when 0).
  explicit ovnCSerialStream(int32_t capacity = 256);
  ~ovnCSerialStream();
  ovnCSerialStream(const ovnCSerialStream&) = delete;
  ovnCSerialStream& operator=(const ovnCSerialStream&) = delete;

  // Bytes written (or read) so far: position minus buffer.
  int32_t GetLength() const { return static_cast<int32_t>(m_pPos - m_pBuffer); }
  int32_t GetCapacity() const { return m_nCapacity; }
  const uint8_t* GetBuffer() const { return m_pBuffer; }
  bool IsAttached() const { return m_bAttached != 0; }

  // Appends n bytes, growing an owned buffer by 2n when they do not fit.
  // Writing into an attached buffer first copies it into an owned one.
  // 0, or -1 for a negative count or a size that cannot be represented.
  int32_t WriteBytes(const void* src, int32_t n);
  // Copies n bytes from the position. -1 (nothing copied, stream marked
  // failed) when fewer than n bytes remain.
  int32_t ReadBytes(void* dst, int32_t n);

  // Frees an owned buffer and wraps `buffer` (which stays the caller's) for
  // reading from its start. Clears the failed mark.
  void Attach(uint8_t* buffer, int32_t length, uint16_t tag);
  // Hands the buffer and the tag over and empties the stream. The receiver
  // frees an owned buffer with delete[].
  uint8_t* Detach(uint16_t& tag);

  uint16_t GetTag() const { return m_nTag; }
  void SetTag(uint16_t tag) { m_nTag = tag; }

  // Bytes left for reading.
  int32_t GetRemaining() const { return m_nCapacity - GetLength(); }
  // True once any read ran past the data present.
  bool IsFailed() const { return m_bFailed; }
  // 0 while no read failed, else -1: what a record's Deserialize returns.
  int32_t GetStatus() const { return m_bFailed ? -1 : 0; }

  // Text form: 32-bit length n without terminator, then n characters and a
  // zero byte when n > 0. Null and empty texts are the length 0 alone.
  int32_t WriteString(const char* text);
  // Frees the text held (delete[]), then reads one: null for length 0, else
  // n + 1 bytes terminated at n. On a short or inconsistent form the text is
  // left null and -1 returned.
  int32_t ReadString(char*& text);

  // Fixed-width values, little-endian, moved by their width. A value must be
  // read back with the same width it was written with.
  template <typename T>
  requires std::is_arithmetic_v<T> ovnCSerialStream& operator<<(T value) {
    uint8_t bytes[sizeof(T)];
    Encode(value, bytes);
    WriteBytes(bytes, sizeof(T));
    return *this;
  }
  template <typename T>
  requires std::is_arithmetic_v<T> ovnCSerialStream& operator>>(T& value) {
    uint8_t bytes[sizeof(T)];
    if (ReadBytes(bytes, sizeof(T)) == 0) value = Decode<T>(bytes);
    return *this;
  }

 private:
  template <typename T>
  static void Encode(T value, uint8_t* out) {
    using U = std::make_unsigned_t<std::conditional_t<
        std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 8, int64_t, int32_t>, T>>;
    U raw;
    std::memcpy(&raw, &value, sizeof(T));
    if constexpr (sizeof(T) == 1) {
      out[0] = static_cast<uint8_t>(raw);
    } else if constexpr (sizeof(T) == 2) {
      ce::put_le16(out, raw);
    } else if constexpr (sizeof(T) == 4) {
      ce::put_le32(out, raw);
    } else {
      static_assert(sizeof(T) == 8);
      ce::put_le64(out, raw);
    }
  }
  template <typename T>
  static T Decode(const uint8_t* in) {
    using U = std::make_unsigned_t<std::conditional_t<
        std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 8, int64_t, int32_t>, T>>;
    U raw;
    if constexpr (sizeof(T) == 1) {
      raw = in[0];
    } else if constexpr (sizeof(T) == 2) {
      raw = ce::get_le16(in);
    } else if constexpr (sizeof(T) == 4) {
      raw = ce::get_le32(in);
    } else {
      static_assert(sizeof(T) == 8);
      raw = ce::get_le64(in);
    }
    T value;
    std::memcpy(&value, &raw, sizeof(T));
    return value;
  }
  // Makes room for `need` more bytes, growing by `grow`; false when the
  // sizes overflow.
  bool Reserve(int32_t need, int32_t grow);

  uint8_t* m_pBuffer = nullptr;
  uint8_t* m_pPos = nullptr;
  int32_t m_nCapacity = 0;
  uint8_t m_bAttached = 0;
  uint16_t m_nTag = 0;
  bool m_bFailed = false;
};

// Base of every record that travels as a serial form. Serialize and
// Deserialize are mirror images: same fields, same order, same widths.
class ovnSerialObject {
 public:
  virtual ~ovnSerialObject() = default;
  // Appends the record's serial form; 0 on success.
  virtual int32_t Serialize(ovnCSerialStream& stream) const = 0;
  // Reads the record's serial form and replaces its fields; 0 on success,
  // -1 when the form is shorter than the record.
  virtual int32_t Deserialize(ovnCSerialStream& stream) = 0;
};
