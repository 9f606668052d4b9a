// The UI engine's runtime through the calls its classes make: collection
// from the rootset, fields and queued signals, resources by language,
// signals, timers on the virtual clock, strings, the constant text cache,
// LZW and the panic report.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "camassets/lzwpack.h"
#include "camui/xruntime.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/time.h"

namespace camui {
namespace {

std::map<std::string, int> g_done;  // name -> times finalised
std::vector<std::string> g_reinit;

// A test class: two references and a name; counts its Done calls.
struct Node : XObject {
  XObject* left;
  XObject* right;
  const char* name;
  int32_t signals;
  void Init(XObject* o, const void* arg) override {
    XObject::Init(o, arg);
    cls = &Class;
    name = static_cast<const char*>(arg);
  }
  void Done() override {
    if (!cls) return;
    ++g_done[name ? name : "?"];
    cls = &XObject::Class;
    XObject::Done();
  }
  void Mark() override {
    MarkObject(left);
    MarkObject(right);
    XObject::Mark();
  }
  void ReInit() override { g_reinit.push_back(name ? name : "?"); }
  void OnSignal(XObject*) { ++signals; }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Node, "Test::Node", XObject);

struct Leaf : Node {
  void Init(XObject* o, const void* arg) override {
    Node::Init(o, arg);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Leaf, "Test::Leaf", Node);

struct Other : XObject {
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Other, "Test::Other", XObject);

Node* make(const char* name) { return Create<Node>(name); }

class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_done.clear();
    g_reinit.clear();
  }
  // Every test leaves the engine empty: no roots, every object freed.
  void TearDown() override {
    for (XObject* r : roots_) RootsetRemove(r);
    ReclaimMemory();
    EXPECT_EQ(GetRuntimeCounts().objects, 0u);
    SetLanguage(0);
  }
  XObject* root(XObject* o) {
    roots_.push_back(o);
    return RootsetAdd(o);
  }
  std::vector<XObject*> roots_;
};

TEST_F(Runtime, CollectionKeepsWhatRootsFieldsAndQueuedSignalsReach) {
  Node* a = make("a");
  root(a);
  Node* b = make("b");
  a->left = b;  // through a field
  Node* c = make("c");
  b->right = c;  // two fields deep
  Node* queued = make("queued");
  ASSERT_EQ(PostSignal(queued, MethodOf(&Node::OnSignal)), 1);
  make("garbage");
  ReclaimMemory();
  EXPECT_EQ(g_done, (std::map<std::string, int>{{"garbage", 1}}));
  EXPECT_EQ(GetRuntimeCounts().objects, 4u);
  // The signal keeps its receiver alive and delivery reaches it.
  DeliverSignals();
  EXPECT_EQ(queued->signals, 1);
  EXPECT_EQ(QueuedSignalCount(), 0u);
  ReclaimMemory();
  EXPECT_EQ(g_done["queued"], 1);
  EXPECT_EQ(g_done.count("c"), 0u);
}

TEST_F(Runtime, UnrootedCycleIsFinalisedOnce) {
  Node* keep = make("keep");
  root(keep);
  Node* x = make("x");
  Node* y = make("y");
  x->left = y;
  y->left = x;
  x->right = x;
  ReclaimMemory();
  ReclaimMemory();
  EXPECT_EQ(g_done, (std::map<std::string, int>{{"x", 1}, {"y", 1}}));
}

TEST_F(Runtime, EmptyRootsetFreesObjectsSignalsAndStrings) {
  Node* a = make("a");
  PostSignal(a, MethodOf(&Node::OnSignal));
  StringFromAnsi("loose");
  ReclaimMemory();
  EXPECT_EQ(g_done["a"], 1);
  EXPECT_EQ(QueuedSignalCount(), 0u);
  EXPECT_EQ(GetRuntimeCounts().dynamic_strings, 0u);
}

TEST_F(Runtime, RootsetTakesNullAsNothingAndDuplicatesAsTwoSlots) {
  EXPECT_EQ(RootsetAdd(nullptr), nullptr);
  EXPECT_EQ(RootsetRemove(nullptr), nullptr);
  Node* a = make("a");
  root(a);
  root(a);
  RootsetRemove(a);
  roots_.pop_back();
  ReclaimMemory();
  EXPECT_EQ(g_done.count("a"), 0u);  // the second slot still holds it
}

using RuntimeDeath = Runtime;

TEST_F(RuntimeDeath, RootsetFailuresPanic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        for (int i = 0; i < 17; ++i) RootsetAdd(make("r"));
      },
      "\nPANIC: Rootset is full\nSystem halted\n");
  EXPECT_DEATH(RootsetRemove(make("stray")), "PANIC: Object is not in the rootset");
  EXPECT_DEATH(CreateObject(nullptr), "PANIC: Invalid class \\(null\\)");
  EXPECT_DEATH(DestroyTimer(reinterpret_cast<TimerRecord*>(&g_done)),
               "PANIC: Timer not in the Timers list");
}

