// Saved-settings file and cache; see ovnsavedsettingsutility.h.
#include "ovnsavedsettingsutility.h"

#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "ce/debug.h"
#include "ce/files.h"
#include "ce/utf.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// __LINE__ expands at the place of use, so the log names the line that posted the message. A
// function in place of this macro would log its own line.
#define POST(message) ovnErrorLogPost("ovnsavedsettingsutility", __LINE__, (message))

namespace {

// Opens each record, with the four state bytes right behind it. Resync searches for the first two
// bytes only, so a change here has to be made there too.
const uint8_t kMarker[OVN_SS_MARKER_SIZE] = {0x09, 0x0F, 0x09, 0x0F};

// Cache item messages go to the debug port only.
void ItemDebug(int32_t line, const char* message) {
  if ((ovnDebugZoneMask & 0x400000u) == 0) return;
  NKDbgPrintfW(u"%S Ln:%d\r\n-->", "ovnsavedsettingscacheitem", line);
  NKDbgPrintfW(u"%S", message);
  NKDbgPrintfW(u"\r\n\n");
}

// Swaps the last three characters for the new ending and keeps the dot: "\S.DAT" becomes "\S.tmp".
// A path shorter than three characters leaves just the ending, so an empty path still gives "tmp";
// callers test m_Path itself, not the derived names.
std::u16string Derive(const std::u16string& path, const char16_t* ending) {
  std::u16string out = path.size() >= 3 ? path.substr(0, path.size() - 3) : std::u16string();
  return out + ending;
}

// Whole file, or false when it does not open.
bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = _wfopen(path.c_str(), u"rb");
  if (f == nullptr) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

}  // namespace

