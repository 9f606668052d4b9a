// The companion files of the road layers: for each road layer (record type
// 17 or 18) a pair of road network files, "car" and "cct", named by the
// layer's file name with its three-letter extension replaced; for maps with
// historical traffic data a pair of traffic files, "htd" and "htc", named
// by the layer file's base name inside the map's folder. The service set
// binds them when it is made and unbinds them when it goes; the record
// decoders find the tables through the layers' file indexes.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/enginefile.h"

// Two engine files: "car" or "htd" first, "cct" or "htc" second.
struct kxFilePair {
  kxCEngineFile first;
  kxCEngineFile second;
};

// A layer as the binder sees it: its record type and file name (null when
// the layer has none), and the file indexes binding gives its cursor (-1
// none).
struct kxRoadLayerEntry {
  int32_t recordType = 0;
  const char* fileName = nullptr;
  uint16_t map = 0;  // whose arc cache answers for its pair
  int32_t networkFileIndex = -1;
  int32_t trafficFileIndex = -1;
};

// The fast cache's file presence list: one byte per road layer, consumed in
// order whether or not the layer binds.
struct kxPresenceList {
  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  uint32_t next = 0;
};

// 1 when both files register (and, without a presence list or a loaded
// arc cache, open once as a test): the name's last three characters become "cct" (second) and "car"
// (first). A presence byte of 0, a name shorter than three characters or a
// file that does not open leaves the pair closed and answers 0.
int32_t kxOpenNetworkPair(kxFilePair* pair, const char* layerFileName, kxPresenceList* presence);
void kxCloseFilePair(kxFilePair* pair);

class kxCNetworkFiles {
 public:
  kxCNetworkFiles() = default;
  ~kxCNetworkFiles() { Unbind(nullptr); }
  kxCNetworkFiles(const kxCNetworkFiles&) = delete;
  kxCNetworkFiles& operator=(const kxCNetworkFiles&) = delete;

  // Unbinds, then with `open` binds each road layer with a name whose pair
  // opens to the next file index (0, 1, ...). Without a presence list the
  // published fast caches' arc cache of each layer's map answers for the
  // pairs when it is loaded.
  void Bind(std::vector<kxRoadLayerEntry>* layers, bool open, kxPresenceList* presence);
  void Unbind(std::vector<kxRoadLayerEntry>* layers);
  const std::vector<kxFilePair>& Entries() const { return m_entries; }
  bool Bound() const { return m_bBound; }

 private:
  std::vector<kxFilePair> m_entries;
  bool m_bBound = false;
};

// A map as the traffic table sees it: kind, the folder its files lie in,
// whether it has historical traffic data, and its road layers (indexes into
// the layer list).
struct kxTrafficMapEntry {
  int32_t kind = 0;
  const char* folder = nullptr;
  bool history = false;
  std::vector<uint16_t> layers;
};

class kxCTrafficFiles {
 public:
  ~kxCTrafficFiles() { Clear(); }
  // Room for routingSets x (maps with history) pairs; each road layer of a
  // kind-1 map with history whose pair opens gets the next traffic file
  // index. Answers the number of pairs bound.
  int32_t Build(std::vector<kxRoadLayerEntry>* layers, const std::vector<kxTrafficMapEntry>& maps,
                uint16_t routingSets);
  void Clear();
  bool Present() const { return m_bPresent; }
  const std::vector<kxFilePair>& Entries() const { return m_entries; }

 private:
  std::vector<kxFilePair> m_entries;
  bool m_bPresent = false;
};

// The layer directory's shared decode buffer: at least the largest record
// size of its layers, from the engine heap (null with size 0 without room).
struct kxDecodeBuffer {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};
void kxSizeDecodeBuffer(kxDecodeBuffer* buffer, const std::vector<uint32_t>& recordSizes);
void kxReleaseDecodeBuffer(kxDecodeBuffer* buffer);
