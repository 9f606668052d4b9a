#include "media/urlcache.h"

#include <cstring>
#include <new>

#include "ce/process.h"
#include "media/sys.h"
#include "media/sysfile.h"

namespace {

WCHAR* Dup(const WCHAR* text) {
  size_t n = SysWcsLen(text);
  WCHAR* copy = new (std::nothrow) WCHAR[n + 1];
  if (copy) std::memcpy(copy, text, (n + 1) * sizeof(WCHAR));
  return copy;
}

void FreeEntry(CCacheMgr::Entry* entry) {
  if (!entry) return;
  delete[] entry->url;
  delete[] entry->file;
  delete entry;
}

// A character an extension may carry into a file name: none that names a
// folder, a device or a wildcard, no second dot and no blank.
bool ExtensionChar(WCHAR c) {
  if (c <= u' ' || c == 0x7F) return false;
  for (WCHAR bad : u"\\/:*?\"<>|.")
    if (bad && c == bad) return false;
  return true;
}

constexpr const WCHAR* kIndexName = u"urlcache.ini";
constexpr const WCHAR* kNoFile = u" ";

}  // namespace

// ---- CMMPIni -----------------------------------------------------------------

CMMPIni::~CMMPIni() { Close(); }

int32_t CMMPIni::Open(const WCHAR* path) {
  Close();
  if (!path) return 0;
  SysWcsNCopy(m_path, path, 255);
  m_path[255] = 0;
  m_store = SysProfileOpen(m_path);
  return m_store ? 1 : 0;
}

void CMMPIni::Close() {
  if (m_store) SysProfileClose(m_store);
  m_store = nullptr;
  m_path[0] = 0;
}

int32_t CMMPIni::ReadInt(const WCHAR* section, const WCHAR* key, int32_t* value, int32_t fallback) {
  if (!m_store || !section || !key || !value) return 0;
  int32_t v = 0;
  SysProfileItem item{section, key, &v, kSysProfileInteger, 4};
  *value = SysProfileRead(m_store, &item) ? v : fallback;
  return 1;
}

int32_t CMMPIni::WriteInt(const WCHAR* section, const WCHAR* key, int32_t value) {
  if (!m_store || !section || !key) return 0;
  SysProfileItem item{section, key, &value, kSysProfileInteger, 4};
  return SysProfileWrite(m_store, &item);
}

int32_t CMMPIni::ReadString(const WCHAR* section, const WCHAR* key, WCHAR* buffer, int32_t* count) {
  if (!m_store || !section || !key || !count || *count < 0) return 0;
  if (buffer) {
    SysProfileItem item{section, key, buffer, kSysProfileString, *count * 2};
    return SysProfileRead(m_store, &item);
  }
  WCHAR scratch[256];
  SysProfileItem item{section, key, scratch, kSysProfileString, sizeof(scratch)};
  if (!SysProfileRead(m_store, &item)) return 0;
  *count = item.size / 2 + 1;
  return 1;
}

int32_t CMMPIni::WriteString(const WCHAR* section, const WCHAR* key, const WCHAR* text) {
  if (!m_store || !section || !key || !text) return 0;
  SysProfileItem item{section, key, const_cast<WCHAR*>(text), kSysProfileString,
                      static_cast<int32_t>(SysWcsLen(text) * 2)};
  return SysProfileWrite(m_store, &item);
}

// ---- CCacheMgr ---------------------------------------------------------------

CCacheMgr::CCacheMgr(void* owner, int32_t maxEntries, int32_t maxBytes)
    : m_owner(owner), m_maxEntries(maxEntries), m_maxBytes(maxBytes < 0 ? 0 : maxBytes) {}

CCacheMgr::~CCacheMgr() { Release(); }

void CCacheMgr::FreeEntries() {
  if (!m_list) return;
  while (!m_list->IsEmpty()) FreeEntry(static_cast<Entry*>(m_list->RemoveHead()));
}

void CCacheMgr::Release() {
  FreeEntries();
  delete m_list;
  m_list = nullptr;
  delete[] m_folder;
  m_folder = nullptr;
}

int32_t CCacheMgr::Init() {
  FreeEntries();
  delete m_list;
  m_list = new (std::nothrow) CMPtrList;
  if (!m_list) return 4;
  if (!m_folder) {
    WCHAR program[260] = {};
    GetModuleFileNameW(nullptr, program, 260);
    WCHAR* slash = SysWcsRChr(program, u'\\');
    if (slash)
      slash[1] = 0;
    else
      program[0] = 0;
    m_folder = Dup(program);
    if (!m_folder) return 4;
  }
  LoadIndex();
  return 0;
}

