// ovnstring_t: buffers from the pool, sized exactly on assignment and with
// 9 spare slots on growth by appending.
#include "ovnstring.h"
#include <ce/bytes.h>

#include <cstring>
#include <utility>

#include "ovnpool.h"
#include "ovnstream.h"
#include "ovnvariantalloc.h"
#include "poolbuffer.h"

namespace {

// The count is in UTF-16 units and must include the terminator.
char16_t* AllocUnits(int32_t slots) {
  return static_cast<char16_t*>(ovnPoolAlloc(static_cast<std::size_t>(slots) * sizeof(char16_t)));
}

// Folds only A to Z; accented and other non-ASCII letters keep their case, so Equal and to_lower
// do not depend on a locale.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

int32_t ovnWStrLen(const char16_t* text) noexcept {
  if (!text) return 0;
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The default constructor runs first because assign reads m_capacity and may free m_pBuffer.
ovnstring_t::ovnstring_t(const char16_t* text) : ovnstring_t() { assign(text); }

ovnstring_t::ovnstring_t(const ovnstring_t& other) : ovnstring_t() { assign(other.m_pBuffer); }

// The source is emptied so that the buffer has a single owner.
ovnstring_t::ovnstring_t(ovnstring_t&& other) noexcept
    : m_capacity(other.m_capacity), m_pBuffer(other.m_pBuffer) {
  other.m_capacity = 0;
  other.m_pBuffer = nullptr;
}

ovnstring_t& ovnstring_t::operator=(const char16_t* text) { return assign(text); }

ovnstring_t& ovnstring_t::operator=(const ovnstring_t& other) {
  if (this != &other) assign(other.m_pBuffer);
  return *this;
}

ovnstring_t& ovnstring_t::operator=(ovnstring_t&& other) noexcept {
  if (this != &other) {
    // FreeStr leaves null and 0 in the members, so the swap hands exactly that empty state to the
    // source.
    FreeStr();
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_pBuffer, other.m_pBuffer);
  }
  return *this;
}

ovnstring_t& ovnstring_t::operator=(const char* text) {
  if (!text) {
    FreeStr();
    return *this;
  }
  const std::size_t len = std::strlen(text);
  // One slot per input byte plus the terminator. If this allocation fails, the string keeps its
  // old value.
  char16_t* wide = AllocUnits(static_cast<int32_t>(len) + 1);
  if (!wide) return *this;
  wide[ovnAnsiToWide(text, static_cast<int32_t>(len), wide)] = 0;
  assign(wide);
  ovnPoolFree(wide);
  return *this;
}

// Null frees the buffer, so a null string and an empty one stay distinct.
ovnstring_t& ovnstring_t::assign(const char16_t* text) {
  if (!text) {
    FreeStr();
    return *this;
  }
  const int32_t len = ovnWStrLen(text);
  // m_capacity counts the terminator: with capacity 4, "abc" is stored in place while "abcd" takes
  // a new buffer of 5. The new buffer is filled before the old one goes, so a failed allocation
  // leaves the text unchanged.
  if (len >= m_capacity) {
    char16_t* fresh = AllocUnits(len + 1);
    if (!fresh) return *this;
    std::memcpy(fresh, text, (static_cast<std::size_t>(len) + 1) * sizeof(char16_t));
    FreeStr();
    m_pBuffer = fresh;
    m_capacity = len + 1;
  } else {
    // memmove, because text may be a tail of this very buffer.
    std::memmove(m_pBuffer, text, (static_cast<std::size_t>(len) + 1) * sizeof(char16_t));
  }
  return *this;
}

int32_t ovnstring_t::length() const noexcept { return ovnWStrLen(m_pBuffer); }

// Moves the text to a new buffer of exactly this many slots, even when the present one is larger.
// slots must be greater than length(), as the text and its terminator are written whole.
bool ovnstring_t::Reserve(int32_t slots) {
  char16_t* fresh = AllocUnits(slots);
  if (!fresh) return false;
  const int32_t len = length();
  if (m_pBuffer) std::memcpy(fresh, m_pBuffer, static_cast<std::size_t>(len) * sizeof(char16_t));
  fresh[len] = 0;
  FreeStr();
  m_pBuffer = fresh;
  m_capacity = slots;
  return true;
}

// A count of -1 takes text up to its terminator. Any other count is used as given, and if text
// ends earlier the rest is filled with zeros.
ovnstring_t& ovnstring_t::append(const char16_t* text, int32_t count) {
  if (!text || count < -1) return *this;
  if (count == -1) count = ovnWStrLen(text);
  const int32_t oldLen = length();
  const int64_t newLen64 = static_cast<int64_t>(oldLen) + count;
  // Appending nothing to an empty string stops here, so a null buffer stays null. The upper bound
  // keeps the byte size below 2^31: (0x3FFFFFF0 + 9) * 2 = 0x7FFFFFF2.
  if (newLen64 < 1 || newLen64 > 0x3FFFFFF0) return *this;
  const int32_t newLen = static_cast<int32_t>(newLen64);
  // The text may lie in our own buffer: keep the old one until it is copied.
  char16_t* old = nullptr;
  if (newLen >= m_capacity) {
    // Appending "de" to "abc" at capacity 4 gives length 5 and 14 slots, so the next 8 units go in
    // without another allocation.
    char16_t* fresh = AllocUnits(newLen + 9);
    if (!fresh) return *this;
    if (m_pBuffer)
      std::memcpy(fresh, m_pBuffer, static_cast<std::size_t>(oldLen) * sizeof(char16_t));
    old = m_pBuffer;
    m_pBuffer = fresh;
    m_capacity = newLen + 9;
  }
  int32_t i = 0;
  for (; i < count && text[i]; ++i) m_pBuffer[oldLen + i] = text[i];
  for (; i < count; ++i) m_pBuffer[oldLen + i] = 0;
  m_pBuffer[newLen] = 0;
  ovnPoolFree(old);
  return *this;
}

// Passes the address of the parameter, which has no terminator after it; the explicit count of 1
// keeps append from looking for one.
ovnstring_t& ovnstring_t::operator+=(char16_t unit) { return append(&unit, 1); }

ovnstring_t ovnstring_t::operator+(const ovnstring_t& other) const {
  ovnstring_t result(*this);
  result.append(other.m_pBuffer, -1);
  return result;
}

ovnstring_t ovnstring_t::operator+(const char16_t* text) const {
  ovnstring_t result(*this);
  result.append(text, -1);
  return result;
}

// Two null strings are equal, but null and empty are not.
bool ovnstring_t::Equal(const char16_t* text, bool nocase) const noexcept {
  if (!m_pBuffer || !text) return !m_pBuffer && !text;
  const char16_t* a = m_pBuffer;
  for (;; ++a, ++text) {
    const char16_t x = nocase ? FoldAscii(*a) : *a;
    const char16_t y = nocase ? FoldAscii(*text) : *text;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Null sorts before everything else, including the empty string, and two nulls are equivalent,
// which keeps the strict ordering that sorted containers need. Units are compared by value: "ab"
// comes before "abc" because its terminator is smaller than 'c'.
bool ovnstring_t::less::operator()(const ovnstring_t& a, const ovnstring_t& b) const noexcept {
  if (!a.m_pBuffer || !b.m_pBuffer) return !a.m_pBuffer && b.m_pBuffer;
  const char16_t* x = a.m_pBuffer;
  const char16_t* y = b.m_pBuffer;
  while (*x && *x == *y) ++x, ++y;
  return *x < *y;
}

bool ovnstring_t::greater::operator()(const ovnstring_t& a, const ovnstring_t& b) const noexcept {
  return less()(b, a);
}

// Compares count units at each position from start, so needle needs no terminator. In "abcab",
// searching "ab" from 1 returns 3. A null needle returns start itself, and an empty one matches at
// start if that lies within the text.
int32_t ovnstring_t::_find(const char16_t* needle, int32_t start, int32_t count) const noexcept {
  if (!needle) return start;
  if (start < 0) return -1;
  const int32_t len = length();
  // Summed in 64 bits so that a large start cannot overflow and slip past the test.
  if (static_cast<int64_t>(start) + count > len) return -1;
  for (int32_t i = start; i + count <= len; ++i) {
    int32_t k = 0;
    while (k < count && m_pBuffer[i + k] == needle[k]) ++k;
    if (k == count) return i;
  }
  return -1;
}

int32_t ovnstring_t::find(const char16_t* needle, int32_t start) const noexcept {
  return _find(needle, start, ovnWStrLen(needle));
}

int32_t ovnstring_t::find(char16_t c, int32_t start) const noexcept { return _find(&c, start, 1); }

int32_t ovnstring_t::find_first_of(char16_t c, int32_t start) const noexcept {
  const int32_t len = length();
  if (!m_pBuffer || start < 0 || start >= len) return -1;
  for (int32_t i = start; i < len; ++i)
    if (m_pBuffer[i] == c) return i;
  return -1;
}

int32_t ovnstring_t::find_first_not_of(char16_t c, int32_t start) const noexcept {
  const int32_t len = length();
  if (!m_pBuffer || start < 0 || start >= len) return -1;
  for (int32_t i = start; i < len; ++i)
    if (m_pBuffer[i] != c) return i;
  return -1;
}

// Searches backwards; a start of -1 means the last unit. On an empty string that still gives -1,
// which the next test turns into "not found".
int32_t ovnstring_t::find_last_of(char16_t c, int32_t start) const noexcept {
  const int32_t len = length();
  if (start == -1) start = len - 1;
  if (!m_pBuffer || start < 0 || start >= len) return -1;
  for (int32_t i = start; i >= 0; --i)
    if (m_pBuffer[i] == c) return i;
  return -1;
}

int32_t ovnstring_t::find_last_not_of(char16_t c, int32_t start) const noexcept {
  const int32_t len = length();
  if (start == -1) start = len - 1;
  if (!m_pBuffer || start < 0 || start >= len) return -1;
  for (int32_t i = start; i >= 0; --i)
    if (m_pBuffer[i] != c) return i;
  return -1;
}

// The terminator is never a member of the set, so asking for 0 gives false.
bool ovnstring_t::instr(const char16_t* set, char16_t c) noexcept {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Cuts the text at count or makes room for count units, but does not lengthen it: after growing,
// length() is unchanged until the caller writes into the new room, as substr does.
ovnstring_t& ovnstring_t::resize(int32_t count) {
  if (count < 0) return *this;
  if (count < m_capacity) {
    m_pBuffer[count] = 0;
    return *this;
  }
  char16_t* fresh = AllocUnits(count + 1);
  if (!fresh) return *this;
  fresh[count] = 0;
  const int32_t len = length();
  if (m_pBuffer) std::memcpy(fresh, m_pBuffer, static_cast<std::size_t>(len) * sizeof(char16_t));
  fresh[len] = 0;
  FreeStr();
  m_pBuffer = fresh;
  m_capacity = count + 1;
  return *this;
}

ovnstring_t ovnstring_t::substr(int32_t pos, int32_t count) const {
  ovnstring_t result;
  const int32_t len = length();
  if (pos < 0 || pos >= len) return result;
  // Clips the count to what is left: "abcdef" with pos 4 and count 10 gives "ef". A negative count
  // means up to the end.
  if (count < 0 || count > len - pos) count = len - pos;
  result.resize(count);
  if (result.m_pBuffer) {
    std::memcpy(result.m_pBuffer, m_pBuffer + pos,
                static_cast<std::size_t>(count) * sizeof(char16_t));
    result.m_pBuffer[count] = 0;
  }
  return result;
}

ovnstring_t& ovnstring_t::trim_left(const char16_t* set) {
  if (!m_pBuffer) return *this;
  const int32_t len = length();
  int32_t n = 0;
  while (n < len && instr(set, m_pBuffer[n])) ++n;
  if (n > 0) {
    std::memmove(m_pBuffer, m_pBuffer + n, static_cast<std::size_t>(len - n) * sizeof(char16_t));
    // Only the text was moved, not its terminator. For "  ab" the buffer now reads "abab", and
    // cutting at 2 leaves "ab".
    resize(len - n);
  }
  return *this;
}

// On a null string this calls resize(0), which allocates one slot and so turns null into an empty
// string.
ovnstring_t& ovnstring_t::trim_right(const char16_t* set) {
  int32_t len = length();
  while (len > 0 && instr(set, m_pBuffer[len - 1])) --len;
  return resize(len);
}

ovnstring_t& ovnstring_t::to_lower() noexcept {
  if (m_pBuffer)
    for (char16_t* p = m_pBuffer; *p; ++p) *p = FoldAscii(*p);
  return *this;
}

ovnstring_t& ovnstring_t::to_upper() noexcept {
  if (m_pBuffer)
    for (char16_t* p = m_pBuffer; *p; ++p)
      if (*p >= u'a' && *p <= u'z') *p = static_cast<char16_t>(*p - 32);
  return *this;
}

// With size -1, out must have room for the whole text and a terminator. Otherwise exactly size
// bytes are written: "abc" with size 5 is padded with two zeros, while with size 3 or less there
// is no terminator.
void ovnstring_t::to_char_array(char* out, int32_t size) const {
  if (!out || size < -1) return;
  const int32_t len = length();
  char* narrow = static_cast<char*>(ovnPoolAlloc(static_cast<std::size_t>(len) + 1));
  if (!narrow) return;
  narrow[ovnWideToAnsi(m_pBuffer, len, narrow)] = '\0';
  if (size == -1) {
    std::memcpy(out, narrow, static_cast<std::size_t>(len) + 1);
  } else {
    const int32_t n = len < size ? len : size;
    std::memcpy(out, narrow, static_cast<std::size_t>(n));
    std::memset(out + n, 0, static_cast<std::size_t>(size - n));
  }
  ovnPoolFree(narrow);
}

// Same contract as the char overload, with size counted in UTF-16 units.
void ovnstring_t::to_char_array(char16_t* out, int32_t size) const {
  if (!out || size < -1) return;
  const int32_t len = length();
  if (size == -1) {
    if (len) std::memcpy(out, m_pBuffer, static_cast<std::size_t>(len) * sizeof(char16_t));
    out[len] = 0;
    return;
  }
  const int32_t n = len < size ? len : size;
  if (n) std::memcpy(out, m_pBuffer, static_cast<std::size_t>(n) * sizeof(char16_t));
  for (int32_t i = n; i < size; ++i) out[i] = 0;
}

// Writes the length as four little-endian bytes, the unit width 2, then the units without a
// terminator. "ab" becomes 02 00 00 00 02 61 00 62 00.
bool ovnstring_t::save(ovnCSeqStream& stream) const {
  const int32_t n = length();
  uint8_t head[5] = {0, 0, 0, 0, 2};
  ce::put_le32(head, static_cast<uint32_t>(n));
  if (!ovnWriteExact(stream, head, sizeof(head))) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!ovnWriteU16(stream, static_cast<uint16_t>(m_pBuffer[i]))) return false;
  return true;
}

bool ovnstring_t::load(ovnCSeqStream& stream) {
  uint8_t head[4];
  uint8_t size = 0;
  if (!ovnReadExact(stream, head, 4)) return false;
  if (!ovnReadExact(stream, &size, 1)) return false;
  const int32_t n = static_cast<int32_t>(ce::get_le32(head));
  // A negative count cannot come from a writer; refuse it rather than guess.
  if (n < 0) return false;
  // save writes length 0 for both null and empty strings, so either comes back as null.
  if (n == 0) {
    FreeStr();
    return true;
  }
  // Widened first, since a large count times the width may exceed 32 bits.
  const uint64_t bytes = static_cast<uint64_t>(n) * size;
  ovnPoolBuffer buffer;
  if (size != 1 && size != 2) {
    // Unknown width: the bytes are consumed and the string keeps its value.
    return buffer.ReadFrom(stream, bytes, 0, false);
  }
  if (!buffer.ReadFrom(stream, bytes, 2)) return false;
  if (size == 1) {
    *this = reinterpret_cast<const char*>(buffer.data());
  } else {
    // Units are assembled from bytes, so the result does not depend on the host's byte order.
    char16_t* wide = AllocUnits(n + 1);
    if (!wide) return false;
    for (int32_t i = 0; i < n; ++i)
      wide[i] = static_cast<char16_t>(ce::get_le16(buffer.data() + 2 * i));
    wide[n] = 0;
    assign(wide);
    ovnPoolFree(wide);
  }
  return true;
}

// Resets the capacity together with the pointer; a stale capacity would make assign write through
// null.
void ovnstring_t::FreeStr() noexcept {
  ovnPoolFree(m_pBuffer);
  m_pBuffer = nullptr;
  m_capacity = 0;
}
