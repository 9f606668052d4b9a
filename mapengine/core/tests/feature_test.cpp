// Map object records and features over a layer table of two layers (points
// of interest and lines) whose headers come from the table's own fast-cache
// entries and whose blocks come from memory through the block-list index.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "blocks/blockfile.h"
#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/allocseam.h"
#include "kx/core/chartfacet.h"
#include "kx/core/extendedfacet.h"
#include "kx/core/facetmakers.h"
#include "kx/core/feature.h"
#include "kx/core/objrecord.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layertable.h"
#include "kx/layers/objcache.h"
#include "kx/platformsvc.h"
#include "test_map.h"

namespace {

using namespace coretest;

// Point of interest payload: category, subcategory, x, y, external reference.
Bytes Poi(uint8_t category, uint8_t sub, int32_t x, int32_t y, uint32_t ext) {
  // The payload is 14 bytes: two codes and three 32-bit values. PoiDecode relies on exactly this
  // order and size.
  Bytes p{category, sub};
  ce::append_le32(p, static_cast<uint32_t>(x));
  ce::append_le32(p, static_cast<uint32_t>(y));
  ce::append_le32(p, ext);
  return p;
}

// Line payload: class code, point count, two label bytes, points.
Bytes Line(uint8_t classCode, const std::vector<kxIntPoint_t>& pts) {
  Bytes p{classCode};
  // The count is 16 bits wide and the points start at offset 5, so n points make 5 + 8n bytes: 37
  // for the four-point street.
  ce::append_le16(p, static_cast<uint16_t>(pts.size()));
  p.push_back(0);
  p.push_back(0);
  for (const kxIntPoint_t& q : pts) {
    ce::append_le32(p, static_cast<uint32_t>(q.x));
    ce::append_le32(p, static_cast<uint32_t>(q.y));
  }
  return p;
}

// ---- test decoders of types 16 and 13 ----

struct PoiDecoder : kxCRecordDecoder {
  // These fields have no initial values of their own; they can be read once PoiDecode has run
  // without setting error.
  uint8_t category, subcategory;
  kxIntPoint_t point;
  int32_t ext;
};

// The payload starts 20 bytes into the record, so anything shorter than 34 bytes is refused before
// a field is read. On refusal the fields stay as they were, and error is what tells the caller.
void PoiDecode(kxCRecordDecoder* d) {
  auto* p = static_cast<PoiDecoder*>(d);
  if (d->length < 20 + 14) {
    d->error = 1;
    return;
  }
  const uint8_t* b = d->record + 20;
  p->category = b[0];
  p->subcategory = b[1];
  p->point = {static_cast<int32_t>(ce::get_le32(b + 2)), static_cast<int32_t>(ce::get_le32(b + 6))};
  p->ext = static_cast<int32_t>(ce::get_le32(b + 10));
}

// Allocate gets the size of the derived type because the chain functions cast the base pointer
// down to it. A null from Allocate skips Init, and both failures leave through Destroy with a null
// result.
kxCRecordDecoder* MakePoiDecoder() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(PoiDecoder));
  if (!d || !kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 16;
  d->extendedHeader = 0;
  // The chain takes untyped pointers, so the compiler cannot check the signature. A function
  // pushed here must take a kxCRecordDecoder pointer and return nothing.
  kxCRecordDecoder::Push(d, kxChainDecode, reinterpret_cast<void*>(&PoiDecode));
  return d;
}

// Turns the private fields into the common value structure through which the object record sees
// every type. The downcast holds because the reader is registered for type 16, the type
// MakePoiDecoder makes.
bool ReadPoi(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  const auto* p = static_cast<const PoiDecoder*>(d);
  out->category = p->category;
  out->subcategory = p->subcategory;
  out->point = p->point;
  out->externalRef = p->ext;
  return true;
}

// Builds on the engine's line data, which supplies the points, their count and the label; the
// class code is the one value added.
struct LineDecoder : kxCLineDecoderData {
  uint8_t classCode;
};

// Runs on reset and on destroy. Setting the pointer to null after the free matters because both
// can happen to the same decoder, and the second run must not free the block again.
void LineReset(kxCRecordDecoder* d) {
  auto* l = static_cast<LineDecoder*>(d);
  kxMemFree(l->points);
  l->points = nullptr;
  l->pointCount = 0;
}

