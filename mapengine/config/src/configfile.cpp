// ConfigFile, the scrambled reader and writer, the tokenizer and the small
// engine services.
#include "kx/configfile.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/platformsvc.h"

namespace {

// Our own constants of the scrambled form.
constexpr char kKeyText[11] = "TrekMapCfg";
// Applied to the position in the key, 0 to 9, so position 8 adds 1.
constexpr uint32_t kKeyModulus = 7;
constexpr uint32_t kChecksumMultiplier = 31;

const kxFileHooks_t& hooks() { return kxActiveFileHooks(); }

// A name must end inside its 24 bytes; lookup relies on this when it runs strcmp on the field.
bool nameFits(const uint8_t* field) {
  return std::memchr(field, 0, kxScrambledNameBytes) != nullptr;
}

}  // namespace

// ---- scrambled form ----

void ScrambledConfig::Scramble(uint8_t* data, uint32_t size) {
  uint32_t k = 0;
  for (uint32_t i = 0; i < size; ++i) {
    // The mask depends on the position alone, never on the data, which is why a second pass
    // restores the bytes. The sum is cut to 8 bits.
    data[i] ^= static_cast<uint8_t>(static_cast<uint8_t>(kKeyText[k]) + k % kKeyModulus);
    // Wraps before the text's terminating NUL, which is not part of the key.
    if (++k == 10) k = 0;
  }
}

// Wraps modulo 2^32 and depends on byte order: bytes 1, 2 give 33, while 2, 1 give 63.
uint32_t ScrambledConfig::Checksum(const uint8_t* data, uint32_t size) {
  uint32_t c = 0;
  for (uint32_t i = 0; i < size; ++i) c = c * kChecksumMultiplier + data[i];
  return c;
}

ScrambledConfig::~ScrambledConfig() { unload(); }

void ScrambledConfig::unload() {
  kxMemFree(m_data);
  m_data = nullptr;
  m_size = m_sections = m_keys = m_valueAt = 0;
  // The remembered position refers to the tables just freed, so it must go with them.
  m_lastSection = m_lastKey = -1;
}

// Takes over an engine-heap block holding the scrambled file; checks that
// every table and offset lies inside it.
bool ScrambledConfig::adopt(uint8_t* data, uint32_t size) {
  // Must come first, since the counts, offsets and checksum are all stored scrambled.
  Scramble(data, size);
  bool ok = size >= kxScrambledHeaderBytes;
  if (ok) {
    uint32_t stored = ce::get_le32(data + 8);
    // The checksum was taken with this field 0, so it is zeroed before the sum is repeated.
    ce::put_le32(data + 8, 0);
    ok = Checksum(data, size) == stored;
  }
  // Counts of a block that failed the checksum are not read; zero keeps the loops below from
  // running.
  uint32_t s = ok ? ce::get_le32(data) : 0, k = ok ? ce::get_le32(data + 4) : 0;
  // Computed in 64 bits so that huge counts cannot wrap to a small offset. One section and two
  // keys put the values at 12 + 32 + 56 = 100.
  uint64_t valueAt = kxScrambledHeaderBytes + static_cast<uint64_t>(kxScrambledSectionBytes) * s +
                     static_cast<uint64_t>(kxScrambledKeyBytes) * k;
  ok = ok && valueAt <= size;
  for (uint32_t i = 0; ok && i < s; ++i) {
    const uint8_t* r = data + kxScrambledHeaderBytes + kxScrambledSectionBytes * i;
    uint64_t count = ce::get_le32(r + 24), first = ce::get_le32(r + 28);
    // The section's run of keys must end within the key table, because lookup indexes it without a
    // further check.
    ok = nameFits(r) && first + count <= k;
  }
  for (uint32_t i = 0; ok && i < k; ++i) {
    const uint8_t* r =
        data + kxScrambledHeaderBytes + kxScrambledSectionBytes * s + kxScrambledKeyBytes * i;
    uint64_t off = valueAt + ce::get_le32(r + 24);
    // The offset is tested before size - off is formed, which would otherwise wrap. The NUL must
    // lie inside the block so that later strlen and atoi calls stop there.
    ok = nameFits(r) && off < size && std::memchr(data + off, 0, size - off) != nullptr;
  }
  if (!ok) {
    // The block belongs to this method from the call on, whether it is kept or freed, so callers
    // must not free it after a failure.
    kxMemFree(data);
    return false;
  }
  m_data = data;
  m_size = size;
  m_sections = s;
  m_keys = k;
  m_valueAt = static_cast<uint32_t>(valueAt);
  return true;
}