// Found while building: a panic used to be expected to stop the engine's
// thread for good, which would hang the host's UI thread; it aborts instead.
TEST_F(RuntimeDeath, PanicPrintsUnitsOutsideAsciiInHexAndStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Panic(u"caf\u00e9 \u20ac!"), "\nPANIC: caf\\\\x00E9 \\\\x20AC!\nSystem halted\n");
  EXPECT_DEATH(Panic(static_cast<const char16_t*>(nullptr)), "^\nPANIC: \nSystem halted\n$");
}

TEST_F(Runtime, CastFollowsTheAncestorChain) {
  Leaf* leaf = Create<Leaf>("leaf");
  EXPECT_EQ(Cast<Node>(leaf), leaf);
  EXPECT_EQ(CastObject(leaf, &XObject::Class), leaf);
  EXPECT_EQ(Cast<Leaf>(leaf), leaf);
  EXPECT_EQ(Cast<Other>(leaf), nullptr);
  EXPECT_EQ(Cast<Leaf>(make("plain")), nullptr);
  EXPECT_EQ(Cast<Node>(nullptr), nullptr);
}

TEST_F(Runtime, ResourcesAreSharedPerLanguageEntry) {
  static const char kGerman[] = "de", kDefault[] = "default";
  const ResourceEntry table[] = {{7, kGerman}, {0, kDefault}};
  Node* first = Resource<Node>(table);
  EXPECT_STREQ(first->name, "default");
  MapListAdd(first, kDefault);
  EXPECT_EQ(Resource<Node>(table), first);
  SetLanguage(7);
  Node* german = Resource<Node>(table);
  EXPECT_STREQ(german->name, "de");
  EXPECT_EQ(GetLanguage(), 7u);
  // Every created object was re-initialised, newest first.
  EXPECT_EQ(g_reinit, (std::vector<std::string>{"default"}));
  SetLanguage(7);
  EXPECT_EQ(g_reinit.size(), 1u);
  MapListRemove(first);
  EXPECT_NE(Resource<Node>(table), german);  // the new entry is not in the map list
  EXPECT_EQ(GetResource(nullptr, &Node::Class), nullptr);
}

TEST_F(Runtime, RepostMovesTheSignalToTheEndAndFailsWhileDelivering) {
  Node* a = make("a");
  Node* b = make("b");
  root(a);
  root(b);
  EXPECT_EQ(PostSignal(a, MethodOf(&Node::OnSignal)), 1);
  EXPECT_EQ(PostSignal(b, MethodOf(&Node::OnSignal)), 1);
  EXPECT_EQ(PostSignal(a, MethodOf(&Node::OnSignal)), 1);
  EXPECT_EQ(QueuedSignalCount(), 2u);
  EXPECT_EQ(PostSignal(nullptr, MethodOf(&Node::OnSignal)), 0);

  a->left = b;
  testing::internal::CaptureStderr();
  DeliverSignals();  // b first, then a (moved to the end)
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a->signals, 1);
  EXPECT_EQ(b->signals, 1);
  EXPECT_EQ(printed, "");
}

struct Echo : Node {
  int32_t repost = -1;
  void Again(XObject*) { repost = PostSignal(this, MethodOf(&Echo::Again)); }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Echo, "Test::Echo", Node);

TEST_F(Runtime, PostingTheSignalBeingDeliveredFailsWithAReport) {
  Echo* e = Create<Echo>("echo");
  root(e);
  PostSignal(e, MethodOf(&Echo::Again));
  testing::internal::CaptureStderr();
  DeliverSignals();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "'postsignal' is failed. The signal is just delivered\n");
  EXPECT_EQ(e->repost, 0);
  EXPECT_EQ(QueuedSignalCount(), 0u);
}

