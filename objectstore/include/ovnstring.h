// The object store's own string: a growable, zero-terminated UTF-16 text in
// pool memory. A null string (no buffer) and an allocated empty string have
// the same length but differ in comparison and c_str().
//
// Saved form (little-endian, no alignment):
//   offset 0  size 4      character count n, signed 32-bit
//   offset 4  size 1      character size s: 2 UTF-16, 1 ANSI code page
//   offset 5  size n x s  the characters (absent when n = 0)
// save() always writes s = 2; null and empty both save as n = 0.
#pragma once

#include <cstddef>
#include <cstdint>

class ovnCSeqStream;

class ovnstring_t {
 public:
  typedef char16_t char_type;

  struct less {
    bool operator()(const ovnstring_t& a, const ovnstring_t& b) const noexcept;
  };
  struct greater {
    bool operator()(const ovnstring_t& a, const ovnstring_t& b) const noexcept;
  };

  ovnstring_t() noexcept : m_capacity(0), m_pBuffer(nullptr) {}
  ovnstring_t(const char16_t* text);
  ovnstring_t(const ovnstring_t& other);
  ovnstring_t(ovnstring_t&& other) noexcept;
  ~ovnstring_t() { FreeStr(); }

  ovnstring_t& operator=(const char16_t* text);
  ovnstring_t& operator=(const ovnstring_t& other);
  ovnstring_t& operator=(ovnstring_t&& other) noexcept;
  // Narrow text in the ANSI code page.
  ovnstring_t& operator=(const char* text);
  ovnstring_t& from_char_array(const char16_t* text) { return assign(text); }
  ovnstring_t& from_char_array(const char* text) { return *this = text; }
  // Null empties the string; a text shorter than the capacity reuses the
  // buffer, otherwise a buffer of exactly length + 1 slots is taken.
  ovnstring_t& assign(const char16_t* text);

  int32_t length() const noexcept;
  bool empty() const noexcept { return length() == 0; }
  bool is_null() const noexcept { return m_pBuffer == nullptr; }
  char16_t* c_str() const noexcept { return m_pBuffer; }
  operator const char16_t*() const noexcept { return m_pBuffer; }
  // No bounds check: valid for 0 <= index <= length on a string with a buffer.
  char16_t& operator[](int32_t index) { return m_pBuffer[index]; }
  const char16_t& operator[](int32_t index) const { return m_pBuffer[index]; }
  int32_t capacity() const noexcept { return m_capacity; }

  // count -1 appends the whole text. Grows to new length + 9 slots.
  ovnstring_t& append(const char16_t* text, int32_t count);
  ovnstring_t& operator+=(const ovnstring_t& other) { return append(other.m_pBuffer, -1); }
  ovnstring_t& operator+=(const char16_t* text) { return append(text, -1); }
  ovnstring_t& operator+=(char16_t unit);
  ovnstring_t operator+(const ovnstring_t& other) const;
  ovnstring_t operator+(const char16_t* text) const;

  // Both null: equal; exactly one null: unequal; else the same units.
  bool operator==(const ovnstring_t& other) const noexcept { return Equal(other.m_pBuffer, false); }
  bool operator==(const char16_t* text) const noexcept { return Equal(text, false); }
  bool operator!=(const ovnstring_t& other) const noexcept { return !(*this == other); }
  bool operator!=(const char16_t* text) const noexcept { return !(*this == text); }
  // Equality folding A-Z to a-z only.
  bool compare_nocase(const char16_t* text) const noexcept { return Equal(text, true); }

  // Positions are code-unit indexes; -1 is "not found".
  int32_t find(const char16_t* needle, int32_t start) const noexcept;
  int32_t find(char16_t c, int32_t start) const noexcept;
  int32_t find_first_of(char16_t c, int32_t start) const noexcept;
  int32_t find_first_not_of(char16_t c, int32_t start) const noexcept;
  // start -1 means length - 1; scans down to 0.
  int32_t find_last_of(char16_t c, int32_t start) const noexcept;
  int32_t find_last_not_of(char16_t c, int32_t start) const noexcept;

  ovnstring_t& resize(int32_t count);
  ovnstring_t substr(int32_t pos, int32_t count) const;
  ovnstring_t& trim_left(const char16_t* set);
  ovnstring_t& trim_right(const char16_t* set);
  ovnstring_t& trim(const char16_t* set) {
    trim_left(set);
    return trim_right(set);
  }
  ovnstring_t& to_lower() noexcept;
  ovnstring_t& to_upper() noexcept;

  // size -1: the whole text with its terminator; otherwise exactly size
  // bytes/units, zero-filled, unterminated when the text fills them.
  void to_char_array(char* out, int32_t size) const;
  void to_char_array(char16_t* out, int32_t size) const;

  bool save(ovnCSeqStream& stream) const;
  // False on a short read or a bad count; the string then keeps its value.
  bool load(ovnCSeqStream& stream);

 private:
  bool Equal(const char16_t* text, bool nocase) const noexcept;
  int32_t _find(const char16_t* needle, int32_t start, int32_t count) const noexcept;
  static bool instr(const char16_t* set, char16_t c) noexcept;
  bool Reserve(int32_t slots);
  void FreeStr() noexcept;

  int32_t m_capacity;
  char16_t* m_pBuffer;
};

// Units before the first zero; 0 for null.
int32_t ovnWStrLen(const char16_t* text) noexcept;