// Overwrites the points pointer without freeing it, so LineReset must have run since the last
// decode; otherwise the earlier array would leak.
void LineDecode(kxCRecordDecoder* d) {
  auto* l = static_cast<LineDecoder*>(d);
  const uint8_t* b = d->record + 20;
  // The subtraction is unsigned and would wrap to a huge size for a record shorter than its
  // 20-byte header, so that case is set to 0.
  const uint32_t avail = d->length > 20 ? d->length - 20u : 0;
  // The count is read when its bytes are known to be there; a shorter payload gets n = 0 and is
  // refused below together with an empty line.
  const uint16_t n = avail >= 5 ? ce::get_le16(b + 1) : 0;
  if (avail < 5u + 8u * n || n == 0) {
    d->error = 1;
    return;
  }
  l->classCode = b[0];
  l->label[0] = b[3];
  l->label[1] = b[4];
  l->points = static_cast<kxIntPoint_t*>(kxMemAlloc(sizeof(kxIntPoint_t) * n, 1));
  l->pointCount = n;
  // Point i has x at offset 5 + 8i and y four bytes on: for i = 2 that is 21 and 25.
  for (uint16_t i = 0; i < n; ++i)
    l->points[i] = {static_cast<int32_t>(ce::get_le32(b + 5 + 8 * i)),
                    static_cast<int32_t>(ce::get_le32(b + 9 + 8 * i))};
}

kxCRecordDecoder* MakeLineDecoder() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(LineDecoder));
  if (!d || !kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 13;
  d->extendedHeader = 0;
  kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&LineReset));
  // Without this entry, destroying a decoder that still holds a line would leave its point array
  // behind.
  kxCRecordDecoder::Push(d, kxChainDestroy, reinterpret_cast<void*>(&LineReset));
  kxCRecordDecoder::Push(d, kxChainDecode, reinterpret_cast<void*>(&LineDecode));
  return d;
}

// Hands out the decoder's own array, not a copy, so the points are good until LineReset runs for
// the next record or on destruction.
bool ReadLine(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  const auto* l = static_cast<const LineDecoder*>(d);
  out->points = l->points;
  out->pointCount = l->pointCount;
  out->classCode = l->classCode;
  return true;
}

// Fixture with a two-layer map read through the test decoders above. Layer ids 3 and 4 are not the
// layer indexes 0 and 1: references take ids, while SelectLayer and GetLayer take indexes.
class MapObjects : public TwoLayerTest {
 protected:
  // Size of one stored unit in map coordinates. The tests add the origin (10, 50), so a stored x
  // of 1000 reads as 10.01.
  static constexpr double kScale = 1e-5;

  // Decoders create and fill the records, readers make their values visible to the object record,
  // so a type needs both.
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterDecoderType(16, &MakePoiDecoder);
    kxRegisterDecoderType(13, &MakeLineDecoder);
    kxRegisterDecodedReader(16, &ReadPoi);
    kxRegisterDecodedReader(13, &ReadLine);

    // Layer 0 (id 3): two points of interest; layer 1 (id 4): a street of
    // three equal pieces and a two-point line.
    headers = FastCacheEntry(3, 16, kScale);
    Bytes second = FastCacheEntry(4, 13, kScale);
    headers.insert(headers.end(), second.begin(), second.end());
    // Records are numbered from 1 in this order. Records 3 to 6 differ in their external reference
    // alone, for the place key test.
    AddBlock(0, {{{1000, 2000, 1000, 2000}, Poi(5, 3, 1000, 2000, 0xF8000000u)},
                 {{3000, 500, 3000, 500}, Poi(7, 1, 3000, 500, 42)},
                 {{1, 1, 1, 1}, Poi(1, 1, 1, 1, 0xF8000010u)},
                 {{1, 1, 1, 1}, Poi(1, 1, 1, 1, 0xF7000000u)},
                 {{1, 1, 1, 1}, Poi(1, 1, 1, 1, 0xF9000005u)},
                 {{1, 1, 1, 1}, Poi(1, 1, 1, 1, 0xFFFFFFFFu)}});
    AddBlock(1, {{{0, 0, 300, 0}, Line(2, {{0, 0}, {100, 0}, {200, 0}, {300, 0}})},
                 {{0, 0, 10, 20}, Line(200, {{0, 0}, {10, 20}})}});

