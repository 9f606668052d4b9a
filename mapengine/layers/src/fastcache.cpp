// Fast caches (see fastcache.h).
#include "kx/layers/fastcache.h"

#include <atomic>
#include <cstring>

#include "ce/bytes.h"

#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/platformsvc.h"

namespace {

// Hands out fixed-size records one after another from a file read whole into memory. Load settles
// whether one shared set of files or a set per map is used, Select puts one file behind the single
// global cursor, and the take functions return the next record and move on. Takes have to follow
// the order in the file, and selecting another file frees the buffer, so record pointers don't
// outlive it. The methods don't take the lock themselves; that is left to callers through Lock and
// Unlock.
const char* const kNames[3] = {"fast_lay.dta", "fast_db.dta", "fast_cache.dta"};
const uint32_t kRecordSizes[3] = {92, 164, 1};

// The engine-wide read cursor over the loaded file.
struct Cursor {
  uint8_t* buffer = nullptr;
  const uint8_t* at = nullptr;
  const uint8_t* end = nullptr;
  uint32_t recordSize = 0;
} g_cursor;

std::atomic<FastCaches*> g_current{nullptr};

}  // namespace

const uint8_t* kxFastCacheTake(uint32_t recordSize) {
  Cursor& c = g_cursor;
  // The size must match the loaded file's, so a reader of one record size can't use up records of
  // another.
  if (!c.at || c.recordSize == 0 || c.recordSize != recordSize || c.at >= c.end) return nullptr;
  if (static_cast<uint32_t>(c.end - c.at) < recordSize) return nullptr;
  const uint8_t* r = c.at;
  c.at += recordSize;
  return r;
}

FastCaches::FastCaches() {
  if (kxCSyncService* s = kxCPlatformServices::Sync()) m_lock = s->CreateLock();
}

FastCaches::~FastCaches() {
  FastCaches* self = this;
  // Clears the published pointer only if it is this object; another one published since then
  // stays.
  g_current.compare_exchange_strong(self, nullptr);
  Unload();
  delete m_lock;
}

void FastCaches::Lock() {
  if (m_lock) m_lock->Lock();
}

void FastCaches::Unlock() {
  if (m_lock) m_lock->Unlock();
}

bool FastCaches::Load(const std::string& folder, const std::vector<kxFastCachePaths>& perMap) {
  if (!m_lock) return false;
  const kxFileHooks_t& h = kxActiveFileHooks();
  m_entries.clear();
  m_shared = false;
  kxFastCachePaths shared;
  // A single file found in the folder switches the other kinds to the shared set too; their paths
  // stay empty if not found, and load nothing.
  for (int k = 0; k < 3; ++k) {
    const std::string path = folder + kNames[k];
    if (h.Exists && h.Exists(path.c_str())) {
      m_shared = true;
      shared.path[k] = path;
    }
  }
  if (m_shared)
    m_entries.push_back(shared);
  else
    m_entries = perMap;
  m_loaded = true;
  return true;
}

const kxFastCachePaths* FastCaches::Entry(uint16_t map) const {
  const size_t i = m_shared ? 0 : map;
  return i < m_entries.size() ? &m_entries[i] : nullptr;
}

void FastCaches::Select(uint16_t map, int32_t kind) {
  if (!m_loaded || kind < 0 || kind > 2) return;
  if (map == 0xFFFF) {
    Unload();
    return;
  }
  const kxFastCachePaths* e = Entry(map);
  if (!e) return;
  const std::string& path = e->path[kind];
  // Choosing the same file again keeps its read position, so takes go on where they stopped.
  if (m_current && path == m_selected) return;
  Unload();
  LoadFile(path, kRecordSizes[kind]);
  // Set even if loading failed, so a bad file isn't tried again until Unload or another path.
  m_selected = path;
  m_current = true;
}

FastCaches* FastCaches::Current() { return g_current.load(); }

void FastCaches::Publish() { g_current.store(this); }

