// libFuzzer target: the configuration of a two-map set from bytes, mounted
// in a map image beside small layer files, and read by the map information
// reader in the order the map loading reads it: layer lists and their pack
// tables, map names, draw groups, bounds, search groups and feature types,
// map records with their styles and colour tables, marine symbol classes,
// city groups, layer control and inspection lists, 3D tables, field
// interpreters, search extras, the transform, scales and label levels.
// Input: a 32-bit little-endian length, the base map's ini, then the added
// map's ini.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/layercontrol.h"
#include "kx/view/view_transform.h"
#include "kxtest/enginestart.h"
#include "kxtest/mapfiles.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

// This device path must name the file that Mount writes under the host root, and both map entries
// use it as their image.
constexpr const char* kImage = "\\Maps\\Set.imi";
// The first seed names l0 to l5, so l6 and l7 are spare names that changed inputs can reach.
constexpr int kLayerFiles = 8;  // l0 .. l7

// The length prefix marks where the base ini ends, and the added ini takes the rest. The second
// seed's base text is 32 bytes long, so its input starts with 20 00 00 00.
std::vector<uint8_t> Input(const std::string& base, const std::string& more) {
  std::vector<uint8_t> input;
  ce::append_le32(input, static_cast<uint32_t>(base.size()));
  input.insert(input.end(), base.begin(), base.end());
  input.insert(input.end(), more.begin(), more.end());
  return input;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  // Some lists are shorter than the four layers on purpose of coverage: SIZEQUEUES has two values
  // and LAYERSVISIBILITY three. Layer 2 is in neither draw group.
  const std::string base = kxtest::BuildIni(
      {{"LAYERS",
        {{"NUMBER", "4"},
         {"0", "roads l0"},
         {"1", "towns l1"},
         {"2", "depth l2"},
         {"3", "pois l3"},
         {"ORDERDRAW", "3 2 1 0"},
         {"SIZEQUEUES", "5 6"},
         {"LAYERSVISIBILITY", "2 1 9"},
         {"DB_NAME", "places.db"}}},
       {"GROUPS",
        {{"NUMBER", "2"},
         {"0", "1 Streets 0 ( )"},
         {"1", "2 Places 1 ( ) 3 ( )"},
         {"CITY_GROUP", "1"},
         {"ABB_NUM", "2 1"},
         {"ABB_LIST", "AB CD"}}},
       {"SEM_TYPES", {{"SHARE_BASEMAP_SEM_TYPES", "1"}, {"NUMBER", "2"}}},
       {"COLORS4BITS", {{"ATTR2LINE", "1 7 BLUE MDEPTH_LINE"}, {"ATTR2PT", "40 DEPTH_SPT"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", "0 10 0 10"}}},
       {"TRANSFORMCOORD", {{"MINMAXNATIVEZOOM", "1000000 50"}, {"ZOOM_TBL", "3 100 200 300"}}},
       {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}, {"MAP_IMAGE_TYPE", "MARINE"}}},
       {"COPYRIGHT", {{"1", "base one"}}},
       {"LABELS", {{"LEVELS", "1 2 3 4 5"}}}});
  // The added map numbers its own layers from 0; after the base map's four layers they become
  // global layers 4 and 5, six in total.
  const std::string more = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "2"}, {"0", "house l4"}, {"1", "tower l5"}}},
       {"MAP_INFO", {{"MAP_IMAGE_TYPE", "3D_BUILDINGS"}, {"BND_BOX", "0 1 0 1"}}},
       {"GROUPS", {{"NUMBER", "1"}, {"0", "0 Empty"}}},
       {"SEM_TYPES", {{"NUMBER", "4"}}},
       {"3DBUILD_INFO", {{"1_MODEL_PACKAGE", "6"}, {"0_LOW_RES", "0 6 0 6 0 6"}}}});
  seeds.add(Input(base, more));
  // Layer counts of 65535 and -1 exercise the limits of the 16-bit layer numbering.
  seeds.add(Input("[LAYERS]\r\nNUMBER=65535\r\n0=a l0\r\n", "[LAYERS]\r\nNUMBER=-1\r\n"));
}

void Mount(const std::string& base, const std::string& more) {
  // The device root and the engine's files are set up once per process; the image below is rebuilt
  // for every input.
  static const std::string host = [] {
    const std::string root = trek_fuzz::DeviceRoot("Maps");
    kxtest::StartEngineFiles(4 << 20);
    return root;
  }();
  std::vector<kxtest::ImageMember> members;
  for (int i = 0; i < kLayerFiles; ++i) {
    members.push_back({"l" + std::to_string(i) + ".lay", kxtest::Bytes(16, 0x4C)});
    members.push_back({"l" + std::to_string(i) + ".clt", kxtest::Bytes(8, 0x43)});
  }
  // The member names must match those given to the map entries, or the reader would not find the
  // two configurations.
  members.push_back({"base.ini", kxtest::Bytes(base.begin(), base.end())});
  members.push_back({"more.ini", kxtest::Bytes(more.begin(), more.end())});
  const kxtest::Bytes image = kxtest::BuildMapImage(members);
  trek_fuzz::WriteInput(host + "/Maps/Set.imi", image.data(), image.size());
  // The image is mounted only after its bytes are written; the caller shuts the mount down once
  // reading is over.
  ImageMount::Mount(kImage);
}