TEST_F(Runtime, TimersStartFromTheTickClock) {
  ce::VirtualClockScope clock(0xFFFFFF00u);
  TimerRecord* t = CreateTimer(nullptr, nullptr);
  StartTimer(t, 0, 0);
  EXPECT_EQ(t->active, 0);
  StartTimer(t, 0, 500);
  EXPECT_EQ(t->active, 1);
  EXPECT_EQ(t->begin, 500);
  uint64_t expiry = (uint64_t(t->expiry_high) << 32) | t->expiry_low;
  EXPECT_EQ(expiry, uint64_t(GetTickCount()) + 500);
  // The 32-bit tick wraps: the high word counts the wrap.
  ce::virtual_clock_advance(0x200);
  StartTimer(t, 100, -5);
  EXPECT_EQ(t->period, 0);
  EXPECT_EQ(t->expiry_high, 1u);
  EXPECT_EQ(t->expiry_low, GetTickCount() + 100);
  StopTimer(t);
  EXPECT_EQ(t->active | t->begin | t->period | int32_t(t->expiry_low), 0);
  DestroyTimer(t);
}

int g_fired = 0;
void fired(XObject*) { ++g_fired; }

TEST_F(Runtime, DueTimersCallBackAndPeriodicOnesComeAgain) {
  ce::VirtualClockScope clock(1000);
  g_fired = 0;
  TimerRecord* once = CreateTimer(&fired, nullptr);
  TimerRecord* every = CreateTimer(&fired, nullptr);
  StartTimer(once, 300, 0);
  StartTimer(every, 100, 250);
  EXPECT_EQ(ServiceTimers(), 0);
  ce::virtual_clock_advance(100);
  EXPECT_EQ(ServiceTimers(), 1);  // the periodic one, due again at 350
  ce::virtual_clock_advance(200);
  EXPECT_EQ(ServiceTimers(), 1);  // the single one, which then stops
  EXPECT_EQ(once->active, 0);
  ce::virtual_clock_advance(1000);
  EXPECT_EQ(ServiceTimers(), 1);  // late: one call, not one per missed period
  EXPECT_EQ(g_fired, 3);
  DestroyTimer(once);
  DestroyTimer(every);
}

// ---- strings ------------------------------------------------------------------

std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"<null>"; }

TEST_F(Runtime, SubstringsConcatenationAndComparison) {
  XString abcdef = StringFromAnsi("abcdef");
  XString abc = StringFromAnsi("abc");
  EXPECT_EQ(text(StringMid(abcdef, -2, 4)), u"ab");
  EXPECT_EQ(StringMid(abc, 0, 3), abc);
  EXPECT_EQ(StringMid(abc, 5, 1), nullptr);
  EXPECT_EQ(StringMid(abc, 1, -1), nullptr);
  EXPECT_EQ(text(StringMid(abcdef, 4, 10)), u"ef");
  EXPECT_EQ(text(StringMid(abcdef, 3, INT32_MAX)), u"def");  // "to the end"

  XString empty = StringFromWide(u"");
  EXPECT_EQ(empty, nullptr);
  static char16_t kNothing[2] = {0, 0};
  EXPECT_EQ(StringConcat(abc, nullptr), abc);
  EXPECT_EQ(StringConcat(nullptr, abc), abc);
  EXPECT_EQ(StringConcat(nullptr, kNothing + 1), kNothing + 1);
  EXPECT_EQ(text(StringConcat(abc, abcdef)), u"abcabcdef");

  EXPECT_EQ(StringCompare(nullptr, u""), 0);
  EXPECT_EQ(StringCompare(u"ab", u"abc"), -1);
  EXPECT_EQ(StringCompare(u"\xFFFF", u"a"), 1);  // unsigned units
  EXPECT_EQ(text(StringFromAnsi("\xE9")), u"\u00e9");
}