void FastCaches::SetLayerMaps(std::vector<std::pair<int32_t, uint16_t>> layerMaps) {
  m_layerMaps = std::move(layerMaps);
}

void FastCaches::SelectDatabase(int32_t layerId) {
  if (!m_loaded) return;
  if (m_shared) {
    Select(0, kxFastDatabases);
    return;
  }
  for (const auto& [id, map] : m_layerMaps) {
    if (id != layerId) continue;
    Select(map, kxFastDatabases);
    return;
  }
  // No map has the layer: its readers count for themselves.
  Unload();
}

void FastCaches::LoadFile(const std::string& path, uint32_t recordSize) {
  g_cursor.recordSize = recordSize;
  const kxFileHooks_t& h = kxActiveFileHooks();
  if (path.empty() || !h.Exists || !h.Exists(path.c_str())) return;
  const kxFileHandle_t f = h.Open(path.c_str());
  if (f.kind == kxFileKindNone) return;
  const int32_t n = h.Seek(f.handle, f.kind, 0, 2);
  // With 92-byte records, 184 bytes pass as two records and 200 are refused, since 200 % 92 is 16.
  if (n < 0 || static_cast<uint32_t>(n) % recordSize != 0) {
    // A cut or padded file would shift every record after the cut.
    h.Close(f.handle, f.kind);
    g_cursor.recordSize = 0;
    return;
  }
  const uint32_t size = static_cast<uint32_t>(n);
  // Rounded to words with room to spare: 10 bytes get 12, and an empty file still gets 4.
  auto* buffer = static_cast<uint8_t*>(kxMemAlloc((size / 4 + 1) * 4, 0));
  if (buffer) {
    std::memset(buffer, 0, size);
    if (h.Seek(f.handle, f.kind, 0, 0) == 0 &&
        h.Read(f.handle, f.kind, buffer, size) == static_cast<int32_t>(size)) {
      g_cursor.buffer = buffer;
      g_cursor.at = buffer;
      g_cursor.end = buffer + size;
    } else {
      kxMemFree(buffer);
      g_cursor.recordSize = 0;
    }
  } else {
    g_cursor.recordSize = 0;
  }
  h.Close(f.handle, f.kind);
}

void FastCaches::Unload() {
  if (g_cursor.buffer) kxMemFree(g_cursor.buffer);
  g_cursor = Cursor{};
  m_current = false;
}

bool kxFastDbTakeWord(int32_t word, uint32_t* out) {
  if (word < 0 || word > 2 || !out) return false;
  // A successful call uses up a whole record, whichever word it reads.
  const uint8_t* r = kxFastCacheTake(kxFastDbRecordSize);
  if (!r) return false;
  *out = ce::get_le32(r + 4 * word);
  return true;
}

bool kxFastDbTakeList(uint32_t* count, kxFastDbEntry* entries, uint32_t capacity,
                      bool* hasEntries) {
  const uint8_t* r = kxFastCacheTake(kxFastDbRecordSize);
  if (!r || !count) return false;
  const uint32_t n = ce::get_le32(r);
  if (n > 255) return false;
  *count = n;
  const bool listed = r[12] == 255 && 6 * n + kxFastDbListOffset < kxFastDbRecordSize;
  if (hasEntries) *hasEntries = listed;
  if (!listed) return true;
  // Entries past capacity are dropped while count keeps the full number, so the caller can tell.
  for (uint32_t i = 0; i < n && i < capacity && entries; ++i) {
    const uint8_t* e = r + kxFastDbListOffset + 6 * i;
    entries[i] = {ce::get_le32(e), e[4], e[5]};
  }
  return true;
}

// Answers -1 when no record could be taken, which keeps that case apart from a stored zero (0) or
// nonzero (1).
int32_t kxFastArcTake() {
  const uint8_t* r = kxFastCacheTake(1);
  return r ? (*r ? 1 : 0) : -1;
}