    // The first argument is not the record type here: layer 0 holds type 16 records, as its cache
    // entry says.
    ASSERT_NO_FATAL_FAILURE(Build(11, 13));
  }
  // The map goes first, while the sources it reads from still exist, and the pointer is nulled so
  // the base class does not meet a destroyed table.
  void TearDown() override {
    kxCLayerTable::Destroy(map);
    map = nullptr;
    for (auto& s : sources) s.~kxCBlockListSource();
    // The sources were destroyed by hand just above. New ones are made in the same storage so that
    // the fixture's own destructor finds live objects.
    new (&sources[0]) kxCBlockListSource();
    new (&sources[1]) kxCBlockListSource();
    kxRegisterDecodedReader(16, nullptr);
    kxRegisterDecodedReader(13, nullptr);
    // Disarms an allocation failure that a test armed but did not use up, so it cannot strike in
    // the next test.
    kxCoreFailAllocation(0);
    TwoLayerTest::TearDown();
  }
  kxObjectRef Ref(int16_t layerId, uint32_t record) const { return {0, layerId, 1, record}; }
};

TEST_F(MapObjects, RecordDecodesLazilyAndDerivesPlaceKeys) {
  kxCObjectRecord rec(map, &catalog);
  double box[4];
  rec.GetBounds(box);
  // The empty box is inverted, its minimum 360 lying above its maximum -360.
  EXPECT_EQ(box[0], 360.0);  // nothing bound: the empty box
  EXPECT_EQ(box[2], -360.0);

  // Binding finds the layer and its record type but does not read the record; Decode does that and
  // moves the state on.
  rec.SetReference(Ref(3, 1), nullptr);
  EXPECT_EQ(rec.State(), kxObjIdentified);
  EXPECT_EQ(rec.LayerIndex(), 0);
  EXPECT_EQ(rec.RecordType(), 16);
  ASSERT_TRUE(rec.Decode());
  EXPECT_EQ(rec.State(), kxObjDecoded);
  EXPECT_EQ(rec.ShapeKind(), kxShapePoint);
  EXPECT_EQ(rec.Category(), 5);
  EXPECT_EQ(rec.Subcategory(), 3);
  // Top byte 0xF8: a row index; the key is the row plus one and not direct.
  EXPECT_EQ(rec.PlaceKey(), 1);
  EXPECT_EQ(rec.KeyIsDirect(), 0);
  // The reference is stored as 0xF8000000 and reported one higher, so its low part agrees with the
  // key 1.
  EXPECT_EQ(rec.ExternalRef(), static_cast<int32_t>(0xF8000001u));
  rec.GetBounds(box);
  EXPECT_NEAR(box[0], 10.0 + 1000 * kScale, 1e-9);
  EXPECT_NEAR(box[1], 50.0 + 2000 * kScale, 1e-9);

  // Same layer: the decoder object is kept and reset.
  kxCRecordDecoder* decoder = rec.Decoder();
  rec.SetReference(Ref(3, 2), nullptr);
  ASSERT_TRUE(rec.Decode());
  EXPECT_EQ(rec.Decoder(), decoder);
  // 42 has top byte 0, so it is a record key and is passed on unchanged.
  EXPECT_EQ(rec.PlaceKey(), 42);
  EXPECT_EQ(rec.KeyIsDirect(), 1);

  // Another layer of another record type: a new decoder.
  rec.SetReference(Ref(4, 2), nullptr);
  ASSERT_TRUE(rec.Decode());
  EXPECT_EQ(rec.RecordType(), 13);
  EXPECT_EQ(rec.ShapeKind(), kxShapeLine);
  EXPECT_EQ(rec.KindClass(), 200);  // class code beyond the descriptor's code pairs

  // Unknown map or layer: unbound.
  rec.SetReference({0, 99, 1, 1}, nullptr);
  EXPECT_EQ(rec.State(), kxObjNone);
  EXPECT_FALSE(rec.Decode());
  rec.SetReference({7, 3, 1, 1}, nullptr);
  EXPECT_EQ(rec.State(), kxObjNone);
  // A record that is not in its block: located never, decoded never.
  rec.SetReference(Ref(3, 9), nullptr);
  // The record number is not checked on binding. Record 9 of a block with six is noticed by
  // Decode, and the failure leaves the reference bound.
  EXPECT_EQ(rec.State(), kxObjIdentified);
  EXPECT_FALSE(rec.Decode());
  EXPECT_EQ(rec.State(), kxObjIdentified);
}

