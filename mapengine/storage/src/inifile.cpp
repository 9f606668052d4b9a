// Plain ini reader: section and key indexes built on first lookup over the
// loaded text, searched by binary search.
#include "kx/inifile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kx/enginefile.h"
#include "kx/fileservice.h"

// Both pointers lead into m_text and are valid until unload. The texts are counted, not
// terminated, until findValue ends a value in place.
struct kxCIniFile::Key {
  const char* key;
  uint32_t keyLen;
  const char* value;
  uint32_t valueLen;
};

// The name points into m_text and the body is an offset and length in it. keys is owned and freed
// by unload. built records that indexing was tried and failed how it went, so a failure is not
// retried.
struct kxCIniFile::Section {
  const char* name;
  uint32_t nameLen;
  uint32_t bodyStart;
  uint32_t bodyLen;
  std::vector<Key>* keys;
  bool built;
  bool failed;
};

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool blankOrEol(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Orders by bytes, then by length, so "ab" comes before "abc" and case matters. The sorts and the
// binary searches must share this order, or lookups miss entries that exist.
int32_t compareCounted(const char* a, uint32_t al, const char* b, uint32_t bl) {
  int32_t c = std::memcmp(a, b, std::min(al, bl));
  if (c) return c;
  return al < bl ? -1 : (al > bl ? 1 : 0);
}

// Position after the next CR LF pair at or after `at`, or `size`.
uint32_t nextLine(const char* t, uint32_t size, uint32_t at) {
  // A lone CR or LF does not end a line here. In "a\r\nb" the scan from 0 returns 3.
  for (uint32_t i = at; i + 1 < size; ++i)
    if (t[i] == '\r' && t[i + 1] == '\n') return i + 2;
  return size;
}

// Next section start ('[' after blanks at a line start) from `at`.
uint32_t nextSection(const char* t, uint32_t size, uint32_t at) {
  while (at < size) {
    uint32_t i = at;
    while (i < size && blank(t[i])) ++i;
    if (i < size && t[i] == '[') return i;
    at = nextLine(t, size, at);
  }
  return size;
}

}  // namespace

kxCIniFile::~kxCIniFile() { unload(); }

// Drops the text together with the indexes that point into it. Clearing m_built makes the next
// lookup index the new text.
void kxCIniFile::unload() {
  for (int32_t i = 0; i < m_sectionCount; ++i) delete m_sections[i].keys;
  delete[] m_sections;
  m_sections = nullptr;
  m_sectionCount = 0;
  std::free(m_text);
  m_text = nullptr;
  m_size = 0;
  m_built = m_failed = false;
}

bool kxCIniFile::Load(const char* text, uint32_t size) {
  unload();
  if (!text || size == 0) return false;
  // The extra byte holds a terminator, which also leaves room to end a value that runs to the last
  // byte of the text.
  m_text = static_cast<char*>(std::malloc(size + 1));
  if (!m_text) return false;
  std::memcpy(m_text, text, size);
  m_text[size] = 0;
  m_size = size;
  return true;
}

bool kxCIniFile::Open(const char* path) {
  unload();
  kxCEngineFile f;
  if (!kxCEngineFile::Register(path, &f) || !kxCEngineFile::Open(&f)) return false;
  // Seeking to the end yields the size. An empty file, a failed seek or a short read all end in
  // unload and false.
  int32_t size = kxCEngineFile::Seek(&f, 2, 0);
  bool ok = false;
  if (size > 0) {
    m_text = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (m_text && kxCEngineFile::ReadAt(&f, 0, 0, static_cast<uint32_t>(size), m_text) == size) {
      m_text[size] = 0;
      m_size = static_cast<uint32_t>(size);
      ok = true;
    }
  }
  kxCEngineFile::Close(&f);
  if (!ok) unload();
  return ok;
}

