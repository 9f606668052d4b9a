// Multimedia data files (see multimedia.h). Reads go through a small
// bounds-checked view of the engine file: every field read first checks its
// range against the file size taken at open, so hostile offsets and counts
// end the load instead of reading elsewhere or allocating without bound.
#include "kx/layers/multimedia.h"

#include <atomic>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "kx/pool.h"

namespace {

std::atomic<uint8_t> g_language{40};

// The view owns the open state of the file: the constructor opens it and takes its size, the
// destructor closes it. If the open fails, m_size stays -1, which makes Read refuse everything.
class FileView {
 public:
  explicit FileView(kxCEngineFile* f) : m_f(f) {
    if (kxCEngineFile::Open(f)) m_size = kxCEngineFile::Seek(f, 2, 0);
  }
  ~FileView() {
    if (m_f->IsOpen()) kxCEngineFile::Close(m_f);
  }
  bool ok() const { return m_size >= 0; }
  int64_t size() const { return m_size; }
  bool Read(uint64_t at, void* out, uint32_t n) {
    // The order matters: once at is known to be within m_size, the subtraction cannot go negative.
    // In a file of 100 bytes, reading 4 at 96 passes and at 97 fails. The INT32_MAX limit is there
    // because ReadAt takes a signed 32-bit position.
    if (m_size < 0 || at > static_cast<uint64_t>(m_size) || n > m_size - static_cast<int64_t>(at) ||
        at > INT32_MAX)
      return false;
    if (n == 0) return true;
    return kxCEngineFile::ReadAt(m_f, 0, static_cast<int32_t>(at), n, out) ==
           static_cast<int32_t>(n);
  }
  bool U8(uint64_t at, uint8_t* v) { return Read(at, v, 1); }
  bool U16(uint64_t at, uint16_t* v) {
    uint8_t b[2];
    if (!Read(at, b, 2)) return false;
    *v = ce::get_le16(b);
    return true;
  }
  bool U32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!Read(at, b, 4)) return false;
    *v = ce::get_le32(b);
    return true;
  }

 private:
  kxCEngineFile* m_f;
  int64_t m_size = -1;
};

// Four characters, cut at the first zero, trimmed of blanks at both ends.
std::string Code(const uint8_t raw[4]) {
  size_t n = 0;
  while (n < 4 && raw[n]) ++n;
  std::string s(reinterpret_cast<const char*>(raw), n);
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  // Reached for a code of blanks only or with a zero first byte; it keeps npos out of the
  // arithmetic below.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The one-byte length caps the buffer at 255 bytes, even though it is made before the range check.
bool ReadText(FileView& v, uint64_t at, uint8_t length, std::string* out) {
  out->assign(length, '\0');
  return v.Read(at, out->data(), length);
}

}  // namespace

void kxSetMultimediaLanguage(uint8_t language) { g_language.store(language); }
uint8_t kxGetMultimediaLanguage() { return g_language.load(); }

kxCMediaFile* kxCMediaFile::Create() {
  auto* r = static_cast<kxCMediaFile*>(kxPoolAlloc(sizeof(kxCMediaFile)));
  if (r) new (r) kxCMediaFile();
  return r;
}

void kxCMediaFile::Free(kxCMediaFile* r) {
  if (!r) return;
  if (r->file.IsOpen()) kxCEngineFile::Close(&r->file);
  kxPoolFree(r);
}

// Register fills r->file, and the view then opens it just for the version check and closes it on
// return. Readers open the file again through its id.
bool kxCMediaFile::Open(kxCMediaFile* r, const char* path) {
  if (!r || !path || !kxCEngineFile::Register(path, &r->file)) return false;
  FileView v(&r->file);
  uint32_t version = 0;
  if (!v.U32(0, &version) || (version != 1 && version != 512)) return false;
  r->version = static_cast<int32_t>(version);
  return true;
}

// The version stored by Open selects the reader class. The caller owns the result; a failed Load
// deletes the reader with whatever it had collected.
kxCMultimediaReader* kxCMediaFile::ReadItem(const kxCMediaFile* r, uint32_t group) {
  if (!r) return nullptr;
  kxCMultimediaReader* reader = nullptr;
  if (r->version == 1)
    reader = new (std::nothrow) kxCMultimediaReaderV1();
  else if (r->version == 512)
    reader = new (std::nothrow) kxCMultimediaReaderV512();
  if (reader && !reader->Load(r, group)) {
    delete reader;
    reader = nullptr;
  }
  return reader;
}

