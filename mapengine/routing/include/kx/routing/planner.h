// The route planner context built after every map load: the routing
// parameters of "routing.cfg", each map's routing record, the reference
// frame shared by the routed maps' road networks (maps of another frame are
// excluded), the super-arc record, the traffic database set and the
// segment detail store; published in one global while it exists. The
// set-up also reads the historic and live traffic configurations.
//
// The map loading calls kxCRoutePlanner::OnMapsLoaded as its post-load
// hook; a false answer leaves the maps loaded and routing unavailable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/routing/maprouting.h"
#include "kx/routing/routingcfg.h"
#include "kx/routing/traffic.h"

class ConfigFile;
class kxCMapInfoReader;
struct kxCLayerTable;
struct kxMapInfo_t;

// The route planner's latitude grid, derived from the reference frame.
struct kxLatitudeGrid {
  double step;
  double frame[4];
  bool built;
  static void Init(kxLatitudeGrid* grid);  // empty, step 1.0
  static void Build(kxLatitudeGrid* grid, const double frame[4]);
  static void Destroy(kxLatitudeGrid* grid);
};

// Where a layer's bounds (x min, x max, y min, y max) and its coordinate
// frame (x scale, y scale, x origin, y origin) come from.
class kxIRoutingLayers {
 public:
  virtual ~kxIRoutingLayers() = default;
  virtual bool GetLayer(uint16_t globalLayer, double bounds[4], double frame[4]) = 0;
};

// Over the layer table's layer headers.
class kxCLayerTableRouting : public kxIRoutingLayers {
 public:
  explicit kxCLayerTableRouting(kxCLayerTable* table) : m_table(table) {}
  bool GetLayer(uint16_t globalLayer, double bounds[4], double frame[4]) override;

 private:
  kxCLayerTable* m_table;
};

// The mounted map images as the traffic readers see them: each image's path
// and the global indexes of its maps; the traffic image (the one holding
// "tr_img.ini", empty when none) and the historic traffic images in
// registration order.
struct kxRoutingImage_t {
  std::string path;
  uint16_t firstMap = 0;
  uint16_t mapCount = 0;
};
struct kxRoutingImages_t {
  std::vector<kxRoutingImage_t> images;
  std::string trafficImage;
  std::vector<std::string> historicImages;
};

// The image whose file name (after the last backslash) equals the name
// without regard to ASCII case; null when none.
const kxRoutingImage_t* kxFindImageByName(const kxRoutingImages_t& images, const char* name);

// Historic traffic result of a map: the historic image's position and the
// two-character pattern code (all bits set until found).
struct kxHistTrafficResult_t {
  int16_t image = -1;
  uint8_t code[2] = {0xFF, 0xFF};
};

struct kxRoutingSummary_t {
  int32_t state = 0;  // 0 no routing, 1 routing, 2 routing with excluded maps
  uint16_t routedMaps = 0;
  uint16_t largestSetCount = 0;
  int32_t detail = 0;
  int32_t timeOfDay = 0;
};

class kxCRoutingContext {
 public:
  kxCRoutingContext();
  ~kxCRoutingContext();
  kxCRoutingContext(const kxCRoutingContext&) = delete;
  kxCRoutingContext& operator=(const kxCRoutingContext&) = delete;

  // Inline: segment hooks ask on every decoded record.
  static kxCRoutingContext* Current() { return s_current; }

  // At least one map routed and every DETAIL map with routing.cfg's set count.
  bool AllDetailMapsMatchSets() const;
  void SetReferenceFrame(const double frame[4]);
  // Created on first use; null without memory.
  kxCTrafficDbSet* GetTrafficDbSet();
  kxCSegmentDetailStore* GetSegmentDetails();

  uint32_t setupResult = 0;
  kxRoutingParams_t params;
  double frame[4] = {};
  bool hasFrame = false;
  kxSuperArcRecord superArc;
  kxLatitudeGrid grid;
  std::unique_ptr<kxMapRouting_t[]> records;
  uint16_t mapCount = 0;
  std::vector<uint16_t> excluded;
  std::unique_ptr<kxCTrafficDbSet> traffic;
  std::unique_ptr<kxCSegmentDetailStore> details;
  std::vector<kxHistTrafficResult_t> historic;
  std::vector<std::string> historicImages;  // by a result's image position
  uint16_t historicMaps = 0;                // maps that got a code
  uint32_t historicRecordBytes = 0;         // per segment
  kxRoutingSummary_t summary;

 private:
  static std::atomic<kxCRoutingContext*> s_current;
};

