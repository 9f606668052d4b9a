// kxCString: the map engine's 8-bit string, one pointer to a zero-terminated
// text with a header in front (capacity, length, one-byte share count).
// Copies share a buffer until one of them writes (copy on write).
//
// Two allocation forms with the same layout: the pool form (Release, Assign,
// ...) takes buffers from kxPoolAlloc/kxPoolFree; the heap form (...Crt)
// from malloc/free. One string object uses one form for its whole life; a
// heap-form buffer may be released by the pool form, never the reverse.
// The object has no destructor: its owner calls Release or ReleaseCrt.
// Share counts are not atomic; owners of string tables guard them.
#pragma once

#include <cstdint>

class kxCString {
 public:
  static constexpr uint8_t kShareLimit = 254;
  static constexpr uint8_t kPrivate = 255;

  kxCString() = default;

  // Pool form.
  void Release();
  void Assign(const kxCString& other);
  void AssignText(const char* text, int32_t count);
  void Reserve(int32_t count);
  void AssignCStr(const char* text);
  void MakeUnique();
  void GrowKeep(int32_t count);
  void Append(const char* text);

  // Heap form.
  void InitCrt(const char* text);
  void ReleaseCrt();
  void AssignCrt(const kxCString& other);
  void AssignTextCrt(const char* text, int32_t count);
  void ReserveCrt(int32_t count);
  void AssignCStrCrt(const char* text);
  void MakeUniqueCrt();
  void GrowKeepCrt(int32_t count);
  void AppendCrt(const char* text);
  void AppendStringCrt(const kxCString& other);
  void MidCrt(int32_t position, int32_t count, kxCString& result) const;

  int32_t GetLength() const;
  int32_t GetCapacity() const;
  bool Equals(const kxCString& other) const;
  bool IsEmpty() const { return m_text == nullptr || m_text[0] == 0; }
  // The text; "" for the empty string.
  const char* c_str() const { return m_text ? m_text : ""; }
  // The raw pointer (null for the empty string).
  char* Data() { return m_text; }
  uint8_t GetShareCount() const;
  // Hands the buffer out for writing in place: MakeUnique, then share count
  // 255. Returns the text (null for the empty string).
  char* LockForWrite();
  // After writing in place: the length becomes the text's length.
  void SyncLength();

 private:
  template <class H>
  friend struct kxStringOps;
  char* m_text = nullptr;
};

static_assert(sizeof(kxCString) == sizeof(char*));