void kxMultimediaItemRelease(kxCMultimediaItem* item) {
  if (!item) return;
  item->code.ReleaseCrt();
  item->text.ReleaseCrt();
  if (item->file.IsOpen()) kxCEngineFile::Close(&item->file);
  delete item;
}

kxCMultimediaReader::~kxCMultimediaReader() {
  if (m_file.IsOpen()) kxCEngineFile::Close(&m_file);
}

// The item is built before the holder is touched, so a false result leaves the holder's earlier
// item in place. On success that item is released and the holder owns the new one.
bool kxCMultimediaReader::Fill(const Entry* e, uint8_t language,
                               kxMultimediaItemHolder* holder) const {
  if (!e || !holder) return false;
  auto* item = new (std::nothrow) kxCMultimediaItem();
  if (!item) return false;
  item->code.AssignCStrCrt(e->code.c_str());
  item->text.AssignCStrCrt(e->text.c_str());
  item->language = language;
  item->valueA = e->a;
  item->valueB = e->b;
  if (!kxCEngineFile::Duplicate(&m_file, &item->file)) item->file = kxCEngineFile{};
  kxMultimediaItemRelease(holder->item);
  holder->item = item;
  return true;
}

// ---- version 1 ----

bool kxCMultimediaReaderV1::Load(const kxCMediaFile* r, uint32_t group) {
  m_file = kxCEngineFile{};
  // Only the id is copied, so opening and closing this record leaves the one in r alone.
  m_file.id = r->file.id;
  FileView v(&m_file);
  if (!v.ok()) return false;
  const uint64_t g = kxMultimediaGroupOf(group);
  uint16_t n = 0;
  if (!v.U32(g + 4, &m_value) || !v.U16(g + 2, &n)) return false;
  // Entries follow the 8-byte group header without padding, each 13 bytes plus its text: one at
  // 100 with 5 text bytes puts the next at 118.
  uint64_t at = g + 8;
  for (uint16_t i = 0; i < n; ++i) {
    Entry e;
    uint8_t code[4], length = 0;
    if (!v.U32(at, &e.b) || !v.U32(at + 4, &e.a) || !v.Read(at + 8, code, 4) ||
        !v.U8(at + 12, &length) || !ReadText(v, at + 13, length, &e.text))
      return false;  // the entries read so far stay
    e.code = Code(code);
    at += 13 + length;
    m_entries.push_back(std::move(e));
  }
  return true;
}

const char* kxCMultimediaReaderV1::GetCode(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_entries[i].code.c_str() : nullptr;
}

const char* kxCMultimediaReaderV1::GetText(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_entries[i].text.c_str() : nullptr;
}

bool kxCMultimediaReaderV1::CreateItem(int32_t i, kxMultimediaItemHolder* holder) const {
  // Version 1 stores no language, so the item gets 255, the value version 512 treats as any
  // language.
  return i >= 0 && i < GetCount() && Fill(&m_entries[i], 255, holder);
}

// ---- version 512 ----

