// Text and path helpers.
#include "media/uitext.h"

#include <cstring>

int32_t SysUtf8ToWide(const char* bytes, WCHAR* out, int32_t capacity) {
  if (!bytes || !out || capacity <= 0) return 0;
  int32_t n = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes);
  while (*p) {
    if (n + 1 >= capacity) {
      out[n] = 0;
      return 0;
    }
    uint32_t v = 0;
    int follow = 0;
    if (*p < 0x80) {
      v = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      v = *p & 0x1F, follow = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      v = *p & 0x0F, follow = 2;
    } else {
      out[n] = 0;
      return -1;
    }
    ++p;
    // A sequence cut short by the terminator ends the text there.
    for (int i = 0; i < follow && *p; ++i, ++p) v = (v << 6) | (*p & 0x3F);
    out[n++] = WCHAR(v);
  }
  out[n] = 0;
  return n;
}

namespace {
template <typename C>
int32_t ChangeCase(C* t, C from, C to) {
  if (!t) return 2;
  for (; *t; ++t)
    if (*t >= from && *t <= C(from + 25)) *t = C(*t - from + to);
  return 0;
}
}  // namespace

int32_t SysStrLowerAscii(char* t) { return ChangeCase<char>(t, 'A', 'a'); }
int32_t SysWcsLowerAscii(WCHAR* t) { return ChangeCase<WCHAR>(t, u'A', u'a'); }
int32_t SysStrUpperAscii(char* t) { return ChangeCase<char>(t, 'a', 'A'); }
int32_t SysWcsUpperAscii(WCHAR* t) { return ChangeCase<WCHAR>(t, u'a', u'A'); }

const WCHAR* SysPathExtension(const WCHAR* path) {
  if (!path) return nullptr;
  size_t n = 0;
  while (path[n]) ++n;
  while (n > 0) {
    const WCHAR c = path[--n];
    if (c == u'/' || c == u'\\') return nullptr;
    if (c == u'.') return path + n;
  }
  return nullptr;
}

int32_t SysSplitPath(SysPool pool, const WCHAR* path, WCHAR* folder, WCHAR* name,
                     WCHAR* extension) {
  constexpr size_t kChars = 256;
  if (folder) folder[0] = 0;
  if (name) name[0] = 0;
  if (extension) extension[0] = 0;
  if (!path || !path[0]) return 2;
  auto* work = static_cast<WCHAR*>(SysMemAlloc(pool, kChars * sizeof(WCHAR)));
  if (!work) return 4;
  size_t n = 0;
  while (path[n] && n + 1 < kChars) work[n] = path[n], ++n;
  work[n] = 0;
  size_t end = n;  // the name ends here
  size_t i = n;
  while (i > 0) {
    const WCHAR c = work[i - 1];
    if (c == u'/' || c == u'\\') break;
    if (c == u'.' && end == n) {
      end = i - 1;
      if (extension) std::memcpy(extension, work + end, (n - end + 1) * sizeof(WCHAR));
    }
    --i;
  }
  // work[i - 1] is the separator when i > 0.
  if (name && end > i) {
    std::memcpy(name, work + i, (end - i) * sizeof(WCHAR));
    name[end - i] = 0;
  }
  if (folder && i > 0) {
    std::memcpy(folder, work, i * sizeof(WCHAR));
    folder[i] = 0;
  }
  SysMemFree(pool, work);
  return 0;
}