// Only the top byte 0xF8 names a row: record 3 holds 0xF8000010, row 16, so its key is 17. The
// neighbours 0xF7 and 0xF9 stay keys as they are, negative when read as signed. All bits set gives
// -1 and is not direct, meaning no reference.
TEST_F(MapObjects, PlaceKeysOfNeighbouringTopBytesAreDirect) {
  struct Row {
    uint32_t record;
    int32_t key, direct;
  } rows[] = {{1, 1, 0},
              {3, 17, 0},
              {4, static_cast<int32_t>(0xF7000000u), 1},
              {5, static_cast<int32_t>(0xF9000005u), 1},
              {6, -1, 0}};
  kxCObjectRecord rec(map, &catalog);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record);
    rec.SetReference(Ref(3, r.record), nullptr);
    ASSERT_TRUE(rec.Decode());
    EXPECT_EQ(rec.PlaceKey(), r.key);
    EXPECT_EQ(rec.KeyIsDirect(), r.direct);
  }
}

// The two numbers after the segment pointer choose the first and last vertex, and -1, -1 takes the
// whole line. The outputs are the point, the index of the piece it lies on and the ends of that
// piece.
TEST_F(MapObjects, PointAtFractionWalksTheLineByGroundLength) {
  kxCObjectRecord rec(map, &catalog);
  rec.SetReference(Ref(4, 1), nullptr);  // (0,0) (100,0) (200,0) (300,0)
  kxDblPoint_t p{}, s{}, e{};
  int32_t seg = -1;
  ASSERT_EQ(rec.PointAtFraction(&p, 0.5, &seg, -1, -1, &s, &e), 1);
  // Half of 300 units is 150, which falls on the piece from 100 to 200, index 1.
  EXPECT_NEAR(p.x, 10.0 + 150 * kScale, 1e-9);
  EXPECT_EQ(seg, 1);  // the middle piece
  EXPECT_NEAR(s.x, 10.0 + 100 * kScale, 1e-9);
  EXPECT_NEAR(e.x, 10.0 + 200 * kScale, 1e-9);
  // A fraction above 1 is held at the end of the line: x is 300, on the last piece.
  ASSERT_EQ(rec.PointAtFraction(&p, 1.5, &seg, -1, -1, &s, &e), 1);
  EXPECT_NEAR(p.x, 10.0 + 300 * kScale, 1e-9);
  EXPECT_EQ(seg, 2);
  // Fraction 0 of vertices 1 to 2 is vertex 1. The piece index still counts from the start of the
  // line, so it is 1 and not 0.
  ASSERT_EQ(rec.PointAtFraction(&p, 0.0, &seg, 1, 2, &s, &e), 1);
  EXPECT_EQ(seg, 1);
  EXPECT_NEAR(e.x, 10.0 + 200 * kScale, 1e-9);
  // A range of one vertex has no length but is accepted, and both ends of the piece are that
  // vertex.
  ASSERT_EQ(rec.PointAtFraction(&p, 0.7, &seg, 2, 2, &s, &e), 1);  // one vertex
  EXPECT_NEAR(e.x, s.x, 1e-12);
  // Refused with 0: a first vertex after the last, and then a last vertex of 4 on a line whose
  // vertices are 0 to 3.
  EXPECT_EQ(rec.PointAtFraction(&p, 0.5, &seg, 3, 2, nullptr, nullptr), 0);
  EXPECT_EQ(rec.PointAtFraction(&p, 0.5, &seg, 0, 4, nullptr, nullptr), 0);

  rec.SetReference(Ref(4, 2), nullptr);  // (0,0) (10,20): the midpoint
  // The ends of the piece are optional, and null leaves them out.
  ASSERT_EQ(rec.PointAtFraction(&p, 0.5, &seg, -1, -1, nullptr, nullptr), 1);
  EXPECT_NEAR(p.x, 10.0 + 5 * kScale, 1e-9);
  EXPECT_NEAR(p.y, 50.0 + 10 * kScale, 1e-9);
  EXPECT_EQ(seg, 0);
  rec.SetReference(Ref(3, 1), nullptr);  // a point
  EXPECT_EQ(rec.PointAtFraction(&p, 0.5, &seg, -1, -1, nullptr, nullptr), 0);
}