bool kxCMultimediaReaderV512::Load(const kxCMediaFile* r, uint32_t group) {
  m_file = kxCEngineFile{};
  m_file.id = r->file.id;
  FileView v(&m_file);
  if (!v.ok()) return false;
  const uint32_t k = kxMultimediaGroupOf(group);
  uint32_t table = 0, count = 0, listAt = 0;
  if (!v.U32(4, &table) || !v.U32(8, &count) || k >= count) return false;
  // Table slots take 8 bytes, so table 64 and k 3 give 88. The 64-bit sum lets large offsets reach
  // the range check without wrapping.
  const uint64_t slot = static_cast<uint64_t>(table) + 8ull * k;
  if (!v.U32(slot, &m_value) || !v.U32(slot + 4, &listAt)) return false;
  uint16_t m = 0;
  if (!v.U16(static_cast<uint64_t>(listAt) + 2, &m)) return false;
  for (uint16_t s = 0; s < m; ++s) {
    uint32_t setAt = 0;
    if (!v.U32(static_cast<uint64_t>(listAt) + 4 + 4ull * s, &setAt)) return false;
    LanguageSet set;
    uint8_t code[4];
    uint16_t entries = 0;
    if (!v.Read(static_cast<uint64_t>(setAt) + 2, code, 4) ||
        !v.U16(static_cast<uint64_t>(setAt) + 6, &entries) ||
        !v.U8(static_cast<uint64_t>(setAt) + 8, &set.defaultLanguage))
      return false;
    set.code = Code(code);
    // Entries start after the set's 9 header bytes, each 12 fixed bytes plus its text.
    uint64_t at = static_cast<uint64_t>(setAt) + 9;
    for (uint16_t i = 0; i < entries; ++i) {
      Entry e;
      uint8_t length = 0;
      if (!v.U32(at + 2, &e.a) || !v.U32(at + 6, &e.b) || !v.U8(at + 10, &e.language) ||
          !v.U8(at + 11, &length) || !ReadText(v, at + 12, length, &e.text))
        return false;
      // Fill takes the code from the entry alone, so each entry carries a copy of its set's code.
      e.code = set.code;
      at += 12 + length;
      set.entries.push_back(std::move(e));
    }
    m_sets.push_back(std::move(set));
  }
  // One entry per set: the engine's language, else the last "any language"
  // entry, else the last entry in the set's default language.
  const uint8_t lang = kxGetMultimediaLanguage();
  // The choice is made once, so a later kxSetMultimediaLanguage does not affect this reader. With
  // language 40 and default 1, entries in languages 1, 255, 40, 40 give index 2; without the two
  // 40s they give index 1.
  for (uint32_t s = 0; s < m_sets.size(); ++s) {
    const auto& entries = m_sets[s].entries;
    int64_t exact = -1, any = -1, byDefault = -1;
    for (uint32_t i = 0; i < entries.size(); ++i) {
      if (entries[i].language == lang && exact < 0) exact = i;
      if (entries[i].language == 255) any = i;
      if (entries[i].language == m_sets[s].defaultLanguage) byDefault = i;
    }
    const int64_t pick = exact >= 0 ? exact : any >= 0 ? any : byDefault;
    // A set with no match at all gets no entry here, so m_chosen can be shorter than m_sets.
    if (pick >= 0) m_chosen.push_back({s, static_cast<uint32_t>(pick)});
  }
  return true;
}

int32_t kxCMultimediaReaderV512::GetCount() const {
  // With m_all set every entry of every set is counted, otherwise one per chosen set. Locate
  // numbers entries the same way, so the two must change together.
  if (!m_all) return static_cast<int32_t>(m_chosen.size());
  int32_t n = 0;
  for (const auto& s : m_sets) n += static_cast<int32_t>(s.entries.size());
  return n;
}

bool kxCMultimediaReaderV512::Locate(int32_t i, const LanguageSet** set,
                                     const Entry** entry) const {
  if (i < 0) return false;
  if (!m_all) {
    if (static_cast<size_t>(i) >= m_chosen.size()) return false;
    *set = &m_sets[m_chosen[i].first];
    *entry = &(*set)->entries[m_chosen[i].second];
    return true;
  }
  // Indexes run on from set to set: with sets of 2 and 3 entries, index 3 becomes rest 1 in the
  // second.
  uint32_t rest = static_cast<uint32_t>(i);
  for (const auto& s : m_sets) {
    if (rest < s.entries.size()) {
      *set = &s;
      *entry = &s.entries[rest];
      return true;
    }
    rest -= static_cast<uint32_t>(s.entries.size());
  }
  return false;
}

const char* kxCMultimediaReaderV512::GetCode(int32_t i) const {
  const LanguageSet* s;
  const Entry* e;
  return Locate(i, &s, &e) ? s->code.c_str() : nullptr;
}

const char* kxCMultimediaReaderV512::GetText(int32_t i) const {
  const LanguageSet* s;
  const Entry* e;
  return Locate(i, &s, &e) ? e->text.c_str() : nullptr;
}

uint8_t kxCMultimediaReaderV512::GetLanguage(int32_t i) const {
  const LanguageSet* s;
  const Entry* e;
  return Locate(i, &s, &e) ? e->language : 255;
}

bool kxCMultimediaReaderV512::CreateItem(int32_t i, kxMultimediaItemHolder* holder) const {
  const LanguageSet* s;
  const Entry* e;
  return Locate(i, &s, &e) && Fill(e, e->language, holder);
}