const CCacheMgr::Entry* CCacheMgr::At(int32_t index) const {
  if (!m_list || index < 0) return nullptr;
  CMPtrList::Position pos = m_list->GetHeadPosition();
  for (int32_t i = 0; pos; ++i) {
    void* item = m_list->GetNext(pos);
    if (i == index) return static_cast<Entry*>(item);
  }
  return nullptr;
}

void CCacheMgr::IndexPath(WCHAR* out) const {
  const WCHAR* folder = m_folder ? m_folder : u"";
  size_t n = SysWcsLen(folder);
  SysSwprintf(out, 300, u"%s%s%s", folder, n && folder[n - 1] != u'\\' ? u"\\" : u"", kIndexName);
}

void CCacheMgr::LoadIndex() {
  WCHAR path[300];
  IndexPath(path);
  CMMPIni ini;
  if (!ini.Open(path)) return;
  int32_t count = 0;
  ini.ReadInt(u"CacheList", u"Count", &count, 0);
  if (count > m_maxEntries) count = m_maxEntries;
  for (int32_t i = 0; i < count; ++i) {
    WCHAR section[32];
    SysSwprintf(section, 32, u"%s%ld", u"URL", static_cast<LONG>(i));
    WCHAR url[256] = {};
    int32_t n = 256;
    if (!ini.ReadString(section, u"URL", url, &n) || url[0] == 0) continue;
    WCHAR file[256] = {};
    n = 256;
    // The player downloads into this path: one the cache does not own
    // (an index edited by hand) loads as no file and gets a fresh name.
    bool hasFile = ini.ReadString(section, u"TmpPath", file, &n) && file[0] != 0 &&
                   SysWcsCmp(file, kNoFile) != 0 && OwnsFile(file);
    Entry* entry = new (std::nothrow) Entry{Dup(url), hasFile ? Dup(file) : nullptr};
    if (!entry || !entry->url || (hasFile && !entry->file) || !m_list->AddTail(entry)) {
      FreeEntry(entry);
      break;
    }
  }
}

void CCacheMgr::SaveIndex() {
  WCHAR path[300];
  IndexPath(path);
  CMMPIni ini;
  if (!ini.Open(path)) return;
  int32_t written = 0;
  for (CMPtrList::Position pos = m_list->GetHeadPosition(); pos;) {
    Entry* entry = static_cast<Entry*>(m_list->GetNext(pos));
    WCHAR section[32];
    SysSwprintf(section, 32, u"%s%ld", u"URL", static_cast<LONG>(written));
    if (!ini.WriteString(section, u"URL", entry->url)) continue;
    ini.WriteString(section, u"TmpPath", entry->file ? entry->file : kNoFile);
    ++written;
  }
  ini.WriteInt(u"CacheList", u"Count", written);
}