TEST_F(Runtime, IntegersArePaddedToAClampedWidth) {
  struct {
    int32_t value, width;
    std::u16string want;
  } cases[] = {
      {7, 3, u"007"}, {7, -4, u"7"}, {-12, 5, u"-0012"}, {5, 40, std::u16string(31, u'0') + u"5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(text(StringFromInt(c.value, c.width)), c.want);
  }
}

TEST_F(Runtime, AssignedStringsSurviveAndReleasedOnesAreCollected) {
  XString held = nullptr;
  StringAssign(&held, StringFromAnsi("kept"));
  StringFromAnsi("dropped");
  EXPECT_EQ(StringRefCount(held), 1);
  ReclaimMemory();
  EXPECT_EQ(GetRuntimeCounts().dynamic_strings, 1u);
  EXPECT_EQ(text(held), u"kept");
  StringAssign(&held, held);
  EXPECT_EQ(StringRefCount(held), 1);
  StringRelease(&held);
  EXPECT_EQ(held, nullptr);
  ReclaimMemory();
  EXPECT_EQ(GetRuntimeCounts().dynamic_strings, 0u);
}

// ---- constant texts and LZW -----------------------------------------------------

struct Block {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> offsets;
  ConstStringRef ref(size_t i) const {
    return ConstStringRef{bytes.data(), uint32_t(bytes.size()), offsets.at(i)};
  }
};

Block pack(const std::vector<std::u16string>& texts) {
  Block b;
  b.bytes = camassets::PackConstTexts(texts, &b.offsets);
  return b;
}

TEST_F(Runtime, ConstantTextsDecompressOnceAndMoveToTheFront) {
  // The cache is the process's: earlier cases' blocks may be in it.
  const size_t cached = GetRuntimeCounts().cache_entries;
  Block views = pack({u"The view does not belong to this group", u"View already in a group",
                      u"View is not in this group", u"No modal form active"});
  EXPECT_EQ(views.offsets, (std::vector<uint16_t>{2, 43, 69, 97}));
  Block other = pack({u"..."});
  EXPECT_EQ(text(ConstString(views.ref(2))), u"View is not in this group");
  EXPECT_EQ(text(ConstString(other.ref(0))), u"...");
  XString again = ConstString(views.ref(3));
  EXPECT_EQ(text(again), u"No modal form active");
  EXPECT_EQ(GetRuntimeCounts().cache_entries, cached + 2);
  // Texts of one block share its one decompressed copy.
  EXPECT_EQ(ConstString(views.ref(0)) + 41, ConstString(views.ref(1)));
}

// A block of one text whose cache entry counts exactly entry_bytes.
Block sized(uint32_t entry_bytes, char16_t fill) {
  // entry = content + 16; content = (len + 3 + 2) * 2 bytes.
  uint32_t len = (entry_bytes - 16) / 2 - 5;
  return pack({std::u16string(len, fill)});
}

TEST_F(Runtime, CacheIsTrimmedAboveItsLimitSparingReferencedEntries) {
  Block a = sized(32768, u'a'), b = sized(32768, u'b'), c = sized(1024, u'c');
  ConstString(a.ref(0));
  ConstString(b.ref(0));
  ReclaimMemory();  // exactly 65536: nothing trimmed
  EXPECT_EQ(GetRuntimeCounts().cache_bytes, 65536u);
  EXPECT_EQ(GetRuntimeCounts().cache_entries, 2u);

  XString held = nullptr;
  StringAssign(&held, ConstString(a.ref(0)));  // a is referenced and now the newest
  ConstString(c.ref(0));
  ReclaimMemory();  // b is the oldest unreferenced entry
  EXPECT_EQ(GetRuntimeCounts().cache_entries, 2u);
  EXPECT_EQ(GetRuntimeCounts().cache_bytes, 32768u + 1024u);
  // A referenced last text before the end record keeps its entry too.
  Block pair = pack({u"x", u"y"});
  XString second = nullptr;
  StringAssign(&second, ConstString(pair.ref(1)));
  Block big = sized(65600, u'z');
  ConstString(big.ref(0));
  StringRelease(&held);
  ReclaimMemory();
  EXPECT_EQ(text(second), u"y");
  // a and c went, then pair was passed over and big went.
  EXPECT_EQ(GetRuntimeCounts().cache_entries, 1u);
  EXPECT_EQ(GetRuntimeCounts().cache_bytes, 36u);
  StringRelease(&second);
  ReclaimMemory();
}

TEST(Lzw, EncoderRoundTripsThroughTheDecoder) {
  struct {
    const char* legend;
    std::vector<uint8_t> data;
  } cases[] = {{"empty", {}},
               {"one byte", {42}},
               {"runs (a code used as it is made)", {}},
               {"noise past the 12-bit dictionary", {}}};
  cases[2].data.assign(5000, 'a');
  uint32_t seed = 1;
  for (int i = 0; i < 60000; ++i) {
    seed = seed * 1103515245u + 12345u;
    cases[3].data.push_back(uint8_t((seed >> 16) % 7 == 0 ? seed >> 8 : 'a' + (seed >> 20) % 4));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto stream = camassets::LzwEncode(c.data.data(), c.data.size());
    std::vector<uint8_t> out(c.data.size() + 8, 0xEE);
    size_t n = LzwDecode(stream.data(), stream.size(), out.data(), c.data.size());
    ASSERT_EQ(n, c.data.size());
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin()));
    EXPECT_EQ(out[c.data.size()], 0xEE);
  }
}