// Here the record follows the layer's cursor instead of a reference: choose the layer, select a
// rectangle on its cursor, then call Next until it fails.
TEST_F(MapObjects, CursorModeWalksALayerWithTheCursorsDecoder) {
  kxCObjectRecord rec(map, &catalog);
  ASSERT_TRUE(rec.SelectLayer(1));
  kxCLayerCursor* layer = map->GetLayer(1);
  // Wide enough to meet both lines, so the point counts 4 and 2 also prove the order of the walk.
  const kxIntRect_t all{-10, -10, 1000, 1000};
  ASSERT_TRUE(layer->SelectRect(all));
  std::vector<uint16_t> counts;
  while (rec.Next()) {
    // Next leaves the record already decoded, so Line can be read without a call to Decode.
    EXPECT_EQ(rec.State(), kxObjDecoded);
    counts.push_back(rec.Line().count);
  }
  EXPECT_EQ(counts, (std::vector<uint16_t>{4, 2}));
  // Running out of records also unbinds, so no values of the last line remain readable through the
  // record.
  EXPECT_EQ(rec.State(), kxObjNone);
  EXPECT_FALSE(rec.SelectLayer(5));
}

TEST_F(MapObjects, FeatureAnswersNameCategoryAndBoundsAndRebindingClearsFacets) {
  // Stands in for the installed classifier: it keeps the code it was asked about and answers with
  // a value that no layer class here has.
  struct Classifier : kxIFeatureClassifier {
    uint16_t lastCode = 0;
    uint16_t Classify(uint16_t, uint16_t code, uint8_t, int16_t, int16_t*) override {
      lastCode = code;
      return 0x4242;
    }
  } classifier;
  kxSetFeatureClassifier(&classifier);
  kxCFeature feature(map, &catalog);
  EXPECT_EQ(feature.GetNameFacet(), nullptr);  // unbound
  // The request made the facet object although it could not load it, so the slot is filled but not
  // loaded.
  ASSERT_NE(feature.Slot(kxCFeature::kName), nullptr);
  EXPECT_FALSE(feature.Slot(kxCFeature::kName)->IsLoaded());

  feature.SetObject(Ref(3, 1), nullptr);
  EXPECT_EQ(feature.State(), 1);
  kxCNameFacet* name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_nRecordType, 16);
  EXPECT_EQ(name->m_bIsPoi, 1);
  EXPECT_EQ(name->m_nLayerIndex, 0);
  EXPECT_EQ(name->Category(), 5);
  EXPECT_EQ(name->Subcategory(), 3);
  // Category and subcategory reach the classifier as one code, category in the high byte: 5 * 256
  // + 3 = 0x0503.
  EXPECT_EQ(classifier.lastCode, 0x0503);
  EXPECT_EQ(name->m_nFeatureType, 0x4242);
  // The object's external reference has top byte 0xF8, so its place key came from a row.
  EXPECT_EQ(name->KeyedByRow(), 1);
  double box[4];
  feature.GetRecordFacet()->Record()->GetBounds(box);
  EXPECT_NEAR(box[0], 10.01, 1e-9);

  // Rebinding clears every facet; the next request reflects the new object.
  feature.SetObject(Ref(4, 1), nullptr);
  EXPECT_FALSE(feature.Slot(kxCFeature::kName)->IsLoaded());
  name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_nRecordType, 13);
  // A line has no category, and 255 marks that.
  EXPECT_EQ(name->Category(), 255);
  EXPECT_EQ(name->KindClass(), 102);    // class code 2 through the layer's descriptor
  // The classifier is still installed at this point, so a result other than 0x4242 shows that it
  // does not decide the type of this line.
  EXPECT_EQ(name->m_nFeatureType, 13);  // the layer's class without the classifier

  // ClearAttributes keeps the binding: the name facet reloads from it.
  feature.ClearAttributes();
  name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_nRecordType, 13);

  feature.SetObject({0, 99, 1, 1}, nullptr);  // no such layer
  EXPECT_EQ(feature.State(), 0);
  EXPECT_EQ(feature.GetNameFacet(), nullptr);
  // The classifier lives on this test's stack, so the global pointer to it must be cleared before
  // the test returns.
  kxSetFeatureClassifier(nullptr);
}

