// Layer styles, label items and style properties over the view engine's
// drawing objects, reached through the layer access.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kx/mapview/draw_objects.h"
#include "kx/mapview/layer_access.h"

namespace {

struct FakeObject : kxIDrawObject {
  // The counter lets a test see when an owner deletes the object. Objects on the stack pass none,
  // and their end goes uncounted.
  explicit FakeObject(int* destroyed = nullptr) : destroyed(destroyed) {}
  ~FakeObject() override {
    if (destroyed != nullptr) ++*destroyed;
  }
  int* destroyed;
  kxCFeature feature{nullptr, nullptr};
  bool hasStyle = true, hasLabel = false, hasSegments = false;
  kxStyleRecord_t style;
  int32_t lastScale = -1;
  bool lastRecompute = false;
  kxCFeature* Feature() override { return &feature; }
  // The arguments are recorded before the style is looked at, so a test can see what was passed on
  // even when no style comes back.
  bool StyleRecord(int32_t scale, bool recompute, kxStyleRecord_t* out) override {
    lastScale = scale, lastRecompute = recompute;
    if (!hasStyle) return false;
    *out = style;
    return true;
  }
  bool HasLabelData() override { return hasLabel; }
  int32_t LabelKind() override { return 2; }
  // Adds the argument to 100 so that the answer shows which word was asked for: word 1 gives 101.
  uint32_t CountWord(int32_t which) override { return 100u + static_cast<uint32_t>(which); }
  uint32_t LabelFlags() override { return 0x30; }
  int32_t TextClassification() override { return 4; }
  uint8_t Placed() override { return 1; }
  // Leaves the record untouched when there are no segments. Otherwise it fills both byte lists
  // with three entries, in step with SegmentCount.
  bool SegmentRecord(kxSegmentRecord_t* out) override {
    if (!hasSegments) return false;
    out->values[4] = 5;
    out->value = 9;
    out->first = {1, 2, 3};
    out->second = {4, 5, 6};
    return true;
  }
  int32_t SegmentCount() override { return 3; }
  int32_t ClassifyText(const char*) override { return 1; }
  void LabelText(int16_t, uint16_t, const char*) override {}
};

struct FakeStyle : kxIDrawStyle {
  // Indexed by property number from 1 to 7. Slot 0 exists only so that the number can be used
  // directly, and Value refuses it.
  const kxStylePart_t* values[8] = {};
  std::vector<FakeObject*> objects;
  size_t next = 0;
  const kxStylePart_t* begunWith = nullptr;
  const kxStylePart_t* Value(int32_t n) override { return n >= 1 && n <= 7 ? values[n] : nullptr; }
  uint16_t Id() override { return 0x2A; }
  // Reports two joined segments whose x is the part's count. With a count of 7 they run from (7,
  // 0) to (7, 1) with flag 0 and from (7, 1) to (7, 2) with flag 1, which shows which part was
  // walked.
  void WalkGeometry(const kxStylePart_t* part, SegmentCallback callback, void* ctx) override {
    const int32_t base = static_cast<int32_t>(part->count);
    callback(ctx, {base, 0}, {base, 1}, 0);
    callback(ctx, {base, 1}, {base, 2}, 1);
  }
  // Keeps the part it was started with and rewinds, so a second walk begins at the first object
  // again.
  bool BeginObjects(const kxStylePart_t* label) override {
    begunWith = label;
    next = 0;
    return true;
  }
  kxIDrawObject* NextObject() override { return next < objects.size() ? objects[next++] : nullptr; }
};

struct FakeSource : kxIDrawObjectSource {
  FakeStyle* style = nullptr;
  int destroyed = 0;
  bool make = true;
  kxObjectRef asked{};
  // Only layer 4 has a style, which lets a test tell a refused entry from an accepted one by its
  // layer alone.
  kxIDrawStyle* LayerStyle(const kxDrawLayerEntry_t& e) override {
    return e.layer == 4 ? style : nullptr;
  }
  // The caller receives a heap object and must delete it. The shared counter shows whether and
  // when that happens.
  kxIDrawObject* MakeDrawObject(const kxObjectRef& ref) override {
    asked = ref;
    return make ? new FakeObject(&destroyed) : nullptr;
  }
};

TEST(StyleProperties, OnlyPropertiesWithAValueAnswerAndGiveTheirDetail) {
  const int detail1 = 1, detail5 = 5;
  const kxStylePart_t p1{&detail1, 3}, p5{&detail5, 0};
  kxStyleRecord_t r;
  // The record counts from 0 and the properties from 1, so values[0] answers as property 1 and
  // values[4] as property 5.
  r.values[0] = &p1;
  r.values[4] = &p5;
  kxCStyleProperties props;
  props.Bind(r);
  ASSERT_NE(nullptr, props.GetProperty1());
  EXPECT_EQ(&detail1, props.GetProperty1()->Detail());
  EXPECT_EQ(3u, props.GetProperty1()->Count());
  // A slot left null gives no property at all, not a property with an empty detail.
  EXPECT_EQ(nullptr, props.GetProperty4());
  ASSERT_NE(nullptr, props.GetProperty5());
  EXPECT_EQ(&detail5, props.GetProperty5()->Detail());
  // Binding again forgets the old values.
  props.Bind(kxStyleRecord_t{});
  EXPECT_EQ(nullptr, props.GetProperty1());
}

TEST(LayerStyle, PropertiesFollowTheStyleAndTheLabelWalksItsObjects) {
  FakeStyle style;
  // The three parts use different counts, 7, 12 and 0x55, so a mix-up between them would show in
  // the results.
  const kxStylePart_t geometry{nullptr, 7}, reader{&style, 12}, label{nullptr, 0x55};
  style.values[1] = &geometry;
  style.values[2] = &reader;
  style.values[7] = &label;
  FakeObject a, b;
  style.objects = {&a, &b};
  FakeSource source;
  source.style = &style;
  kxCDrawLayerList list(nullptr);
  // The list has no drawing preparation here. The object source alone is enough to answer for
  // styles.
  list.SetObjectSource(&source);
  kxCLayerAccess access(&list, nullptr);
  // The two entries differ only in their layer, 4 and 5, and the source knows a style for layer 4
  // only.
  const kxDrawLayerEntry_t entry{4, 4}, other{4, 5};
  EXPECT_EQ(nullptr, access.GetLayerStyle(&other));
  EXPECT_EQ(nullptr, access.GetLayerStyle(nullptr));
  kxCLayerStyle* ls = access.GetLayerStyle(&entry);
  ASSERT_NE(nullptr, ls);
  EXPECT_EQ(0x2A, ls->GetStyleId());
  // Property 1 walks the geometry segment by segment.
  const kxCLayerStyle::Property* p1 = ls->GetProperty(1);
  ASSERT_NE(nullptr, p1);
  std::vector<int32_t> seen;
  // A lambda without captures converts to the plain callback type, so the result vector has to
  // travel through the context pointer.
  p1->ForEachSegment(
      [](void* ctx, const kxIntPoint_t& from, const kxIntPoint_t& to, int32_t flag) {
        auto* v = static_cast<std::vector<int32_t>*>(ctx);
        v->insert(v->end(), {from.x, from.y, to.y, flag});
      },
      &seen);
  // Four numbers per segment, x and y of the start, y of the end and the flag: 7, 0, 1, 0 and then
  // 7, 1, 2, 1.
  EXPECT_EQ((std::vector<int32_t>{7, 0, 1, 0, 7, 1, 2, 1}), seen);
  ASSERT_NE(nullptr, ls->GetProperty(2));
  EXPECT_EQ(&style, ls->GetProperty(2)->Detail());
  EXPECT_EQ(12u, ls->GetProperty(2)->Count());
  EXPECT_EQ(nullptr, ls->GetProperty(3));
  EXPECT_EQ(nullptr, ls->GetProperty(5));  // only 1 to 4 have getters
  // The style is asked again: a value gone since binding answers null.
  style.values[2] = nullptr;
  EXPECT_EQ(nullptr, ls->GetProperty(2));

  kxCLayerStyle::Label* l = ls->GetLabel();
  ASSERT_NE(nullptr, l);
  // The label's word is the count of part 7, with no conversion.
  EXPECT_EQ(0x55u, l->GetWord());
  ASSERT_TRUE(l->Begin());
  // The walk must start with the label part itself, because the style chooses the objects by it.
  EXPECT_EQ(&label, style.begunWith);
  kxCLabelItem* first = l->Next();
  ASSERT_NE(nullptr, first);
  // The first item is read before Next is called again, so the test does not depend on an item
  // staying valid while the walk goes on.
  EXPECT_EQ(&a, first->Object());
  EXPECT_EQ(&b, l->Next()->Object());
  EXPECT_EQ(nullptr, l->Next());
  style.values[7] = nullptr;
  // The label follows the same rule as the properties: it is looked up in the style on each
  // request, so it vanishes with its value.
  EXPECT_EQ(nullptr, ls->GetLabel());
}

TEST(LabelItem, PassesThroughToItsDrawObject) {
  FakeObject o;
  const int detail = 0;
  const kxStylePart_t part{&detail, 1};
  o.style.values[3] = &part;
  kxCLabelItem item;
  // The second argument says whether the item owns the object. It must be false here, because the
  // object lives on the stack and deleting it would be an error.
  EXPECT_EQ(0, item.Bind(&o, false));  // not a text object
  kxCStyleProperties* s = item.GetStyle(9, true);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(9, o.lastScale);
  EXPECT_TRUE(o.lastRecompute);
  EXPECT_EQ(nullptr, s->GetProperty1());
  // Slot 3 of the object's record comes back as property 4, so the item hands out the record
  // through the same numbering as the style properties.
  EXPECT_EQ(&detail, s->GetProperty4()->Detail());
  o.hasStyle = false;
  EXPECT_EQ(nullptr, item.GetStyle(9, false));

  // The object would answer 2, but the item asks only when there is label data and otherwise falls
  // back to 5.
  EXPECT_EQ(5, item.GetLabelKind());  // no label data
  o.hasLabel = true;
  EXPECT_EQ(2, item.GetLabelKind());
  EXPECT_EQ(7, item.GetStyleWord());  // the unbound feature has no style word
  EXPECT_EQ(101u, item.GetCountWord(1));
  EXPECT_EQ(0x30u, item.GetLabelFlags());
  EXPECT_EQ(4, item.GetTextClassification());
  ASSERT_NE(nullptr, item.GetObjectItem());
  EXPECT_EQ(&o.feature, item.GetObjectItem()->Feature());

  kxSegmentRecord_t seg;
  // -1 means that there is no segment record, which keeps it apart from a valid count of 0.
  EXPECT_EQ(-1, item.GetSegments(&seg));
  o.hasSegments = true;
  ASSERT_EQ(3, item.GetSegments(&seg));
  EXPECT_EQ(3, seg.Length());
  EXPECT_EQ(5, seg.values[4]);
  EXPECT_EQ((std::vector<uint8_t>{4, 5, 6}), seg.second);

  // An item that was not bound must answer with nulls and the same fallbacks, 5 and -1, without
  // touching an object.
  kxCLabelItem empty;
  EXPECT_EQ(nullptr, empty.GetObjectItem());
  EXPECT_EQ(nullptr, empty.GetStyle(0, false));
  EXPECT_EQ(5, empty.GetLabelKind());
  EXPECT_EQ(-1, empty.GetSegments(&seg));
}

TEST(LabelItem, CreatedItemsOwnTheirDrawObject) {
  FakeSource source;
  kxCDrawLayerList list(nullptr);
  list.SetObjectSource(&source);
  kxCLayerAccess access(&list, nullptr);
  // Four different numbers, so that a reference with swapped fields would be noticed when the
  // source reports what it was asked for.
  const kxObjectRef ref{2, 7, 11, 13};
  std::unique_ptr<kxCLabelItem> item(access.CreateLabelItem(ref));
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(7, source.asked.layerId);
  EXPECT_EQ(13u, source.asked.record);
  // Rebinding to another object destroys the owned one; so does the end.
  FakeObject borrowed;
  // Binding a borrowed object must first delete the owned one, or it would leak; the counter then
  // stands at 1.
  item->Bind(&borrowed, false);
  EXPECT_EQ(1, source.destroyed);
  // The borrowed object is let go without being deleted, and the item now owns a new one, which
  // its destructor must count as the second.
  item->Bind(new FakeObject(&source.destroyed), true);
  item.reset();
  EXPECT_EQ(2, source.destroyed);
  // No draw object, no item.
  source.make = false;
  EXPECT_EQ(nullptr, access.CreateLabelItem(ref));
  // With neither a list nor a source behind it, the access answers null to both requests.
  kxCLayerAccess none(nullptr, nullptr);
  EXPECT_EQ(nullptr, none.CreateLabelItem(ref));
  EXPECT_EQ(nullptr, none.GetLayerStyle(nullptr));
}

}  // namespace
