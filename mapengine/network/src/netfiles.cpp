/*
 * Binds road layers to their pairs of network files and traffic files, and manages the buffer for
 * decoding records. Bind and Build each size their table for the largest possible number of pairs,
 * fill it from the front and cut it to the pairs that opened; a layer then refers to its pair by
 * index. A pair counts only when both files succeed, and a half-opened one is closed again, so its
 * slot can serve the next layer.
 */
#include "kx/network/netfiles.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/fastcache.h"

namespace {

bool IsRoadLayer(const kxRoadLayerEntry& l) { return l.recordType == 17 || l.recordType == 18; }

// The name with its last three characters replaced; false when shorter.
bool WithExtension(const char* name, const char* ext, std::string* out) {
  const size_t n = std::strlen(name);
  // Only three characters are replaced and the dot before them stays: roads.abc with cct gives
  // roads.cct.
  if (n < 3) return false;
  *out = std::string(name, n - 3) + ext;
  return true;
}

// Registers the file and, when asked, opens it once as a test.
bool RegisterFile(const std::string& path, kxCEngineFile* file, bool testOpen) {
  if (!kxCEngineFile::Register(path.c_str(), file)) return false;
  if (!testOpen) return true;
  if (!kxCEngineFile::Open(file)) return false;
  kxCEngineFile::Close(file);
  return true;
}

}  // namespace

void kxCloseFilePair(kxFilePair* pair) {
  kxCEngineFile::Close(&pair->first);
  kxCEngineFile::Close(&pair->second);
  kxCEngineFile::Clear(&pair->first);
  kxCEngineFile::Clear(&pair->second);
}

// Decides whether the pair exists from one of three sources: the presence list, else the arc
// cache, else a trial opening of both files. The first two spare the trial. The cct file goes into
// second, the car file into first.
int32_t kxOpenNetworkPair(kxFilePair* pair, const char* name, kxPresenceList* presence) {
  kxCloseFilePair(pair);
  bool present = true;
  bool testOpen = true;
  if (presence && presence->bytes) {
    // One byte per road layer, taken whatever the outcome.
    present = presence->next < presence->count && presence->bytes[presence->next] != 0;
    // Advancing even for an absent pair keeps the list in step with the road layers. A position
    // past the end of the list counts as absent.
    ++presence->next;
    testOpen = false;
  } else if (const int32_t arc = kxFastArcTake(); arc >= 0) {
    // The arc cache knows which pairs exist: none is opened to test it.
    present = arc != 0;
    testOpen = false;
  }
  std::string cct, car;
  if (!present || !name || !WithExtension(name, "cct", &cct) ||
      !RegisterFile(cct, &pair->second, testOpen) || !WithExtension(name, "car", &car) ||
      !RegisterFile(car, &pair->first, testOpen)) {
    kxCloseFilePair(pair);
    return 0;
  }
  return 1;
}

void kxCNetworkFiles::Unbind(std::vector<kxRoadLayerEntry>* layers) {
  if (layers)
    for (kxRoadLayerEntry& l : *layers)
      if (IsRoadLayer(l)) l.networkFileIndex = -1;
  for (kxFilePair& p : m_entries) kxCloseFilePair(&p);
  m_entries.clear();
  m_bBound = false;
}