TEST_F(MapObjects, MapAndLayerNumbersBeyondTheCatalogueAreNotRead) {
  // The layer table knows two layers of map 0; this catalogue knows no map
  // and only the first layer. Reading its tables at those numbers would run
  // past them.
  kxCMapCatalog small;
  // One layer makes index 0 the last valid one, while the map's layer with id 4 has index 1.
  ASSERT_TRUE(small.SetLayerCount(1));
  ASSERT_TRUE(small.SetGroupCount(1));
  small.Groups()[0].SetMembers({0, 1, 2}, {100, 101, 102});
  small.Groups()[0].pairs = {{0, 0}, {1, 0}, {2, 0}};
  kxCFeature feature(map, &small);
  feature.SetObject(Ref(4, 1), nullptr);  // layer 1, class code 2
  kxCNameFacet* name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_nFirstLayer, -1);
  // With no catalogue entry for the layer there is no descriptor to translate through, so class
  // code 2 comes out as it is and not as 102.
  EXPECT_EQ(name->m_nDescriptor, -1);
  EXPECT_EQ(name->KindClass(), 2);  // no descriptor: the class code itself

  ASSERT_TRUE(small.SetLayerCount(2));
  small.Layers()[1].group = 7;  // a group the catalogue does not have
  // Bound again although the object is the same: the name facet loaded before would otherwise keep
  // its values from the smaller catalogue.
  feature.SetObject(Ref(4, 1), nullptr);
  name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  // The group number is reported as the catalogue gives it, but it is not used as an index, since
  // the catalogue has a single group. The class code again stays 2.
  EXPECT_EQ(name->m_nDescriptor, 7);
  EXPECT_EQ(name->KindClass(), 2);
}

TEST_F(MapObjects, FeatureWithoutMemoryAnswersNull) {
  kxCFeature feature(map, &catalog);
  // Arms a failure of the next allocation. It acts once, which is why the same SetObject succeeds
  // when repeated.
  kxCoreFailAllocation(1);  // the record facet
  feature.SetObject(Ref(3, 1), nullptr);
  EXPECT_EQ(feature.State(), 0);
  EXPECT_EQ(feature.Slot(kxCFeature::kRecord), nullptr);
  feature.SetObject(Ref(3, 1), nullptr);
  ASSERT_EQ(feature.State(), 1);
  kxCoreFailAllocation(1);  // the name facet
  // A failed allocation is not remembered as an answer: the slot stays open and the next request
  // makes the facet.
  EXPECT_EQ(feature.GetNameFacet(), nullptr);
  EXPECT_NE(feature.GetNameFacet(), nullptr);  // tried again
}

// A facet of an installed maker: loads only for a bound feature, counts.
struct CountingFacet : kxCFacet {
  // Clears first, so a refused load leaves the facet unloaded. The count rises before the check
  // and so includes refused loads.
  int32_t Load() override {
    Clear();
    ++loads;
    // Bit 0 of the owner's state means bound. It is set in state 1, from SetObject, and in state
    // 3, from a place entry.
    if (!m_pOwnerState || (*m_pOwnerState & 1) == 0) return 0;
    m_bLoaded = 1;
    return 1;
  }
  int loads = 0;
  // Raised by PresetLink, to show that the place link facet was handed the entry.
  int presets = 0;
};
// Allocates through the core's allocator so that kxCoreFailAllocation can make it fail like the
// built-in facets.
kxCFacet* MakeCounting() { return kxCoreNew<CountingFacet>(); }

// Installs the counting maker for four slots during its lifetime. The destructor also runs when a
// fatal assertion leaves the test early, so the process-wide makers do not stay behind.
struct FacetMakers {
  FacetMakers() {
    for (auto s :
         {kxCFeature::kChart, kxCFeature::kPlaceLink, kxCFeature::kExtended, kxCFeature::kPlaceRef})
      kxCFeature::InstallFacetMaker(s, &MakeCounting);
  }
  ~FacetMakers() {
    for (auto s :
         {kxCFeature::kChart, kxCFeature::kPlaceLink, kxCFeature::kExtended, kxCFeature::kPlaceRef})
      kxCFeature::InstallFacetMaker(s, nullptr);
  }
};