bool ScrambledConfig::Load(const uint8_t* bytes, uint32_t size) {
  // The old content is dropped first, so a failed load leaves the reader empty.
  unload();
  if (!bytes || size == 0) return false;
  auto* data = static_cast<uint8_t*>(kxMemAlloc(size, 0));
  if (!data) return false;
  // Works on a copy because adopt unscrambles in place and keeps the block.
  std::memcpy(data, bytes, size);
  return adopt(data, size);
}

bool ScrambledConfig::Open(const char* path) {
  unload();
  const kxFileHooks_t& h = hooks();
  kxFileHandle_t f = h.Open(path);
  if (f.kind == kxFileKindNone) return false;
  // Seeking to the end gives the size; the next seek must land back on 0 before the read.
  int32_t size = h.Seek(f.handle, f.kind, 0, 2);
  uint8_t* data = nullptr;
  bool ok = size > 0 && h.Seek(f.handle, f.kind, 0, 0) == 0;
  if (ok) {
    data = static_cast<uint8_t*>(kxMemAlloc(static_cast<uint32_t>(size), 0));
    // A short read counts as a failure.
    ok = data && h.Read(f.handle, f.kind, data, static_cast<uint32_t>(size)) == size;
  }
  h.Close(f.handle, f.kind);
  if (!ok) {
    kxMemFree(data);
    return false;
  }
  return adopt(data, static_cast<uint32_t>(size));
}

// Compares names exactly, case included. The result points into the loaded block and is valid only
// until the next load or unload.
const char* ScrambledConfig::lookup(const char* section, const char* key, bool fromLast) {
  if (!m_data || !section || !key) return nullptr;
  const bool resume = fromLast && m_lastSection >= 0;
  const uint8_t* secs = m_data + kxScrambledHeaderBytes;
  const uint8_t* keys = secs + kxScrambledSectionBytes * m_sections;
  for (uint32_t i = 0; i < m_sections; ++i) {
    const uint8_t* r = secs + kxScrambledSectionBytes * i;
    if (std::strcmp(reinterpret_cast<const char*>(r), section) != 0) continue;
    m_lastSection = static_cast<int32_t>(i);
    uint32_t count = ce::get_le32(r + 24), first = ce::get_le32(r + 28);
    // A resumed search starts at the last key found, not after it, so asking for the same key
    // again succeeds, while a key stored before it is missed.
    uint32_t start = resume && m_lastKey > 0 ? static_cast<uint32_t>(m_lastKey) : 0;
    for (uint32_t j = start; j < count; ++j) {
      const uint8_t* kr = keys + kxScrambledKeyBytes * (first + j);
      if (std::strcmp(reinterpret_cast<const char*>(kr), key) == 0) {
        // Plain look-ups move this position too, not just resumed ones.
        m_lastKey = static_cast<int32_t>(j);
        return reinterpret_cast<const char*>(m_data + m_valueAt + ce::get_le32(kr + 24));
      }
    }
    // Only the first section with this name is searched.
    return nullptr;
  }
  return nullptr;
}