// One routing record per map (initialised), replacing the old ones.
bool kxCreateMapRoutingRecords(kxCRoutingContext* context, uint16_t mapCount);
// Frees the records and both traffic stores and clears the set-up result.
void kxReleaseRoutingRecords(kxCRoutingContext* context);
// The current context's record of the map is routed.
bool kxIsMapRouted(uint16_t map);
void kxRebuildRoutingSummary(kxCRoutingContext* context);
// The map's attribute layout in the current context; null when unknown.
const kxArcAttrLayout_t* kxMapAttrLayout(uint16_t map);

// An initialiser that other subsystems register to run after each
// successful set-up.
class kxCRoutingExtension {
 public:
  virtual ~kxCRoutingExtension() = default;
  virtual bool Initialise(const char* cfgFolder, const char* firstFolder, uint16_t setCount) = 0;
};
bool kxRegisterRoutingExtension(kxCRoutingExtension* extension);
void kxClearRoutingExtensions();

// The map's layers folder as an in-image path; false beyond the maps.
bool kxGetMapFolder(kxCMapInfoReader* reader, uint16_t map, std::string& out);

// ---- live traffic configuration ----
bool kxReadLocationDbName(ConfigFile* file, const char* name, kxLocationDb_t* out, bool newForm);
bool kxReadTrafficConfig(kxCTrafficDbSet* set, uint16_t map, const char* folder, const char* path);
bool kxReadTrafficImageConfigs(kxCRoutingContext* context, const kxRoutingImages_t& images,
                               int32_t* counter);
bool kxReadMapTrafficConfigs(kxCRoutingContext* context, kxCMapInfoReader* reader,
                             int32_t* counter);
bool kxReadTrafficConfigs(kxCRoutingContext* context, kxCMapInfoReader* reader,
                          const kxRoutingImages_t* images);

// ---- historic traffic ----
// The engine's hour groups (released with the historic traffic data).
const std::vector<std::vector<uint32_t>>& kxHourGroups();
class kxHistTrafficReader {
 public:
  kxHistTrafficReader(kxCMapInfoReader* reader, const kxRoutingImages_t* images);
  ~kxHistTrafficReader();
  kxHistTrafficReader(const kxHistTrafficReader&) = delete;
  kxHistTrafficReader& operator=(const kxHistTrafficReader&) = delete;
  bool LookUpMap(uint16_t map, kxHistTrafficResult_t* out);

 private:
  bool TryFile(ConfigFile* file, const char* section, const char* key, int16_t position,
               kxHistTrafficResult_t* out, bool* found);
  kxCMapInfoReader* m_reader;
  const kxRoutingImages_t* m_images;
  std::unique_ptr<ConfigFile> m_file;
  int16_t m_last = -1;
};
// Reads [HIST_TRAFF_COMPRESS_RULE] into the hour groups; true when valid.
bool kxReadHourGroups(ConfigFile* file);
bool kxSetUpHistoricTraffic(kxCRoutingContext* context, kxCMapInfoReader* reader,
                            const kxRoutingImages_t* images);
void kxReleaseHistoricTraffic();

// The post-load hook object: owns the current context.
class kxCRoutePlanner {
 public:
  kxCRoutePlanner() = default;
  virtual ~kxCRoutePlanner();
  kxCRoutePlanner(const kxCRoutePlanner&) = delete;
  kxCRoutePlanner& operator=(const kxCRoutePlanner&) = delete;

  // Builds a new context over the loaded maps; true when routing is
  // possible. `infos` (one per map, may be null) receive the routing mark;
  // `images` (may be null) names the traffic images.
  virtual bool OnMapsLoaded(kxCMapInfoReader* reader, kxIRoutingLayers* layers, kxMapInfo_t** infos,
                            const kxRoutingImages_t* images = nullptr);
  bool OnMapsLoaded(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t** infos,
                    const kxRoutingImages_t* images = nullptr);
  kxCRoutingContext* Context() const { return m_context.get(); }

 private:
  std::unique_ptr<kxCRoutingContext> m_context;
};

constexpr uint8_t kxRoutedMapMark = 4;

// The engine's route planner (created on first use) as the map loading's
// post-load hook calls it after every load: its answer is the set-up's.
bool kxRoutingPostLoad(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t** infos,
                       const kxRoutingImages_t* images);
bool kxRoutingPostLoad(kxCMapInfoReader* reader, kxIRoutingLayers* layers, kxMapInfo_t** infos,
                       const kxRoutingImages_t* images);
// Destroys the planner with its context and the historic traffic data.
void kxRoutingShutDown();