TEST_F(MapObjects, AttributeFacetMakersFillTheChartAndExtendedSlots) {
  kxCChartProviderRegistry charts;
  kxInstallAttributeFacetMakers(&charts);
  EXPECT_EQ(kxAttributeFacetCharts(), &charts);
  {
    kxCFeature feature(map, &catalog);
    feature.SetObject(Ref(3, 1), nullptr);
    // The results of both loads are ignored, as the test asks which facet type fills a slot and
    // not whether a point of interest has such data.
    feature.LoadChartFacet();
    feature.LoadExtendedFacet();
    EXPECT_NE(dynamic_cast<kxCChartFacet*>(feature.Slot(kxCFeature::kChart)), nullptr);
    EXPECT_NE(dynamic_cast<kxCExtendedFacet*>(feature.Slot(kxCFeature::kExtended)), nullptr);
    EXPECT_EQ(feature.Slot(kxCFeature::kPlaceLink), nullptr) << "not ours to fill";
  }
  kxCFeature::InstallFacetMaker(kxCFeature::kChart, nullptr);
  kxCFeature::InstallFacetMaker(kxCFeature::kExtended, nullptr);
}

TEST_F(MapObjects, InstalledFacetsLoadOnDemandAndClearOnRebinding) {
  kxCFeature feature(map, &catalog);
  EXPECT_EQ(feature.GetChartFacet(), nullptr) << "no maker";
  EXPECT_EQ(feature.Slot(kxCFeature::kChart), nullptr);
  FacetMakers makers;
  EXPECT_EQ(kxCFeature::InstallFacetMaker(kxCFeature::kName, &MakeCounting), nullptr)
      << "the name and record facets are the feature's own";
  EXPECT_EQ(feature.GetExtendedFacet(), nullptr) << "unbound";
  ASSERT_NE(feature.Slot(kxCFeature::kExtended), nullptr) << "made and left cleared";

  feature.SetObject(Ref(3, 1), nullptr);
  struct Getter {
    const char* legend;
    // The enum keyword is needed because kxCFeature also has a method called Slot, which hides the
    // type name.
    enum kxCFeature::Slot slot;
    kxCFacet* (kxCFeature::*get)();
  } getters[] = {{"chart", kxCFeature::kChart, &kxCFeature::GetChartFacet},
                 {"place link", kxCFeature::kPlaceLink, &kxCFeature::GetPlaceLinkFacet},
                 {"extended", kxCFeature::kExtended, &kxCFeature::GetExtendedFacet},
                 {"place reference", kxCFeature::kPlaceRef, &kxCFeature::GetPlaceRefFacet}};
  for (const Getter& g : getters) {
    SCOPED_TRACE(g.legend);
    kxCFacet* f = (feature.*g.get)();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, feature.Slot(g.slot));
    // The count is taken after the first request and must not move on the second, so a loaded
    // facet is returned without another Load.
    const int loads = static_cast<CountingFacet*>(f)->loads;
    EXPECT_EQ((feature.*g.get)(), f);
    EXPECT_EQ(static_cast<CountingFacet*>(f)->loads, loads) << "cached while loaded";
  }
  feature.SetObject(Ref(4, 1), nullptr);
  for (const Getter& g : getters) EXPECT_FALSE(feature.Slot(g.slot)->IsLoaded()) << g.legend;
  // A fresh feature is needed because the first one already has its facet objects and would not
  // allocate. It is bound before the failure is armed, so the failure hits the facet and not the
  // record facet.
  kxCFeature other(map, &catalog);
  other.SetObject(Ref(3, 1), nullptr);
  kxCoreFailAllocation(1);
  EXPECT_EQ(other.GetPlaceRefFacet(), nullptr) << "no memory";
  EXPECT_EQ(other.Slot(kxCFeature::kPlaceRef), nullptr);
  EXPECT_NE(other.GetPlaceRefFacet(), nullptr) << "tried again";
}

// Accepts the entry when it carries an object. The null case lets a test make the link facet
// refuse and see that the whole binding is dropped.
bool PresetLink(kxCFacet* link, const kxPlaceEntryBinding_t& entry) {
  ++static_cast<CountingFacet*>(link)->presets;
  return entry.entry != nullptr;
}