int32_t ScrambledConfig::copyOut(const char* value, const char* def, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  const char* v = value ? value : (def ? def : "");
  size_t n = std::strlen(v);
  // Cuts the text to leave room for the terminator: "roads.dat" with size 6 gives "roads" and
  // returns 5.
  if (n + 1 > size) n = size - 1;
  std::memcpy(buffer, v, n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t ScrambledConfig::GetInt(const char* section, const char* key, int32_t def) {
  const char* v = lookup(section, key, false);
  // The default is for a missing key only; a value that does not begin with a number gives 0.
  return v ? std::atoi(v) : def;
}

int32_t ScrambledConfig::GetString(const char* section, const char* key, const char* def,
                                   char* buffer, uint32_t size) {
  return copyOut(lookup(section, key, false), def, buffer, size);
}

int32_t ScrambledConfig::GetStringFromLastKey(const char* section, const char* key, const char* def,
                                              char* buffer, uint32_t size) {
  return copyOut(lookup(section, key, true), def, buffer, size);
}

bool ScrambledConfig::ReadSection(const char*, kxStringPairList&) { return false; }

bool kxBuildScrambledConfig(const std::vector<kxConfigSection>& sections,
                            std::vector<uint8_t>& out) {
  uint64_t keyCount = 0;
  for (const auto& s : sections) {
    if (s.name.size() >= kxScrambledNameBytes) return false;
    for (const auto& kv : s.keys)
      if (kv.first.size() >= kxScrambledNameBytes) return false;
    keyCount += s.keys.size();
  }
  if (sections.size() > 0xFFFFFFu || keyCount > 0xFFFFFFu) return false;
  const uint64_t valueAt = kxScrambledHeaderBytes + kxScrambledSectionBytes * sections.size() +
                           kxScrambledKeyBytes * keyCount;
  std::vector<uint8_t> values;
  // The zero fill ends every name with a NUL and leaves the checksum field 0, as the sum below
  // needs.
  out.assign(static_cast<size_t>(valueAt), 0);
  ce::put_le32(out.data(), static_cast<uint32_t>(sections.size()));
  ce::put_le32(out.data() + 4, static_cast<uint32_t>(keyCount));
  uint32_t keyIndex = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    uint8_t* r = out.data() + kxScrambledHeaderBytes + kxScrambledSectionBytes * i;
    std::memcpy(r, sections[i].name.data(), sections[i].name.size());
    ce::put_le32(r + 24, static_cast<uint32_t>(sections[i].keys.size()));
    // All sections share one key table, so sections with 2 and 3 keys start at keys 0 and 2.
    ce::put_le32(r + 28, keyIndex);
    for (const auto& kv : sections[i].keys) {
      uint8_t* kr = out.data() + kxScrambledHeaderBytes +
                    kxScrambledSectionBytes * sections.size() + kxScrambledKeyBytes * keyIndex++;
      std::memcpy(kr, kv.first.data(), kv.first.size());
      if (values.size() > 0xFFFFFFF0u) return false;
      // Offsets count from the start of the value area: after "Alps" with its NUL the next value
      // is at 5.
      ce::put_le32(kr + 24, static_cast<uint32_t>(values.size()));
      values.insert(values.end(), kv.second.begin(), kv.second.end());
      values.push_back(0);
    }
  }
  out.insert(out.end(), values.begin(), values.end());
  // Open gets the file size as a signed 32-bit number, so larger output could not be read back.
  if (out.size() > 0x7FFFFFFFu) return false;
  // The checksum covers the plain bytes and must be stored before scrambling; the reader undoes
  // the two steps in reverse.
  ce::put_le32(out.data() + 8,
               ScrambledConfig::Checksum(out.data(), static_cast<uint32_t>(out.size())));
  ScrambledConfig::Scramble(out.data(), static_cast<uint32_t>(out.size()));
  return true;
}

bool kxWriteScrambledConfig(const char* devicePath, const std::vector<kxConfigSection>& sections) {
  std::vector<uint8_t> bytes;
  // Nothing is written unless the whole image could be built.
  if (!devicePath || !kxBuildScrambledConfig(sections, bytes)) return false;
  std::u16string wide = ce::from_ansi(devicePath);
  return ce::write_file_atomic(wide.c_str(), bytes.data(), bytes.size()) != 0;
}

// ---- ConfigFile ----

ConfigFile::~ConfigFile() {
  delete m_reader;
  m_name.ReleaseCrt();
}

bool ConfigFile::Open(const char* name) {
  // The name is stored before any check, so GetName and GetPath use it even when Open fails.
  m_name.AssignCStrCrt(name ? name : "");
  delete m_reader;
  // The early returns below leave no reader, and look-ups then answer with their defaults.
  m_reader = nullptr;
  m_scrambled = false;
  const char* n = m_name.c_str();
  kxCIniService* ini = kxCPlatformServices::Ini();
  if (!ini || !ini->IsValidPath(n)) return false;
  size_t len = std::strlen(n);
  if (len >= 4) {
    std::string dat(n, len - 4);
    // The last four characters are replaced as the extension: "map.ini" looks for "map.dat".
    dat += ".dat";
    const kxFileHooks_t& h = hooks();
    kxFileHandle_t f = h.Open(dat.c_str());
    // This open only tests that the file exists. Once it does, its result is final: if it fails to
    // load, the ini text is not tried.
    if (f.kind != kxFileKindNone) {
      h.Close(f.handle, f.kind);
      auto* r = new (std::nothrow) ScrambledConfig();
      if (!r) return false;
      m_reader = r;
      m_scrambled = true;
      return r->Open(dat.c_str());
    }
  }
  m_reader = ini->CreateReader();
  return m_reader && m_reader->Open(n);
}

int32_t ConfigFile::GetInt(const char* section, const char* key, int32_t def) {
  return m_reader ? m_reader->GetInt(section, key, def) : def;
}

int32_t ConfigFile::GetString(const char* section, const char* key, const char* def, char* buffer,
                              uint32_t size) {
  if (m_reader) return m_reader->GetString(section, key, def, buffer, size);
  // Without a reader the default is cut and terminated in the same way as a value.
  if (!buffer || !size) return 0;
  const char* v = def ? def : "";
  size_t n = std::strlen(v);
  if (n + 1 > size) n = size - 1;
  std::memcpy(buffer, v, n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t ConfigFile::GetStringFromLastKey(const char* section, const char* key, const char* def,
                                         char* buffer, uint32_t size) {
  if (m_reader) return m_reader->GetStringFromLastKey(section, key, def, buffer, size);
  return GetString(section, key, def, buffer, size);
}

bool ConfigFile::ReadSection(const char* section, kxStringPairList& list) {
  return m_reader && m_reader->ReadSection(section, list);
}

bool ConfigFile::HasValue(const char* section, const char* key) {
  // Room for one character and the NUL is enough to tell whether there is a value. An empty value
  // counts as none, just like a missing key.
  char buf[2];
  GetString(section, key, "", buf, sizeof(buf));
  return buf[0] != 0;
}

int32_t ConfigFile::GetPath(const char* section, const char* key, const char* def, char* buffer,
                            uint32_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  const char* n = m_name.c_str();
  size_t prefix = 0;
  // Ends one past the last separator, or stays 0 when the name has no folder.
  for (size_t i = 0; n[i]; ++i)
    if (n[i] == '|' || n[i] == '/' || n[i] == '\\') prefix = i + 1;
  // The value is read first: a missing key takes the caller's default,
  // a value from the file must stay inside the file's folder.
  static const char kMissing[] = "\x01";
  char value[kxMaxPath + 1];
  GetString(section, key, kMissing, value, sizeof(value));
  const char* v = value;
  // The marker given as default tells a missing key from an empty value. The caller's default is
  // not put through the containment check.
  if (std::strcmp(value, kMissing) == 0)
    v = def ? def : "";
  else if (!kxIsContainedName(value))
    return 0;
  // The folder is cut to fit before the value gets what room is left. "maps/" and "roads.dat" give
  // "maps/roads.dat" and 14.
  if (prefix > size - 1) prefix = size - 1;
  std::memcpy(buffer, n, prefix);
  buffer[prefix] = 0;
  if (prefix == size - 1) return static_cast<int32_t>(prefix);
  size_t room = size - 1 - prefix, vl = std::strlen(v);
  if (vl > room) vl = room;
  std::memcpy(buffer + prefix, v, vl);
  buffer[prefix + vl] = 0;
  return static_cast<int32_t>(prefix + vl);
}

// ---- tokenizer ----

bool kxCTokenizer::IsDelimiter(char c) const {
  // strchr also finds the set's own terminating NUL, so without this test the end of the text
  // would count as a delimiter.
  if (!c) return false;
  if (!delimiters) return c == '\t' || c == '\n' || c == '\r' || c == ' ';
  return std::strchr(delimiters, c) != nullptr;
}

char* kxCTokenizer::FindDelimiter(char* from) const {
  for (char* p = from; p && *p; ++p)
    if (IsDelimiter(*p)) return p;
  return nullptr;
}

void kxCTokenizer::SkipDelimiters() {
  while (cursor && *cursor && IsDelimiter(*cursor)) ++cursor;
}

// Leading delimiters are not skipped, so "a  b" gives "a", an empty token and "b". At the end of
// the text it keeps returning an empty token, not null, so callers have to test for that.
char* kxCTokenizer::NextToken() {
  char* start = cursor;
  if (!start) return nullptr;
  char* d = FindDelimiter(cursor);
  if (d) {
    saved = *d;
    savedAt = d;
    *d = 0;
    cursor = d + 1;
  } else {
    cursor += std::strlen(cursor);
    saved = 0;
    savedAt = nullptr;
  }
  return start;
}

char kxCTokenizer::RestoreDelimiter() {
  // Only the latest cut can be undone, since each NextToken overwrites the saved place. A second
  // call returns 0.
  if (!savedAt) return 0;
  *savedAt = saved;
  char c = saved;
  saved = 0;
  savedAt = nullptr;
  return c;
}

void kxCTokenizer::CopyToken(char* buffer, uint32_t size) {
  SkipDelimiters();
  uint32_t n = 0;
  while (cursor && *cursor && !IsDelimiter(*cursor)) {
    // Keeps one byte for the NUL. The cursor moves on even when the buffer is full, so a long
    // token is cut, never split over two calls.
    if (buffer && n + 1 < size) buffer[n++] = *cursor;
    ++cursor;
  }
  if (buffer && size) buffer[n] = 0;
}

void kxCTokenizer::CopyUntil(char* buffer, uint32_t max, char stop) {
  uint32_t n = 0;
  while (cursor && *cursor && *cursor != stop) {
    if (buffer && n < max) buffer[n++] = *cursor;
    ++cursor;
  }
  // If the text ended first, the cursor stays on its NUL.
  if (cursor && *cursor == stop) ++cursor;
}

// ---- file set and small services ----

kxConfigFileSet::~kxConfigFileSet() {
  for (int32_t i = 0; i < m_files.GetCount(); ++i)
    if (m_owned[i]) delete m_files[i];
  if (m_singleOwned) delete m_single;
}

bool kxConfigFileSet::Add(ConfigFile* file, bool owned) {
  if (!m_files.Add(file)) return false;
  if (!m_owned.Add(owned ? 1 : 0)) {
    // Takes the file out again so that both arrays keep the same length. After false the file
    // still belongs to the caller.
    m_files.RemoveAt(m_files.GetCount() - 1);
    return false;
  }
  return true;
}

void kxConfigFileSet::SetSingle(ConfigFile* file, bool owned) {
  // Setting the same file again must not delete it; only its ownership flag changes.
  if (m_singleOwned && m_single != file) delete m_single;
  m_single = file;
  m_singleOwned = owned ? 1 : 0;
}

bool kxJoinPath(char* out, uint32_t size, const char* folder, const char* name) {
  if (!out || !size) return false;
  out[0] = 0;
  size_t a = folder ? std::strlen(folder) : 0, b = name ? std::strlen(name) : 0;
  // The extra byte is the NUL: 5 and 9 characters need a size of 15. Nothing is cut to fit.
  if (a + b + 1 > size) return false;
  if (a) std::memcpy(out, folder, a);
  if (b) std::memcpy(out + a, name, b);
  out[a + b] = 0;
  return true;
}

uint8_t* kxStaticArena(uint32_t* size) {
  // Every call returns the same block, so one user's content lasts only until the next one writes
  // to it.
  alignas(16) static uint8_t arena[kxStaticArenaBytes];
  if (size) *size = kxStaticArenaBytes;
  return arena;
}