bool kxCIniFile::buildSections() {
  if (m_built) return !m_failed;
  // Set before the work starts, so a failure is remembered too and later lookups return at once.
  m_built = true;
  std::vector<Section> found;
  const char* t = m_text;
  uint32_t at = m_text ? nextSection(t, m_size, 0) : m_size;
  while (at < m_size) {
    const char* close = static_cast<const char*>(std::memchr(t + at, ']', m_size - at));
    // An opening bracket without a closing one ends the scan; sections found earlier are kept.
    if (!close) break;
    uint32_t closeAt = static_cast<uint32_t>(close - t);
    if (closeAt + 3 >= m_size) break;  // no room for a body: not counted, the scan stops
    if (closeAt - at - 1 > 255) {
      m_failed = true;  // an over-long name spoils the whole file
      return false;
    }
    uint32_t ns = at + 1, ne = closeAt;
    while (ns < ne && blank(t[ns])) ++ns;
    while (ne > ns && blank(t[ne - 1])) --ne;
    uint32_t next = nextSection(t, m_size, nextLine(t, m_size, closeAt));
    // Skips the bracket, CR and LF: a bracket at 10 puts the body at 13. The body runs to the next
    // section start or the end of the text, and is empty when the next section follows at once.
    uint32_t bodyStart = closeAt + 3;
    found.push_back({t + ns, ne - ns, bodyStart, next > bodyStart ? next - bodyStart : 0, nullptr,
                     false, false});
    at = next;
  }
  m_sections = new (std::nothrow) Section[found.size() ? found.size() : 1];
  if (!m_sections) {
    m_failed = true;
    return false;
  }
  // A stable sort keeps sections of equal name in file order. The names still point into m_text,
  // so just the records move.
  std::stable_sort(found.begin(), found.end(), [](const Section& a, const Section& b) {
    return compareCounted(a.name, a.nameLen, b.name, b.nameLen) < 0;
  });
  for (size_t i = 0; i < found.size(); ++i) m_sections[i] = found[i];
  m_sectionCount = static_cast<int32_t>(found.size());
  return true;
}

// Runs once for a section, on its first lookup. Lines whose first visible character is a semicolon
// and lines without an equals sign yield no key.
bool kxCIniFile::buildKeys(Section& s) {
  if (s.built) return !s.failed;
  s.built = true;
  s.keys = new (std::nothrow) std::vector<Key>();
  if (!s.keys) {
    s.failed = true;
    return false;
  }
  const char* t = m_text;
  uint32_t pos = s.bodyStart, end = s.bodyStart + s.bodyLen;
  while (pos < end) {
    uint32_t lineEnd = pos;
    while (lineEnd < end && t[lineEnd] != '\r') ++lineEnd;
    uint32_t first = pos;
    while (first < lineEnd && blankOrEol(t[first])) ++first;
    if (first < lineEnd && t[first] != ';') {
      // The equals sign must lie within the first 255 bytes of the line, or the line is ignored.
      // The first one splits, so later ones belong to the value.
      uint32_t limit = std::min(lineEnd, pos + 255);
      const char* eq = static_cast<const char*>(std::memchr(t + pos, '=', limit - pos));
      if (eq) {
        uint32_t eqAt = static_cast<uint32_t>(eq - t);
        // For "  w = 10 " the sign is at 4, the key becomes bytes 2 to 3 and the value bytes 6 to
        // 8, that is "w" and "10", the end being exclusive.
        uint32_t ks = pos, ke = eqAt;
        while (ks < ke && blankOrEol(t[ks])) ++ks;
        while (ke > ks && blank(t[ke - 1])) --ke;
        uint32_t vs = eqAt + 1, ve = lineEnd;
        while (vs < ve && blank(t[vs])) ++vs;
        while (ve > vs && blank(t[ve - 1])) --ve;
        s.keys->push_back({t + ks, ke - ks, t + vs, ve - vs});
      }
    }
    pos = lineEnd + 2;  // past CR LF
  }
  std::stable_sort(s.keys->begin(), s.keys->end(), [](const Key& a, const Key& b) {
    return compareCounted(a.key, a.keyLen, b.key, b.keyLen) < 0;
  });
  return true;
}