void kxCNetworkFiles::Bind(std::vector<kxRoadLayerEntry>* layers, bool open,
                           kxPresenceList* presence) {
  // Runs even when nothing is to be opened, so Bind with open false just releases the old pairs
  // and resets the layers' indexes.
  Unbind(layers);
  if (!open || !layers) return;
  const size_t roads = std::count_if(layers->begin(), layers->end(), IsRoadLayer);
  // All slots exist before the first file is registered, and the later cut only shrinks the
  // vector, so the registered file objects keep their addresses.
  m_entries.resize(roads);
  // The cache is consulted only without a presence list, since the list has priority in
  // kxOpenNetworkPair.
  FastCaches* fast = presence && presence->bytes ? nullptr : FastCaches::Current();
  if (fast && !fast->IsLoaded()) fast = nullptr;
  if (fast) fast->Lock();
  int32_t k = 0;
  for (kxRoadLayerEntry& l : *layers) {
    if (!IsRoadLayer(l)) continue;
    if (fast) fast->Select(l.map, kxFastArcs);
    if (!l.fileName) {
      // The presence list still advances for a layer without a name.
      if (presence && presence->bytes) ++presence->next;
      // The value is thrown away; taking it keeps the arc cache in step with the layers.
      if (fast) kxFastArcTake();
      continue;
    }
    // The index moves on only after success, so layers without a pair leave no gap in the table.
    if (kxOpenNetworkPair(&m_entries[static_cast<size_t>(k)], l.fileName, presence))
      l.networkFileIndex = k++;
  }
  if (fast) {
    fast->Unload();
    fast->Unlock();
  }
  m_entries.resize(static_cast<size_t>(k));
  m_bBound = true;
}

int32_t kxCTrafficFiles::Build(std::vector<kxRoadLayerEntry>* layers,
                               const std::vector<kxTrafficMapEntry>& maps, uint16_t routingSets) {
  Clear();
  const size_t withHistory =
      std::count_if(maps.begin(), maps.end(), [](const kxTrafficMapEntry& m) { return m.history; });
  // Upper limit for the table: 3 routing sets and 2 maps with history give 6 slots. The loop below
  // stops filling at this limit.
  const size_t n = static_cast<size_t>(routingSets) * withHistory;
  if (n == 0 || !layers) return 0;
  m_entries.resize(n);
  size_t k = 0;
  for (const kxTrafficMapEntry& map : maps) {
    if (map.kind != 1 || !map.history || !map.folder) continue;
    for (uint16_t index : map.layers) {
      if (k >= n) break;
      if (index >= layers->size() || !(*layers)[index].fileName) continue;
      kxRoadLayerEntry& layer = (*layers)[index];
      const char* base = layer.fileName;
      // Keeps what follows the last separator, so a layer file a/b|roads.abc is looked up as
      // roads.abc in the map's traffic folder.
      for (const char* c = layer.fileName; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == '|') base = c + 1;
      if (std::strlen(base) < 3) continue;
      char path[kxInImagePathSize];
      if (!ImagePath::Join(map.folder, base, path)) continue;
      std::string htc, htd;
      kxFilePair& pair = m_entries[k];
      if (!WithExtension(path, "htc", &htc) || !RegisterFile(htc, &pair.second, true) ||
          !WithExtension(path, "htd", &htd) || !RegisterFile(htd, &pair.first, true)) {
        kxCloseFilePair(&pair);
        continue;
      }
      // Set only once both files have opened; a layer that fails keeps the index it had.
      layer.trafficFileIndex = static_cast<int32_t>(k++);
      m_bPresent = true;
    }
  }
  m_entries.resize(k);
  return static_cast<int32_t>(k);
}

void kxCTrafficFiles::Clear() {
  for (kxFilePair& p : m_entries) kxCloseFilePair(&p);
  m_entries.clear();
  m_bPresent = false;
}

void kxSizeDecodeBuffer(kxDecodeBuffer* buffer, const std::vector<uint32_t>& recordSizes) {
  if (!buffer) return;
  const uint32_t need =
      recordSizes.empty() ? 0 : *std::max_element(recordSizes.begin(), recordSizes.end());
  // The buffer never shrinks here: one that is large enough is reused as it is.
  if (buffer->size >= need && (buffer->data || need == 0)) return;
  // The old block is freed before the new one is requested, so its contents are lost when the
  // buffer grows.
  kxReleaseDecodeBuffer(buffer);
  buffer->data = static_cast<uint8_t*>(kxMemAlloc(need, 0));
  // A failed allocation leaves size 0, so the next call with a need above 0 tries again.
  buffer->size = buffer->data ? need : 0;
}

void kxReleaseDecodeBuffer(kxDecodeBuffer* buffer) {
  if (!buffer) return;
  if (buffer->data) kxMemFree(buffer->data);
  buffer->data = nullptr;
  buffer->size = 0;
}
