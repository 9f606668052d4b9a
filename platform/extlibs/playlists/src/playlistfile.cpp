// The playlist file reader: reads a whole M3U or PLS file (at most 1 MiB)
// and splits it into entry texts. Lines end in CR, LF or both.
#include "media/playlistfile.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "media/sysfile.h"

namespace {

constexpr int64_t kMaxFile = 1 << 20;

struct Reader {
  const SysEntry* entries;
  SysCompMgr* manager;
  SysPool pool;
  SysEntry table[5];
  std::vector<std::string>* lines;
  PlaylistEntry* head;
};

void FreeList(Reader* r) {
  while (r->head) {
    PlaylistEntry* next = r->head->next;
    std::free(r->head->text);
    std::free(r->head);
    r->head = next;
  }
}

int32_t Release(void* c) {
  if (!c) return 2;
  auto* r = static_cast<Reader*>(c);
  FreeList(r);
  delete r->lines;
  SysMemFree(r->pool, r);
  return 0;
}

int32_t ClassId(void* c, uint32_t* id) {
  if (!c || !id) return 2;
  *id = kClassPlaylistFile;
  return 0;
}

int32_t Version(void* c, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                int32_t capacity) {
  if (!c) return 2;
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) text[0] = 0;
  return 0;
}

bool IsPls(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    std::string lower = l;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.rfind("[playlist]", 0) == 0;
  }
  return false;
}

int32_t Open(void* c, const void* given) {
  const auto* record = static_cast<const PlaylistOpenRecord*>(given);
  if (!c || !record || !record->path) return 2;
  auto* r = static_cast<Reader*>(c);
  FreeList(r);
  r->lines->clear();
  SysFile* f = SysFileOpen(record->path, 1);
  if (!f) return 1;
  const int64_t size = SysFileGetSize(f);
  std::string bytes;
  if (size > 0 && size <= kMaxFile) {
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(SysFileRead(f, bytes.data(), static_cast<int32_t>(size))));
  }
  SysFileClose(f);
  // A UTF-8 byte-order mark before the first line is not part of it.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::string line;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const char ch = i < bytes.size() ? bytes[i] : '\n';
    if (ch == '\r' || ch == '\n') {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      size_t start = line.find_first_not_of(" \t");
      r->lines->push_back(start == std::string::npos ? std::string() : line.substr(start));
      line.clear();
    } else {
      line += ch;
    }
  }
  return 0;
}

int32_t ReadEntries(void* c, PlaylistEntry** head) {
  if (!c || !head) return 2;
  auto* r = static_cast<Reader*>(c);
  FreeList(r);
  std::vector<std::string> texts;
  if (IsPls(*r->lines)) {
    for (const std::string& l : *r->lines) {
      if (l.size() < 5 || (l[0] | 0x20) != 'f' || (l[1] | 0x20) != 'i' || (l[2] | 0x20) != 'l' ||
          (l[3] | 0x20) != 'e')
        continue;
      const size_t eq = l.find('=');
      if (eq == std::string::npos || eq + 1 >= l.size()) continue;
      texts.push_back(l.substr(eq + 1));
    }
  } else {
    for (const std::string& l : *r->lines)
      if (!l.empty() && l[0] != '#') texts.push_back(l);
  }
  PlaylistEntry** tail = &r->head;
  for (const std::string& t : texts) {
    auto* e = static_cast<PlaylistEntry*>(std::malloc(sizeof(PlaylistEntry)));
    char* copy = static_cast<char*>(std::malloc(t.size() + 1));
    if (!e || !copy) {
      std::free(e);
      std::free(copy);
      return 4;
    }
    std::memcpy(copy, t.c_str(), t.size() + 1);
    e->text = copy;
    e->next = nullptr;
    *tail = e;
    tail = &e->next;
  }
  *head = r->head;
  return 0;
}

// Callers reach each entry through these types: a definition of another
// type is undefined behaviour at the call.
static_assert(std::is_same_v<decltype(&Open), PlaylistOpenFn>);
static_assert(std::is_same_v<decltype(&Release), SysCompUninitFn>);
static_assert(std::is_same_v<decltype(&ClassId), SysCompGetClassIdFn>);
static_assert(std::is_same_v<decltype(&Version), SysCompGetVersionFn>);
static_assert(std::is_same_v<decltype(&ReadEntries), PlaylistReadEntriesFn>);

}  // namespace

int32_t PlaylistFileComponent::Create(SysCompMgr* manager, void** component) {
  if (!manager || !component) return 2;
  SysPool pool = SysCompMgrPool(manager);
  auto* r = static_cast<Reader*>(SysMemAlloc(pool, sizeof(Reader)));
  if (!r) return 4;
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->lines = new (std::nothrow) std::vector<std::string>();
  if (!r->lines) {
    SysMemFree(pool, r);
    return 4;
  }
  r->manager = manager;
  r->pool = pool;
  r->table[0] = reinterpret_cast<SysEntry>(&Open);
  r->table[1] = reinterpret_cast<SysEntry>(&Release);
  r->table[2] = reinterpret_cast<SysEntry>(&ClassId);
  r->table[3] = reinterpret_cast<SysEntry>(&Version);
  r->table[4] = reinterpret_cast<SysEntry>(&ReadEntries);
  r->entries = r->table;
  *component = r;
  return 0;
}