// Only "tmpurlNNN" or "tmpurlNNN<ext>!" directly inside the cache folder:
// an index edited by hand must not make the cache delete other files.
bool CCacheMgr::OwnsFile(const WCHAR* path) const {
  if (!path || !m_folder) return false;
  size_t folderLength = SysWcsLen(m_folder);
  const WCHAR* name = path;
  if (folderLength) {
    if (SysWcsNICmp(path, m_folder, folderLength) != 0) return false;
    name = path + folderLength;
    if (m_folder[folderLength - 1] != u'\\') {
      if (*name != u'\\') return false;
      ++name;
    }
  }
  if (SysWcsNICmp(name, u"tmpurl", 6) != 0) return false;
  name += 6;
  for (int i = 0; i < 3; ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  name += 3;
  if (*name == 0) return true;
  if (*name != u'.') return false;
  size_t rest = SysWcsLen(name);
  if (rest < 2 || rest > 6 || name[rest - 1] != u'!') return false;
  for (size_t i = 1; i + 1 < rest; ++i)
    if (!ExtensionChar(name[i])) return false;
  return true;
}

void CCacheMgr::DeleteFileOf(const Entry* entry) {
  if (entry && OwnsFile(entry->file)) SysFileDelete(entry->file);
}

void CCacheMgr::TrimCount() {
  while (m_list->GetCount() > m_maxEntries) {
    Entry* entry = static_cast<Entry*>(m_list->RemoveHead());
    DeleteFileOf(entry);
    FreeEntry(entry);
  }
}

void CCacheMgr::TrimSize() {
  // Files the cache does not own are neither counted nor deleted.
  uint64_t total = 0;
  for (CMPtrList::Position pos = m_list->GetHeadPosition(); pos;) {
    Entry* entry = static_cast<Entry*>(m_list->GetNext(pos));
    if (OwnsFile(entry->file)) total += SysGetFileSizeByName(entry->file);
  }
  while (!m_list->IsEmpty() && total > static_cast<uint64_t>(m_maxBytes) &&
         m_list->GetCount() > 1) {
    Entry* entry = static_cast<Entry*>(m_list->RemoveHead());
    if (OwnsFile(entry->file)) {
      uint64_t size = SysGetFileSizeByName(entry->file);
      total = total > size ? total - size : 0;
      SysFileDelete(entry->file);
    }
    FreeEntry(entry);
  }
}

int32_t CCacheMgr::MakeTempName(const WCHAR* url, WCHAR** name) {
  // The extension: from the last '.' with no separator after it, kept when
  // shorter than 6 characters with its dot.
  const WCHAR* ext = SysWcsRChr(url, u'.');
  if (ext && (SysWcsChr(ext, u'/') || SysWcsChr(ext, u'\\') || SysWcsLen(ext) >= 6)) ext = nullptr;
  // An extension no file name can carry is left off.
  for (const WCHAR* c = ext ? ext + 1 : nullptr; c && *c; ++c)
    if (!ExtensionChar(*c)) {
      ext = nullptr;
      break;
    }
  size_t folderLength = SysWcsLen(m_folder);
  const WCHAR* separator = folderLength && m_folder[folderLength - 1] != u'\\' ? u"\\" : u"";
  for (LONG number = 1; number <= 1000; ++number) {
    WCHAR candidate[300];
    SysSwprintf(candidate, 280, u"%s%s%s%03ld", m_folder, separator, u"tmpurl", number);
    if (ext) {
      SysWcsCat(candidate, ext);
      SysWcsCat(candidate, u"!");
    }
    bool used = false;
    for (CMPtrList::Position pos = m_list->GetHeadPosition(); pos && !used;) {
      Entry* entry = static_cast<Entry*>(m_list->GetNext(pos));
      used = entry->file && SysWcsCmp(entry->file, candidate) == 0;
    }
    if (used || SysFileExists(candidate)) continue;
    *name = Dup(candidate);
    return *name ? 0 : kUrlCacheUnusable;
  }
  return kUrlCacheUnusable;
}

int32_t CCacheMgr::GetTempFile(const WCHAR* url, const WCHAR** file) {
  if (!url || !file) return 2;
  if (!m_list) return kUrlCacheUnusable;
  TrimSize();
  Entry* found = nullptr;
  for (CMPtrList::Position pos = m_list->GetHeadPosition(); pos && !found;) {
    Entry* entry = static_cast<Entry*>(m_list->GetNext(pos));
    if (SysWcsCmp(entry->url, url) == 0) found = entry;
  }
  if (found && found->file) {
    *file = found->file;
    return 0;
  }
  WCHAR* name = nullptr;
  if (MakeTempName(url, &name) != 0) return kUrlCacheUnusable;
  if (found) {
    found->file = name;
  } else {
    Entry* entry = new (std::nothrow) Entry{Dup(url), name};
    if (!entry || !entry->url || !m_list->AddTail(entry)) {
      FreeEntry(entry);
      return kUrlCacheUnusable;
    }
    found = entry;
    TrimCount();
  }
  SaveIndex();
  *file = found->file;
  return 0;
}

int32_t CCacheMgr::Lookup(const WCHAR* url, WCHAR** file) {
  if (!file) return 2;
  const WCHAR* path = nullptr;
  int32_t status = GetTempFile(url, &path);
  if (status != 0) return status;
  *file = Dup(path);
  return *file ? 0 : kUrlCacheUnusable;
}

int32_t CCacheMgr::RemoveUrl(const WCHAR* url) {
  if (!url) return 2;
  if (!m_list) return 0;
  for (CMPtrList::Position pos = m_list->GetHeadPosition(); pos;) {
    CMPtrList::Position here = pos;
    Entry* entry = static_cast<Entry*>(m_list->GetNext(pos));
    if (SysWcsCmp(entry->url, url) != 0) continue;
    m_list->RemoveAt(here);
    DeleteFileOf(entry);
    FreeEntry(entry);
    break;
  }
  SaveIndex();
  return 0;
}

int32_t CCacheMgr::SetFolder(const WCHAR* folder) {
  if (!folder) return 2;
  if (m_folder && SysWcsCmp(m_folder, folder) == 0) return 0;
  WCHAR* copy = Dup(folder);
  if (!copy) return 4;
  if (m_folder) {
    WCHAR path[300];
    IndexPath(path);
    SysFileDelete(path);
  }
  FreeEntries();
  delete[] m_folder;
  m_folder = copy;
  return Init();
}