kxCIniFile::Section* kxCIniFile::findSection(const char* name) {
  if (!name || !buildSections()) return nullptr;
  uint32_t nl = static_cast<uint32_t>(std::strlen(name));
  // Among equal names the hit is wherever the halving lands: in a, a, b a search for a starts at
  // index 1 and returns the second one.
  int32_t lo = 0, hi = m_sectionCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t c = compareCounted(name, nl, m_sections[mid].name, m_sections[mid].nameLen);
    if (c == 0) return &m_sections[mid];
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// The result points into m_text, so it must be used or copied before the next Load or Open.
// Writing the terminator cannot upset the index, since this section has been split into keys by
// then.
const char* kxCIniFile::findValue(const char* section, const char* key) {
  Section* s = findSection(section);
  if (!s || !key || !buildKeys(*s)) return nullptr;
  uint32_t kl = static_cast<uint32_t>(std::strlen(key));
  int32_t lo = 0, hi = static_cast<int32_t>(s->keys->size()) - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const Key& k = (*s->keys)[static_cast<size_t>(mid)];
    int32_t c = compareCounted(key, kl, k.key, k.keyLen);
    if (c == 0) {
      // Values are handed out as terminated texts: terminate in place
      // (the byte after a value is a blank, CR or the text's end).
      const_cast<char*>(k.value)[k.valueLen] = 0;
      return k.value;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// The default stands in for a missing key, not for a bad number: "12 px" gives 12 and "abc" gives
// 0.
int32_t kxCIniFile::GetInt(const char* section, const char* key, int32_t def) {
  const char* v = findValue(section, key);
  return v ? std::atoi(v) : def;
}

int32_t kxCIniFile::GetString(const char* section, const char* key, const char* def, char* buffer,
                              uint32_t size) {
  if (!buffer || size == 0) return 0;
  const char* v = findValue(section, key);
  if (!v) v = def ? def : "";
  size_t n = std::strlen(v);
  // Cuts to leave room for the terminator: "hello" into 4 bytes stores "hel" and returns 3, the
  // length copied.
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, v, n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t kxCIniFile::GetStringFromLastKey(const char* section, const char* key, const char* def,
                                         char* buffer, uint32_t size) {
  return GetString(section, key, def, buffer, size);
}

// Pairs arrive in sorted key order, with repeated keys in file order. Counted lengths are used, so
// it does not matter which values were terminated before.
bool kxCIniFile::ReadSection(const char* section, kxStringPairList& list) {
  Section* s = findSection(section);
  if (!s) return false;
  if (!buildKeys(*s)) return true;
  for (const Key& k : *s->keys) {
    kxStringPair p;
    p.key.s.AssignText(k.key, static_cast<int32_t>(k.keyLen));
    p.value.s.AssignText(k.value, static_cast<int32_t>(k.valueLen));
    if (!list.Add(p)) break;
  }
  return true;
}

kxCIniReader* kxCIniService::CreateReader() { return new (std::nothrow) kxCIniFile(); }

// All callers share this one buffer, so its content lasts until the next user writes to it.
char* kxCIniService::GetSharedBuffer(uint32_t* size) {
  static char buffer[kxSharedConfigBufferBytes];
  if (size) *size = kxSharedConfigBufferBytes;
  return buffer;
}

bool kxCIniService::IsValidPath(const char* path) {
  // The hooks are fetched on the first call and kept, so hooks changed afterwards are not seen
  // here.
  static kxFileHooks_t hooks = [] {
    kxFileHooks_t h{};
    kxGetEngineFileHooks(&h);
    return h;
  }();
  return hooks.IsValidPath(path) != 0;
}