TEST_F(MapObjects, PlaceEntryBindsAnOccurrenceAndPresetsTheNameFacet) {
  FacetMakers makers;
  kxCFeature feature(map, &catalog);
  const kxObjectRef occurrences[] = {Ref(3, 1), Ref(4, 1)};
  // Nothing here reads this value; its address serves as a non-null entry.
  int entryObject = 0;
  kxPlaceEntryBinding_t entry;
  entry.valid = true;
  entry.occurrences = occurrences;
  entry.occurrenceCount = 2;
  entry.keyedByRow = true;
  // Row and key differ, 17 against 99, so the place key shows which of them was used.
  entry.row = 17;
  entry.key = 99;
  entry.classCode = 1;
  entry.descriptor = &catalog.Groups()[0];
  entry.presetLink = &PresetLink;
  entry.entry = &entryObject;

  feature.SetFromPlaceEntry(entry, 1);
  // Bit 0 says bound, as for SetObject, and the second bit sets a binding from a place entry apart
  // from state 1.
  EXPECT_EQ(feature.State(), 3);
  kxCNameFacet* name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_nRecordType, 13) << "the second occurrence's object";
  EXPECT_EQ(name->PlaceKey(), 17) << "the row, as the table addresses by row";
  EXPECT_EQ(name->KeyedByRow(), 1);
  EXPECT_EQ(name->KindClass(), 101) << "class code 1 through the descriptor";
  EXPECT_EQ(static_cast<CountingFacet*>(feature.Slot(kxCFeature::kPlaceLink))->presets, 1);

  // Addressing by key now selects 99, and occurrence 0 is the point of interest, whose decoded
  // categories 5 and 3 must give way to the preset 4 and 2.
  entry.keyedByRow = false;
  entry.hasCategories = true;
  entry.category = 4;
  entry.subcategory = 2;
  feature.SetFromPlaceEntry(entry, 0);
  name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->PlaceKey(), 99);
  EXPECT_EQ(name->Category(), 4) << "preset, not the decoded 5";
  EXPECT_EQ(name->Subcategory(), 2);

  // Each row breaks one condition and keeps the others good. Occurrence 2 is the first index past
  // the two entries.
  struct Refusal {
    const char* legend;
    bool valid;
    uint32_t occurrence;
    const void* entryObject;
  } refusals[] = {{"occurrence equal to the count", true, 2, &entryObject},
                  {"invalid entry", false, 0, &entryObject},
                  {"link facet refuses the preset", true, 0, nullptr}};
  for (const Refusal& r : refusals) {
    // Both fields are written on every round, so the invalid flag of one row does not carry over
    // to the next.
    entry.valid = r.valid;
    entry.entry = r.entryObject;
    feature.SetFromPlaceEntry(entry, r.occurrence);
    // The feature was bound before, so a refused entry must also drop the earlier object and not
    // leave it in place.
    EXPECT_EQ(feature.State(), 0) << r.legend;
    EXPECT_EQ(feature.IsValid(), 0) << r.legend;
  }
}

TEST_F(MapObjects, PlaceCollationComesFromTheFeaturesLayer) {
  // Static because the lookup lambda has no captures and must still record the layer. The same
  // variable lends its address as an answer that is compared but not read through.
  static int32_t s_layer = -2;
  static const kxCCollation* const kAnswer = reinterpret_cast<const kxCCollation*>(&s_layer);
  kxCFeature feature(map, &catalog);
  feature.SetObject(Ref(4, 1), nullptr);
  EXPECT_EQ(feature.GetPlaceCollation(), nullptr) << "no lookup installed";
  auto old = kxCFeature::InstallPlaceCollationLookup([](kxCFeature*, int32_t layer) {
    s_layer = layer;
    return kAnswer;
  });
  EXPECT_EQ(feature.GetPlaceCollation(), kAnswer);
  // The lookup gets the layer's index, 1, and not the id 4 used in the reference.
  EXPECT_EQ(s_layer, 1);
  feature.Reset();
  s_layer = -2;
  EXPECT_EQ(feature.GetPlaceCollation(), nullptr) << "unbound";
  // The marker is untouched, so an unbound feature answers null without calling the lookup.
  EXPECT_EQ(s_layer, -2);
  kxCFeature::InstallPlaceCollationLookup(old);
}

}  // namespace