void ReadSet(kxMapEntry_t* entries) {
  kxMapSetContext_t context;
  // Declared before the reader and the catalogue, the registry is destroyed after both, so the
  // unpack tables it owns outlive them.
  kxCUnpackTableRegistry unpack;
  context.unpackTables = &unpack;
  kxCMapInfoReader reader(entries, 2, &context);
  const uint16_t total = reader.LayerTotal();
  const uint16_t maps = reader.MapCount();
  // The arrays below are sized from the total, so an overflowed or zero count ends the run before
  // they are made.
  if (reader.Overflowed() || total == 0) return;
  kxCMapCatalog catalog;
  if (!reader.PrepareCatalog(catalog) || !catalog.SetGroupCount(total)) return;
  reader.ReadZoomTables();
  std::vector<uint16_t> drawOrder(total);
  std::vector<int16_t> sizeQueues(total);
  std::vector<uint8_t> marks(total);
  // Each layer has three file records, so six layers need 18.
  std::vector<kxCEngineFile> files(3 * size_t{total});
  // The forbidden types and the layer control must be in the context before ReadLayers and the
  // later readers run.
  kxForbiddenTypes forbidden(maps);
  kxCAreaLayerControl control;
  context.forbiddenTypes = &forbidden;
  context.layerControl = &control;
  if (!reader.ReadLayers(catalog, files.data(), drawOrder.data(), sizeQueues.data(), marks.data(),
                         &unpack))
    return;
  // The layer files would give the classes: points, lines and areas.
  for (uint16_t i = 0; i < total; ++i) catalog.Layers()[i].layerClass = 11 + i % 3;
  std::vector<kxMapLayerRange_t> ranges;
  reader.GetLayerRanges(ranges);
  reader.ReadMapNames(catalog);
  // Sorting works on the draw order that ReadLayers filled, so it has to come after it.
  reader.SortDrawGroups(catalog, drawOrder.data());
  // One box serves all four range queries; each call may overwrite the last result, as only the
  // reading matters here.
  double box[4];
  reader.GetBounds(box);
  reader.GetInfoBox(box);
  reader.GetInitialExtent(box);
  reader.GetNativeZoomRange(box);
  uint16_t groups = 0;
  // The groups are read before the city groups, field interpreters and search extras, which take
  // the same catalogue.
  if (!reader.ReadGroups(catalog, &groups) || !reader.ReadFeatureTypes()) return;
  if (!reader.ReadMapInfo(catalog)) return;
  kxExternalDbPlan_t plan;
  reader.CreateExternalDatabases(catalog, &plan);
  kxCMarineDecoderTable marine;
  // The target holds on to the decoder table by reference, so the table is declared first and
  // outlives it.
  kxCMarineClassTarget target(marine);
  reader.ReadSymbolClasses(&target, catalog);
  reader.ReadCityGroups(catalog);
  kxCLayerOrderTable inspection;
  reader.ReadDrawingTables(&control, &inspection, catalog, drawOrder.data());
  kxCMapScaleTableSet levels(total);
  reader.Read3DLevels(&levels);
  std::vector<kx3DPackages_t> pairs(total);
  reader.Read3DPackages(pairs.data());
  // The converters need one field count per group, taken from the catalogue after ReadGroups has
  // filled it.
  std::vector<uint16_t> fieldCounts;
  for (uint16_t g = 0; g < catalog.GroupCount(); ++g)
    fieldCounts.push_back(static_cast<uint16_t>(catalog.Groups()[g].fields.size()));
  kxCFieldConverterTable converters;
  // The abbreviations are passed as a plain pointer and stay owned by the catalogue, which is
  // declared earlier and so outlives the converters.
  converters.Create(fieldCounts, catalog.abbreviations.get());
  reader.ReadFieldInterpreters(&converters);
  reader.ReadSearchExtras(catalog);
  // The caller owns the transform that the reader makes; the unique_ptr frees it on return.
  std::unique_ptr<kxCViewTransform> view(reader.CreateTransform());
  double metres = 0, threshold = catalog.maxScale, tolerance = 0.1;
  reader.GetMetersPerDegree(&metres);
  reader.ReadCosLatCorrection(&threshold, &tolerance, catalog.maxScale);
  kxCMapScaleTables scales(total);
  reader.ReadLabelLevels(catalog, &scales);
  reader.ReadDetailStart(catalog);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trek_fuzz::TwoParts parts;
  if (!trek_fuzz::SplitTwoParts(data, size, 1u << 16, &parts)) return 0;
  Mount(std::string(reinterpret_cast<const char*>(parts.first), parts.firstSize),
        std::string(reinterpret_cast<const char*>(parts.second), parts.secondSize));
  // The entries live here rather than in ReadSet, so they outlast the reader that is given their
  // address. The base map comes first, which gives its layers the lower global numbers.
  kxMapEntry_t entries[2];
  entries[0].Set("base.ini", "", kImage);
  entries[1].Set("more.ini", "", kImage);
  ReadSet(entries);
  // ReadSet has returned by now, so its reader and file records are destroyed before the image is
  // unmounted.
  ImageMount::Shutdown();
  // Clearing the shared path table keeps one input's paths from carrying over into the next run.
  kxCPathTable::Clear();
  return 0;
}
