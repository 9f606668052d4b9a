// Reference-counted strings, the constant text cache and the LZW decoder.
//
// Dynamic string block:  next (list link) | 6 spare bytes | count (16) | text | 0
// Constant text content: records {skip (16), count (16), text, 0}, the last
//                        with skip 0; a string is a record's text.
// Cache entry:           next (toward the tail) | previous | counted size
//                        (content + 16) | source block | content
#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "xstrings.h"

namespace camui {
namespace {

constexpr uint32_t kCacheLimit = 65536;

struct DynHeader {
  DynHeader* next;
  uint16_t spare[3];
  uint16_t count;  // directly before the first character
};
static_assert(sizeof(DynHeader) == 16);

struct CacheEntry {
  CacheEntry* next;
  CacheEntry* prev;
  uint32_t size;  // content bytes + 16, as the cache counts it
  uint32_t content_bytes;
  const uint8_t* source;
  uint16_t* content() { return reinterpret_cast<uint16_t*>(this + 1); }
};
static_assert(sizeof(CacheEntry) % 8 == 0);

struct Strings {
  DynHeader* dynamic = nullptr;
  CacheEntry* head = nullptr;
  CacheEntry* tail = nullptr;
  uint32_t total = 0;
};

Strings& st() {
  static Strings s;
  return s;
}

uint16_t& count_of(const char16_t* s) {
  return *reinterpret_cast<uint16_t*>(const_cast<char16_t*>(s) - 1);
}

bool empty(const char16_t* s) { return !s || !*s; }

void cache_unlink(CacheEntry* e) {
  Strings& s = st();
  (e->prev ? e->prev->next : s.head) = e->next;
  (e->next ? e->next->prev : s.tail) = e->prev;
  e->next = e->prev = nullptr;
  s.total -= e->size;
}

void cache_link(CacheEntry* e) {
  Strings& s = st();
  e->prev = nullptr;
  e->next = s.head;
  (s.head ? s.head->prev : s.tail) = e;
  s.head = e;
  s.total += e->size;
}

// True when every text of the entry has a count of 0. The walk stays inside
// the content whatever the skips say.
bool unreferenced(CacheEntry* e) {
  const uint16_t* c = e->content();
  const uint32_t units = e->content_bytes / 2;
  uint32_t at = 0;
  while (at + 1 < units && c[at + 1] == 0 && c[at] != 0) at += c[at];
  return at + 1 >= units || (c[at] == 0 && c[at + 1] == 0);
}

}  // namespace

XString NewString(int32_t length) {
  if (length <= 0) return nullptr;
  size_t bytes = sizeof(DynHeader) + (size_t(length) + 1) * sizeof(char16_t);
  auto* h = static_cast<DynHeader*>(EngineAlloc(bytes));
  if (!h) Panic(u"Can not create a string. Out of memory");
  std::memset(h, 0, sizeof(DynHeader));
  h->next = st().dynamic;
  st().dynamic = h;
  auto* text = reinterpret_cast<char16_t*>(h + 1);
  text[0] = 0;
  return text;
}

XString StringFromWide(const char16_t* text) {
  int32_t n = StringLength(text);
  if (n == 0) return nullptr;
  XString s = NewString(n);
  std::memcpy(s, text, size_t(n) * sizeof(char16_t));
  s[n] = 0;
  return s;
}

XString StringFromAnsi(const char* text) {
  if (!text || !*text) return nullptr;
  int32_t n = int32_t(std::strlen(text));
  XString s = NewString(n);
  for (int32_t i = 0; i < n; ++i) s[i] = static_cast<unsigned char>(text[i]);
  s[n] = 0;
  return s;
}

XString StringFromInt(int32_t value, int32_t width) {
  static char buffer[48];
  if (width < 0) width = 0;
  if (width > 32) width = 32;
  std::snprintf(buffer, sizeof buffer, "%0*d", int(width), int(value));
  return StringFromAnsi(buffer);
}

XString ConstString(const ConstStringRef& ref) {
  Strings& s = st();
  CacheEntry* e = s.head;
  while (e && e->source != ref.block) e = e->next;
  if (e) {
    cache_unlink(e);
  } else {
    if (!ref.block || ref.block_bytes < 4) return nullptr;
    uint32_t size = ce::get_le32(ref.block);
    e = static_cast<CacheEntry*>(EngineAlloc(sizeof(CacheEntry) + size + 4));
    if (!e) Panic(u"Can not create a string. Out of memory");
    *e = CacheEntry{nullptr, nullptr, size + 16, size, ref.block};
    // Zeroed first, so a short stream still leaves terminated records; the
    // four spare bytes end any text that runs to the end of the content.
    std::memset(e->content(), 0, size + 4);
    LzwDecode(ref.block + 4, ref.block_bytes - 4, reinterpret_cast<uint8_t*>(e->content()), size);
  }
  cache_link(e);
  if (uint32_t(ref.offset) * 2 >= e->content_bytes) return nullptr;
  return reinterpret_cast<char16_t*>(e->content() + ref.offset);
}

void StringAssign(XString* variable, XString value) {
  if (!variable || *variable == value) return;
  if (*variable && count_of(*variable) > 0) --count_of(*variable);
  if (value) ++count_of(value);
  *variable = value;
}

void StringRelease(XString* variable) {
  if (!variable || !*variable) return;
  if (count_of(*variable) > 0) --count_of(*variable);
  *variable = nullptr;
}

XString StringConcat(XString a, XString b) {
  if (empty(a) || empty(b)) return empty(b) && !empty(a) ? a : b;
  int32_t na = StringLength(a), nb = StringLength(b);
  XString s = NewString(na + nb);
  std::memcpy(s, a, size_t(na) * 2);
  std::memcpy(s + na, b, size_t(nb) * 2);
  s[na + nb] = 0;
  return s;
}

int32_t StringLength(const char16_t* s) {
  int32_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

XString StringMid(XString s, int32_t index, int32_t count) {
  const int32_t n = StringLength(s);
  if (index < 0) {
    count += index;
    index = 0;
  }
  if (index >= n) count = 0;
  // Summed wide: a count near the top of its range must not overflow.
  if (int64_t(index) + count > n) count = n - index;
  if (count == n) return s;
  if (count <= 0) return nullptr;
  XString out = NewString(count);
  std::memcpy(out, s + index, size_t(count) * 2);
  out[count] = 0;
  return out;
}

int32_t StringCompare(const char16_t* a, const char16_t* b) {
  static const char16_t kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (;; ++a, ++b) {
    uint16_t x = *a, y = *b;
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

uint16_t StringRefCount(const char16_t* s) { return s ? count_of(s) : 0; }

void CollectStrings() {
  Strings& s = st();
  DynHeader** link = &s.dynamic;
  while (DynHeader* h = *link) {
    if (h->count == 0) {
      *link = h->next;
      EngineFree(h);
    } else {
      link = &h->next;
    }
  }
  CacheEntry* e = s.tail;
  while (s.total > kCacheLimit && e) {
    CacheEntry* before = e->prev;
    if (unreferenced(e)) {
      cache_unlink(e);
      EngineFree(e);
    }
    e = before;
  }
}

RuntimeCounts StringCounts() {
  RuntimeCounts c{};
  for (DynHeader* h = st().dynamic; h; h = h->next) ++c.dynamic_strings;
  for (CacheEntry* e = st().head; e; e = e->next) ++c.cache_entries;
  c.cache_bytes = st().total;
  return c;
}

// ---- LZW --------------------------------------------------------------------
//
// Codes LSB first from 16-bit little-endian words; 256 clears, 257 ends,
// entries from 258 on, width 9 growing to 12 after codes 511, 1023 and 2047
// are assigned. A code equal to the next free one is the previous string plus
// its own first byte (the case where the encoder used an entry just made).

size_t LzwDecode(const uint8_t* stream, size_t stream_bytes, uint8_t* out, size_t capacity) {
  static uint16_t prefix[4096 - 258];
  static uint8_t suffix[4096 - 258];
  static uint8_t stack[4096];
  if (!stream || !out) return 0;
  size_t word_at = 0;
  auto next_word = [&]() -> uint32_t {
    if (word_at + 2 > stream_bytes) {
      word_at += 2;
      return 0;
    }
    uint32_t w = ce::get_le16(stream + word_at);
    word_at += 2;
    return w;
  };
  uint32_t bits = next_word();
  bits |= next_word() << 16;
  int32_t held = 32;
  uint32_t width = 9, next_free = 258;
  int32_t prev = -1;
  size_t made = 0;
  const uint64_t bits_in = uint64_t(stream_bytes) * 8;
  uint64_t consumed = 0;

  auto first_byte = [&](uint32_t code) {
    while (code >= 258) code = prefix[code - 258];
    return uint8_t(code);
  };

  while (made < capacity) {
    consumed += width;
    if (consumed > bits_in) break;  // the input ran out before an end code
    uint32_t code = bits & ((1u << width) - 1);
    bits >>= width;
    held -= int32_t(width);
    if (held <= 16) {
      bits |= next_word() << held;
      held += 16;
    }
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next_free = 258;
      prev = -1;
      continue;
    }
    if (code > next_free || (code >= 258 && prev < 0))
      break;  // a code the dictionary cannot hold yet: corrupt stream
    if (prev >= 0) {
      if (next_free > 4095) break;  // the encoder must have cleared before this
      uint8_t first = code == next_free ? first_byte(uint32_t(prev)) : first_byte(code);
      prefix[next_free - 258] = uint16_t(prev);
      suffix[next_free - 258] = first;
      uint32_t assigned = next_free++;
      if ((assigned == 511 || assigned == 1023 || assigned == 2047) && width < 12) ++width;
    }
    // The string back to front on the stack, then out in order.
    size_t depth = 0;
    uint32_t c = code;
    while (c >= 258 && depth < sizeof stack - 1) {
      stack[depth++] = suffix[c - 258];
      c = prefix[c - 258];
    }
    stack[depth++] = uint8_t(c);
    while (depth > 0 && made < capacity) out[made++] = stack[--depth];
    prev = int32_t(code);
  }
  return made;
}

}  // namespace camui