// Packs codes of the given widths LSB first into 16-bit words.
std::vector<uint8_t> codes(const std::vector<std::pair<uint32_t, uint32_t>>& list) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  uint32_t held = 0;
  for (auto [code, width] : list) {
    acc |= uint64_t(code) << held;
    held += width;
    while (held >= 16) {
      out.push_back(uint8_t(acc));
      out.push_back(uint8_t(acc >> 8));
      acc >>= 16;
      held -= 16;
    }
  }
  out.push_back(uint8_t(acc));
  out.push_back(uint8_t(acc >> 8));
  return out;
}

TEST(Lzw, HandBuiltStreamDecodes) {
  // "ABABABA": A B 258(AB) 260(ABA, the code being made) end.
  auto stream = codes({{'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {257, 9}});
  uint8_t out[16] = {};
  EXPECT_EQ(LzwDecode(stream.data(), stream.size(), out, sizeof out), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), "ABABABA");
  // A clear in the middle forgets the dictionary and the previous code.
  stream = codes({{'x', 9}, {'y', 9}, {256, 9}, {'z', 9}, {'x', 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(LzwDecode(stream.data(), stream.size(), out, sizeof out), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "xyzxzx");
}

// Found while building: a stream longer than the caller's buffer, or with a
// code the dictionary does not hold yet, ran past the output.
TEST(Lzw, DecodingStopsAtTheBufferAndAtImpossibleCodes) {
  auto stream = codes({{'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {257, 9}});
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(LzwDecode(stream.data(), stream.size(), out, 3), 3u);
  EXPECT_EQ(out[3], 0xEE);
  stream = codes({{'A', 9}, {300, 9}, {'B', 9}, {257, 9}});
  EXPECT_EQ(LzwDecode(stream.data(), stream.size(), out, sizeof out), 1u);
  stream = codes({{258, 9}, {257, 9}});
  EXPECT_EQ(LzwDecode(stream.data(), stream.size(), out, sizeof out), 0u);
  // No end code: decoding stops where the input does.
  stream = codes({{'A', 9}, {'B', 9}});
  EXPECT_LE(LzwDecode(stream.data(), stream.size(), out, sizeof out), 3u);
}

// ---- rectangles -------------------------------------------------------------------

TEST(Rects, IntersectionUnionAndCentre) {
  auto eq = [](Rect r, Rect s) { return !RectNotEqual(r, s); };
  EXPECT_TRUE(eq(RectIntersect({0, 0, 10, 10}, {20, 20, 30, 30}), {0, 0, 0, 0}));
  EXPECT_TRUE(eq(RectIntersect({0, 0, 10, 10}, {5, -5, 20, 5}), {5, 0, 10, 5}));
  EXPECT_TRUE(eq(RectUnion({5, 5, 5, 9}, {1, 2, 3, 4}), {1, 2, 3, 4}));
  EXPECT_TRUE(eq(RectUnion({1, 2, 3, 4}, {9, 9, 0, 0}), {1, 2, 3, 4}));
  EXPECT_TRUE(eq(RectUnion({0, 0, 2, 2}, {5, 1, 6, 8}), {0, 0, 6, 8}));
  Point c = RectCenter({-3, 0, 0, 5});
  EXPECT_EQ(c.x, -2);  // halves truncated toward zero
  EXPECT_EQ(c.y, 2);
  EXPECT_EQ(RectIsEmpty({0, 0, 0, 5}), 1);
  EXPECT_TRUE(eq(RectOrigin({4, 4, 10, 6}), {0, 0, 6, 2}));
  EXPECT_TRUE(eq(RectMoveBack(RectMove({0, 0, 1, 1}, {3, 4}), {3, 4}), {0, 0, 1, 1}));
}

}  // namespace
}  // namespace camui