// Holds the lock for one scope. The lock is created by the first Load; until then the pointer is
// null and the guard does nothing.
class ovnCSavedSettingsUtility::Guard {
 public:
  explicit Guard(CRITICAL_SECTION* cs) : m_cs(cs) {
    if (m_cs != nullptr) ovnEnterCS(m_cs);
  }
  ~Guard() {
    if (m_cs != nullptr) ovnLeaveCS(m_cs);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};

// ---- cache item ---------------------------------------------------------------

ovnCSavedSettingsCacheItem::~ovnCSavedSettingsCacheItem() {
  delete m_pStored;
  delete m_pPending;
}

// State 1 has two meanings. In the file it marks a superseded record, which Load does not put in
// the cache; in a cached item it means that a new value waits in m_pPending.
ovnDataBlob* ovnCSavedSettingsCacheItem::Current() const {
  return (m_nState == 1 && m_pPending != nullptr) ? m_pPending : m_pStored;
}

// Has to run before OutputRecord, which writes only the stored value.
void ovnCSavedSettingsCacheItem::MergePending() {
  if (m_pPending == nullptr) return;
  if (m_pStored != nullptr) {
    *m_pStored = *m_pPending;
    delete m_pPending;
  } else {
    m_pStored = m_pPending;
  }
  m_pPending = nullptr;
  // Only the first merge since the last successful write notes the offset. If a record at 120 is
  // merged and the write fails, a second merge finds m_bOffsetValid at 0 and leaves 120 in place,
  // so the file's live record is still the one retired later.
  if (m_bOffsetValid != 0 && m_bRetireValid == 0) {
    // The record in the file still holds the older value: retire it at the
    // next successful write.
    m_bRetireValid = 1;
    m_nRetireOffset = m_nOffset;
  }
  // No record in the file holds the new value yet; WriteChanges sets the offset again once one
  // does.
  m_bOffsetValid = 0;
  m_nOffset = 0;
  m_nState = 0;
  m_bModified = 1;
}

// ---- utility -------------------------------------------------------------------

ovnCSavedSettingsUtility::ovnCSavedSettingsUtility(const WCHAR* path, bool readOnly)
    : m_bReadOnly(readOnly ? 1 : 0) {
  SetPaths(path);
}

// Changes that were not written by then are dropped with the cache.
ovnCSavedSettingsUtility::~ovnCSavedSettingsUtility() {
  CloseFile();
  ClearCache();
  if (m_pLock != nullptr) {
    ovnDeleteCS(m_pLock);
    delete m_pLock;
  }
}

void ovnCSavedSettingsUtility::SetPaths(const WCHAR* path) {
  m_Path = path != nullptr ? std::u16string(path) : std::u16string();
  m_BackupPath = Derive(m_Path, u"tmp");
  m_CompactPath = Derive(m_Path, u"new");
}

// Counters and dirty flag describe the items, so they are reset with them. Pending values are lost
// as well.
void ovnCSavedSettingsUtility::ClearCache() {
  while (m_pHead != nullptr) {
    ovnCSavedSettingsCacheItem* next = m_pHead->m_pNext;
    delete m_pHead;
    m_pHead = next;
  }
  m_nPendingCount = 0;
  m_nSupersededCount = 0;
  m_bDirty = 0;
}

bool ovnCSavedSettingsUtility::OpenFile(uint32_t mode) {
  if (m_pFile != nullptr) {
    POST("Repeated SS file open");
    CloseFile();
  }
  // Stays 0 when the open fails, so GetOpenMode reports a mode only for an open that worked.
  m_nOpenMode = 0;
  if (m_bReadOnly != 0 && mode != OVN_SS_OPEN_READ) {
    POST("Attempt to modify .DEF file");
    mode = OVN_SS_OPEN_READ;
  }
  const char16_t* how = nullptr;
  switch (mode) {
    case OVN_SS_OPEN_READ: how = u"rb"; break;
    case OVN_SS_OPEN_UPDATE: how = u"rb+"; break;
    case OVN_SS_OPEN_CREATE: how = u"wb"; break;
    default: POST("Unknown SS file open mode"); return false;
  }
  if (m_Path.empty()) return false;
  m_pFile = _wfopen(m_Path.c_str(), how);
  if (m_pFile == nullptr) return false;
  m_nOpenMode = mode;
  return true;
}

void ovnCSavedSettingsUtility::CloseFile() {
  if (m_pFile == nullptr) return;
  if (std::fflush(m_pFile) != 0) std::fflush(m_pFile);
  std::fclose(m_pFile);
  m_pFile = nullptr;
}

ovnCSavedSettingsCacheItem* ovnCSavedSettingsUtility::Find(uint32_t id) const {
  for (ovnCSavedSettingsCacheItem* it = m_pHead; it != nullptr; it = it->m_pNext) {
    const ovnDataBlob* current = it->Current();
    if (current == nullptr) return nullptr;
    if (current->m_ID == id) return it;
    // The list is sorted by ID, so a larger one ends the search: with 3, 7 and 9 in the cache, a
    // search for 5 stops at 7.
    if (current->m_ID > id) return nullptr;
  }
  return nullptr;
}

// Takes ownership of the item, which must already hold a value. It does not look for duplicates;
// Load rules them out with Find first.
void ovnCSavedSettingsUtility::Insert(ovnCSavedSettingsCacheItem* item) {
  const uint32_t id = item->Current()->m_ID;
  ovnCSavedSettingsCacheItem** link = &m_pHead;
  while (*link != nullptr) {
    const ovnDataBlob* current = (*link)->Current();
    if (current == nullptr || current->m_ID >= id) break;
    link = &(*link)->m_pNext;
  }
  item->m_pNext = *link;
  *link = item;
}

std::vector<uint32_t> ovnCSavedSettingsUtility::GetIDs() {
  Guard guard(m_pLock);
  std::vector<uint32_t> ids;
  for (ovnCSavedSettingsCacheItem* it = m_pHead; it != nullptr; it = it->m_pNext) {
    ids.push_back(it->Current() != nullptr ? it->Current()->m_ID : 0);
  }
  return ids;
}

// Reads one record from the current position: marker, state, value. The item may be one that an
// earlier, skipped record has already filled.
int32_t ovnCSavedSettingsUtility::ReadRecord(ovnCSavedSettingsCacheItem* item) {
  const int64_t position = ftello(m_pFile);
  item->m_bOffsetValid = 1;
  item->m_nOffset = static_cast<uint32_t>(position);
  for (uint8_t expected : kMarker) {
    const int c = std::fgetc(m_pFile);
    // The mismatching byte has been consumed, and Resync searches on from behind it.
    if (c == EOF || c != expected) {
      item->m_bOffsetValid = 0;
      item->m_nOffset = 0;
      return c == EOF ? OVN_SS_RC_EOF : OVN_SS_RC_DAMAGED;
    }
  }
  uint8_t state[4];
  // A record cut off here counts as the end of the file, not as damage, so Load still succeeds
  // with the records before it.
  if (std::fread(state, 1, 4, m_pFile) != 4) return OVN_SS_RC_EOF;
  item->m_nState = ce::get_le32(state);
  auto* value = new ovnDataBlob();
  const int32_t rc = value->ReadFromFile(m_pFile, false);
  if (rc != 0) {
    delete value;
    return rc;
  }
  // The old value is freed only after the new one has been read in full.
  delete item->m_pStored;
  item->m_pStored = value;
  item->m_bModified = 0;
  return 0;
}

bool ovnCSavedSettingsUtility::Resync() {
  for (;;) {
    int c = std::fgetc(m_pFile);
    if (c == EOF) return false;
    if (c != 0x09) continue;
    c = std::fgetc(m_pFile);
    if (c == EOF) return false;
    // Steps back over the two bytes found so that ReadRecord sees the whole marker; without this
    // it would report damage at the record just located.
    if (c == 0x0F) return fseeko(m_pFile, -2, SEEK_CUR) == 0;
  }
}

// Adds to whatever the cache holds and does not clear it: an ID already cached keeps its value and
// the file's record is ignored. SwitchFile, RestoreBackup and CompactStorage therefore clear the
// cache first.
int32_t ovnCSavedSettingsUtility::Load() {
  if (m_pLock == nullptr) {
    auto* cs = new (std::nothrow) CRITICAL_SECTION{};
    if (cs == nullptr) return -1;
    if (ovnInitCS(cs) != 0) {
      delete cs;
      return -1;
    }
    m_pLock = cs;
  }
  Guard guard(m_pLock);
  // Rewrites and backup copies killed half-way leave their temporary files
  // beside the files they were replacing.
  if (m_bReadOnly == 0)
    for (const std::u16string* owned : {&m_Path, &m_BackupPath, &m_CompactPath})
      if (!owned->empty()) ce::remove_stale_temporaries(owned->c_str());
  if (!OpenFile(OVN_SS_OPEN_READ)) {
    if (m_bReadOnly != 0) return -1;
    // A settings file that is not there yet is an empty cache; one that is
    // there but does not open is a failure.
    const DWORD attributes =
        m_Path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_Path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : -1;
  }
  int32_t result = 0;
  // One item is filled again and again until its record is kept. Insert then takes it over and a
  // fresh one replaces it; the item left at the end is deleted after the loop.
  auto* item = new ovnCSavedSettingsCacheItem();
  for (;;) {
    int32_t rc = ReadRecord(item);
    if (rc == OVN_SS_RC_EOF) break;
    if (rc == OVN_SS_RC_DAMAGED || rc == OVN_SS_RC_HEADER) {
      // A record with a short header or a foreign ID is skipped like damage.
      if (!Resync()) {
        result = OVN_SS_RC_DAMAGED;
        break;
      }
      // Only one retry for each damaged spot. If the record found by Resync cannot be read either,
      // the load ends with that code and keeps what was read before.
      rc = ReadRecord(item);
      if (rc == OVN_SS_RC_EOF) break;
      if (rc != 0) {
        result = rc;
        break;
      }
    } else if (rc != 0) {
      result = rc;
      break;
    }
    if (item->m_nState == 1) {
      // Counted so that CompactStorage knows there is something to remove.
      ++m_nSupersededCount;
      continue;
    }
    if (Find(item->m_pStored->m_ID) != nullptr) {
      // The first live record of a setting wins.
      continue;
    }
    Insert(item);
    item = new ovnCSavedSettingsCacheItem();
  }
  delete item;
  CloseFile();
  // Only a read without damage refreshes the backup; otherwise a damaged file would replace the
  // last good copy.
  if (result == 0 && m_bReadOnly == 0) Backup();
  return result;
}

// An unknown ID is not an error: the result is 0 and *value is null. The pointer must not be kept
// across later calls, since storing a new value, writing, compacting or reloading can free the
// blob.
int32_t ovnCSavedSettingsUtility::GetValue(uint32_t id, ovnDataBlob** value) {
  if (value == nullptr) return -1;
  Guard guard(m_pLock);
  ovnCSavedSettingsCacheItem* item = Find(id);
  *value = item != nullptr ? item->Current() : nullptr;
  return 0;
}

int32_t ovnCSavedSettingsUtility::StoreSetting(const ovnDataBlob* value) {
  if (value == nullptr) return -1;
  Guard guard(m_pLock);
  ovnCSavedSettingsCacheItem** link = &m_pHead;
  while (*link != nullptr) {
    const ovnDataBlob* current = (*link)->Current();
    if (current == nullptr || current->m_ID >= value->m_ID) break;
    link = &(*link)->m_pNext;
  }
  ovnCSavedSettingsCacheItem* item = *link;
  if (item != nullptr && item->Current() != nullptr && item->Current()->m_ID == value->m_ID) {
    // Compares with the pending value if there is one, so storing the same value twice before a
    // write counts once.
    if (item->Current()->SameValue(*value)) return 0;
  } else {
    item = new ovnCSavedSettingsCacheItem();
    // A new item gets the value as stored and as pending, because WriteChanges treats an item
    // without a stored value as a failure.
    item->m_pStored = value->Clone();
    item->m_bModified = 1;
    item->m_pNext = *link;
    *link = item;
  }
  // An unmodified item has a live record in the file, which this change will retire. A new item,
  // or one changed since the last write, is already marked modified and is not counted again.
  if (item->m_bModified == 0) ++m_nSupersededCount;
  delete item->m_pPending;
  item->m_pPending = value->Clone();
  item->m_nState = 1;
  item->m_bModified = 1;
  m_bDirty = 1;
  // Counts stores, not settings: two different values for one ID before a write add 2 here but at
  // most 1 to the superseded count.
  ++m_nPendingCount;
  return 0;
}

// Looks only at the ID, not at the value passed in. It also holds for a value that was merged but
// whose write failed, since the item stays modified.
bool ovnCSavedSettingsUtility::IsPending(const ovnDataBlob* value) {
  if (value == nullptr) return false;
  ovnCSavedSettingsCacheItem* item = Find(value->m_ID);
  return item != nullptr && item->m_bModified != 0;
}

// Unlike StoreSetting, this adds no item for an unknown ID and does not compare values, so an
// equal value also marks the item modified.
int32_t ovnCSavedSettingsUtility::ReplacePending(const ovnDataBlob* value) {
  if (value == nullptr) return -1;
  ovnCSavedSettingsCacheItem* item = Find(value->m_ID);
  if (item == nullptr) return -1;
  // The old pending blob is freed before the new one is cloned, so `value` must not be that same
  // blob.
  delete item->m_pPending;
  item->m_pPending = value->Clone();
  item->m_nState = 1;
  if (item->m_bModified == 0) ++m_nSupersededCount;
  item->m_bModified = 1;
  m_bDirty = 1;
  ++m_nPendingCount;
  return 0;
}

int32_t ovnCSavedSettingsUtility::OutputRecord(ovnCSavedSettingsCacheItem* item,
                                               std::vector<uint8_t>& out) {
  if (item->m_pStored == nullptr) {
    ItemDebug(__LINE__, "Writing null SS Item");
    return OVN_SS_RC_WRITE;
  }
  const size_t start = out.size();
  out.insert(out.end(), kMarker, kMarker + OVN_SS_MARKER_SIZE);
  // Low byte first, matching get_le32 in ReadRecord.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(item->m_nState >> (8 * i)));
  if (item->m_pStored->AppendTo(out) != 0) {
    // Removes the half-written record, so the next one starts where this one did and its offset is
    // right.
    out.resize(start);
    return OVN_SS_RC_WRITE;
  }
  return 0;
}

int32_t ovnCSavedSettingsUtility::WriteChanges() {
  if (m_bDirty == 0) return 0;
  Guard guard(m_pLock);
  if (m_bReadOnly != 0 || m_Path.empty()) {
    if (m_bReadOnly != 0) POST("Attempt to modify .DEF file");
    return -1;
  }
  // The new file is put together in memory from the old bytes, with records appended and old
  // states changed in place. Nothing on disk changes until the single replacement at the end.
  std::vector<uint8_t> content;
  const bool exists = ReadWholeFile(m_Path, content);
  m_nOpenMode = (exists && !content.empty()) ? OVN_SS_OPEN_UPDATE : OVN_SS_OPEN_CREATE;
  if (m_nOpenMode == OVN_SS_OPEN_CREATE) content.clear();

  struct Written {
    ovnCSavedSettingsCacheItem* item;
    uint32_t offset;
  };
  // Items and their new offsets are noted here and applied only after the file has been replaced,
  // so a failed write leaves the items modified.
  std::vector<Written> written;
  bool anyFailed = false;
  for (ovnCSavedSettingsCacheItem* it = m_pHead; it != nullptr; it = it->m_pNext) {
    if (it->m_bModified == 0) continue;
    if (it->m_pStored == nullptr) {
      ItemDebug(__LINE__, "Writing null SS Item");
      POST("SS Write Failure");
      anyFailed = true;
      continue;
    }
    if (it->m_nState == 1 && it->m_pPending == nullptr) {
      ItemDebug(__LINE__, "Writing null new Item");
      POST("SS Write Failure");
      anyFailed = true;
      continue;
    }
    if (it->m_nState == 1) it->MergePending();
    // Taken before the append, because it is the start of the new record.
    const uint32_t offset = static_cast<uint32_t>(content.size());
    if (OutputRecord(it, content) != 0) {
      ItemDebug(__LINE__, "Write failed");
      POST("SS Write Failure");
      anyFailed = true;
      continue;
    }
    // Retire the record that held the older value, when the file still has it.
    if (m_nOpenMode == OVN_SS_OPEN_UPDATE && it->m_bRetireValid != 0 &&
        static_cast<size_t>(it->m_nRetireOffset) + 8 <= offset &&
        std::memcmp(content.data() + it->m_nRetireOffset, kMarker, OVN_SS_MARKER_SIZE) == 0) {
      // Marker and state take 8 bytes, so the checks above make sure that both lie before the new
      // record and that a marker is really there. For a retired record at 120, bytes 124 to 127
      // become 1, 0, 0, 0.
      uint8_t* state = content.data() + it->m_nRetireOffset + 4;
      state[0] = 1;
      state[1] = state[2] = state[3] = 0;
    }
    written.push_back({it, offset});
  }
  if (written.empty()) return -1;
  if (!ce::write_file_atomic(m_Path.c_str(), content.data(), content.size())) {
    // Nothing reached the file: every change stays pending for the next try.
    POST("SS Write Failure");
    return -1;
  }
  for (const Written& w : written) {
    w.item->m_bModified = 0;
    w.item->m_bRetireValid = 0;
    w.item->m_bOffsetValid = 1;
    w.item->m_nOffset = w.offset;
  }
  m_nPendingCount = 0;
  // An item that could not be written stays modified and the cache dirty,
  // so the next trigger tries it again.
  m_bDirty = anyFailed ? 1 : 0;
  return Backup();
}

int32_t ovnCSavedSettingsUtility::CompactStorage() {
  Guard guard(m_pLock);
  if (m_bReadOnly != 0) {
    POST("Attempt to modify .DEF file");
    return -1;
  }
  // Counts the state 1 records found by Load and the live ones replaced since then.
  if (m_nSupersededCount == 0)
    return 0;  // nothing superseded: the file stays, so do pending changes

  std::vector<uint8_t> content;
  // Every cached setting goes into the new file, modified or not, so pending changes reach the
  // disk here as well.
  for (ovnCSavedSettingsCacheItem* it = m_pHead; it != nullptr; it = it->m_pNext) {
    if (it->m_nState == 1) it->MergePending();
    if (OutputRecord(it, content) != 0) return -1;
  }
  FILE* out = _wfopen(m_CompactPath.c_str(), u"wb+");
  if (out == nullptr) return -1;
  bool ok =
      content.empty() || std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // The call stands left of && so that flush and close run even after an earlier failure; the
  // other way round, a failed write would leave the file open.
  ok = std::fflush(out) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (!ok || !DeleteAndRenameFile(m_Path.c_str(), m_CompactPath.c_str())) {
    // The settings file is untouched; the merged values stay modified and
    // are written by the next WriteChanges.
    DeleteFileW(m_CompactPath.c_str());
    return -1;
  }
  CloseFile();
  // The cached offsets belong to the old layout and would make the next write retire the wrong
  // place.
  ClearCache();
  // Load takes the lock again while it is held here, which works because a CRITICAL_SECTION may be
  // entered repeatedly by its owner.
  return Load();
}

int32_t ovnCSavedSettingsUtility::SwitchFile(const WCHAR* path) {
  {
    Guard guard(m_pLock);
    // Changes still pending for the old file are dropped; call WriteChanges first to keep them.
    ClearCache();
    SetPaths(path);
  }
  return Load();
}

// Takes no lock itself; Load and WriteChanges call it with the lock held. FALSE lets the copy
// replace an existing backup.
int32_t ovnCSavedSettingsUtility::Backup() {
  if (m_Path.empty()) return -1;
  return CopyFileW(m_Path.c_str(), m_BackupPath.c_str(), FALSE) ? 0 : -1;
}

int32_t ovnCSavedSettingsUtility::RestoreBackup() {
  {
    Guard guard(m_pLock);
    // Cleared before the reload, since Load would otherwise keep the cached values over those of
    // the backup. Pending changes are lost.
    ClearCache();
    if (!m_Path.empty()) CopyFileW(m_BackupPath.c_str(), m_Path.c_str(), FALSE);
  }
  return Load();
}
