// The built-in layout builders over layout tables written in the test:
// what each record makes, nested child lists run once, and the cases
// where a builder stops its run.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "ce/time.h"
#include "ui/animation.h"
#include "ui/calendar.h"
#include "ui/choicebuttons.h"
#include "ui/dropdown.h"
#include "ui/keys.h"
#include "ui/labels.h"
#include "ui/slidingpanel.h"
#include "ui/widgetbuilders.h"
#include "widgetfixture.h"

namespace {

using ctest::LayoutWriter;

// Adds blocks of bytes the bodies refer to by handle.
struct DataWriter {
  explicit DataWriter(LayoutWriter& w) : layout(w) {}
  // Handles count from one: the first block added gets 1, because the size is read after the push.
  uint32_t Add(std::vector<uint8_t> bytes) {
    blocks.push_back(std::move(bytes));
    // The table stores a raw pointer into the block, so this writer must outlive the last Load
    // that reads its data.
    layout.tables.data.push_back({blocks.back().data(), blocks.back().size()});
    return static_cast<uint32_t>(layout.tables.data.size());
  }
  LayoutWriter& layout;
  // A deque leaves earlier elements in place when it grows at the end, so the pointers already
  // handed to the table stay valid.
  std::deque<std::vector<uint8_t>> blocks;
};

struct BuilderTest : ctest::KitFixture {
  void SetUp() override {
    KitFixture::SetUp();
    RegisterWidgetBuilders();
    wtest::InstallStrings();
  }
  // Loads list `handle` into `owner`; the run's result.
  bool Load(LayoutWriter& w, uint32_t handle, PegThing* owner) {
    LayoutReader reader(&w.tables, nullptr);
    CGuiEngine::Instance()->SetLayoutReader(&reader);
    LayoutLoader loader(owner);
    const bool ok = loader.Load(w.Node(handle), nullptr);
    CGuiEngine::Instance()->SetLayoutReader(nullptr);
    return ok;
  }
  // Looks at direct children in sibling order and does not descend; a widget nested in another is
  // not counted.
  template <class T>
  static std::vector<T*> All(PegThing* parent) {
    std::vector<T*> out;
    for (PegThing* c = parent->First(); c; c = c->Next())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  // Counts direct children with this id. Find would return one widget even if a builder had added
  // the same child twice, so the tests for "once" need a count.
  static int CountById(PegThing* parent, WORD id) {
    int n = 0;
    for (PegThing* c = parent->First(); c; c = c->Next()) n += c->Id() == id;
    return n;
  }
};

TEST_F(BuilderTest, ButtonsAndTitleBandsBuildTheirThreeChildrenOnce) {
  LayoutWriter w;
  // The rows span 10 to 18, 20 to 28 and 30 to 38 with ids 201 to 203, all inside the button's 10
  // to 49.
  for (int i = 0; i < 3; ++i) w.IconText(10, 10 + 10 * i, 50, 18 + 10 * i, 201 + i, "child");
  // List closes the records written so far and gives their handle. Children therefore have to be
  // listed before the record that refers to them.
  const uint32_t children = w.List();
  uint8_t* b = w.Record(18);
  LayoutWriter::Rect(b, 10, 10, 99, 49);
  ce::put_le16(b + 8, 60);
  ce::put_le32(b + 24, children);
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top, screen));
  auto* button = dynamic_cast<CIconButton*>(screen->Find(60, false));
  ASSERT_NE(button, nullptr);
  for (WORD id : {201, 202, 203}) EXPECT_EQ(CountById(button, id), 1);

  // This body starts with the control id and the child handle and has no rectangle; the edges 5
  // and 234 expected below come from the builder. The child list is the one the button used, so a
  // list can be run again for another parent.
  uint8_t* t = w.Record(40);
  ce::put_le16(t, 61);
  ce::put_le32(t + 4, children);
  const uint32_t band = w.List();
  ASSERT_TRUE(Load(w, band, screen));
  PegThing* title = screen->Find(61, false);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Rect().left, 5);
  EXPECT_EQ(title->Rect().right, 234);
  // The band must hang on the screen once, and its children on the band, not beside it.
  EXPECT_EQ(CountById(screen, 61), 1);
  for (WORD id : {201, 202, 203}) EXPECT_EQ(CountById(title, id), 1);

  // Without a child list the band is still built, and the run fails.
  uint8_t* lone = w.Record(40);
  ce::put_le16(lone, 62);
  const uint32_t bare = w.List();
  EXPECT_FALSE(Load(w, bare, screen));
  EXPECT_NE(screen->Find(62, false), nullptr);
}

// Found on the calibration screens: a tap on a bitmap button's label went
// to the label and the button never clicked.
TEST_F(BuilderTest, TapOnABitmapButtonsLabelClicksTheButton) {
  LayoutWriter w;
  // Fills a prompt body: rectangle at 0, text at 8, id at 38, style at 40. The text field is 30
  // bytes and at most 29 are copied, which keeps its last byte out of reach of the text.
  auto prompt = [&w](int l, int t, int r, int b, int16_t id, const char* text) {
    uint8_t* p = w.Record(31);
    LayoutWriter::Rect(p, l, t, r, b);
    std::strncpy(reinterpret_cast<char*>(p + 8), text, 29);
    ce::put_le16(p + 38, static_cast<uint16_t>(id));
    ce::put_le32(p + 40, 0x20);
  };
  // The label is given in the same coordinates as the button, not relative to it: 24 to 96 by 106
  // to 122 lies within 20 to 100 by 100 to 129.
  prompt(24, 106, 96, 122, 1003, "Start");
  const uint32_t label = w.List();
  uint8_t* b = w.Record(18);
  LayoutWriter::Rect(b, 20, 100, 100, 129);
  ce::put_le16(b + 8, 3);
  ce::put_le32(b + 12, 0x200);
  ce::put_le32(b + 24, label);
  prompt(20, 150, 100, 170, 9, "Caption");  // a prompt of the screen itself
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top, screen));
  const WORD clicked = PegSignalType(3, kPegSigClicked);
  const struct {
    const char* legend;
    int x, y;
    int clicks;
  } cases[] = {
      {"on the label", 60, 114, 1},
      {"on the button beside the label", 22, 126, 1},
      {"on a prompt outside any button", 60, 160, 0},
  };
  // Point 60,114 is in both label and button. Point 22,126 is in the button but left of the
  // label's 24 and below its 122. Point 60,160 is in the caption alone, which must not stand in
  // for the button.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Signals pile up on the screen, so each case starts from none and its count belongs to one
    // tap.
    screen->signals.clear();
    Tap(c.x, c.y);
    EXPECT_EQ(std::count(screen->signals.begin(), screen->signals.end(), clicked), c.clicks);
  }
  // Pressed on the label and let go off the button: no click.
  screen->signals.clear();
  Pen(kPegMsgPointerDown, 60, 114);
  // The release at 200 is well below the button's bottom edge of 129.
  Pen(kPegMsgPointerUp, 60, 200);
  EXPECT_EQ(std::count(screen->signals.begin(), screen->signals.end(), clicked), 0);
}

TEST_F(BuilderTest, DropDownTextsSplitIntoItemsOneTwoThreeWithTheFirstSelected) {
  LayoutWriter w;
  uint8_t* d = w.Record(5);
  LayoutWriter::Rect(d, 10, 10, 129, 29);
  ce::put_le16(d + 8, 70);
  std::strcpy(reinterpret_cast<char*>(d + 16), "a|b|c");
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top, screen));
  auto* dd = dynamic_cast<CDropDownList*>(screen->Find(70, false));
  ASSERT_NE(dd, nullptr);
  ASSERT_EQ(dd->Popup()->Count(), 3);
  // Item ids start at 1 while indexes start at 0, so "a" is index 0 with id 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dd->GetItem(i)->Id(), i + 1);
  EXPECT_EQ(dd->GetSelectedIndex(), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dd->DataGet())), u"a");
  // No style was written to the record, and the list comes out with the default 0x220 after
  // mapping. The copy-text bit is masked off so that the comparison does not depend on it.
  EXPECT_EQ(dd->Style() & ~static_cast<DWORD>(kPegStyleCopyText), MapLayoutStyle(0x220));

  // Text ids instead of texts.
  uint8_t* e = w.Record(5);
  LayoutWriter::Rect(e, 10, 40, 129, 59);
  ce::put_le16(e + 8, 71);
  // Text ids are 32 bits each from 528, and their number stands at 1008. With the text at 16 left
  // unwritten, the two ids become the items and the first, 340, is shown as "North".
  ce::put_le32(e + 528, 340);
  ce::put_le32(e + 532, 341);
  ce::put_le16(e + 1008, 2);
  const uint32_t second = w.List();
  ASSERT_TRUE(Load(w, second, screen));
  auto* ids = dynamic_cast<CDropDownList*>(screen->Find(71, false));
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->Popup()->Count(), 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ids->DataGet())), u"North");
}

// The extra field adds 0x400 to an enabled key. With the enabled byte at 0 it makes no difference:
// both such cases give 0x7FFFFFFF.
TEST_F(BuilderTest, KeyRecordsTakeTheirStyleFromTheEnabledFlag) {
  struct Case {
    uint8_t enabled;
    uint16_t extra;
    DWORD style;
  } cases[] = {{1, 0, 0x90000000}, {1, 1, 0x90000400}, {0, 0, 0x7FFFFFFF}, {0, 1, 0x7FFFFFFF}};
  LayoutWriter w;
  WORD id = 80;
  for (const Case& c : cases) {
    uint8_t* k = w.Record(12);
    LayoutWriter::Rect(k, 10, 10, 39, 39);
    std::strcpy(reinterpret_cast<char*>(k + 8), "K");
    ce::put_le16(k + 38, id++);
    k[44] = c.enabled;
    ce::put_le16(k + 46, c.extra);
  }
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top, screen));
  // Restarts at 80 so that the second loop meets the keys in the order the first one numbered
  // them, 80 to 83.
  id = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    auto* key = dynamic_cast<CKeyButton*>(screen->Find(id++, false));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Style(), c.style);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(key->GetText())), u"K");
  }
}

TEST_F(BuilderTest, CalendarPanelAnimationStatusBarAndTableRecords) {
  LayoutWriter w;
  DataWriter data(w);
  uint8_t* c = w.Record(13);
  LayoutWriter::Rect(c, 0, 0, 239, 296);
  // The id tables abut: twelve ids from 8 end at 56, seven from 56 end at 84, and one more follows
  // there.
  for (int i = 0; i < 12; ++i) ce::put_le32(c + 8 + 4 * i, 300 + i);
  for (int i = 0; i < 7; ++i) ce::put_le32(c + 56 + 4 * i, 320 + i);
  ce::put_le32(c + 84, 330);
  ce::put_le16(c + 102, 90);
  uint8_t* f = w.Record(0);
  LayoutWriter::Rect(f, 0, 0, 15, 15);
  ce::put_le16(f + 8, 91);
  // Two frames are announced here; the handle of their ids, at offset 16, is filled in further
  // down through the last body written, which is this one.
  ce::put_le32(f + 12, 2);
  f = nullptr;
  const uint32_t top = w.List();
  // The frame ids after the list was made: bodies stay where they are.
  {
    std::vector<uint8_t> ids(8);
    ce::put_le32(ids.data(), 41);
    ce::put_le32(ids.data() + 4, 42);
    ce::put_le32(w.bodies.back().data() + 16, data.Add(ids));
  }
  wtest::InstallBitmaps({{41, 16, 16, PegRgb(200, 0, 0)}, {42, 16, 16, PegRgb(0, 200, 0)}});
  ASSERT_TRUE(Load(w, top, screen));
  auto* cal = dynamic_cast<CCalendar*>(screen->Find(90, false));
  ASSERT_NE(cal, nullptr);
  SYSTEMTIME now;
  // The calendar opens on the current month, so the expected value is read from the clock instead
  // of being fixed.
  GetLocalTime(&now);
  EXPECT_EQ(cal->Shown().month, now.wMonth);
  Run();
  EXPECT_TRUE(wtest::Journalled(kit, u"Calendar"));
  auto* anim = dynamic_cast<CFrameAnimation*>(screen->Find(91, false));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->Frames(), (std::vector<WORD>{41, 42}));
  EXPECT_TRUE(anim->IsRunning());

  // A status bar whose second field has no text stops the run unbuilt.
  LayoutWriter s;
  DataWriter sd(s);
  // Each field block holds an id at 0, a text from 2 and the handle of the next field at 32. The
  // chain is built from its end, since the first block needs the second one's handle.
  std::vector<uint8_t> second(36, 0), first(36, 0);
  ce::put_le16(second.data(), 2);
  const uint32_t secondHandle = sd.Add(second);
  ce::put_le16(first.data(), 1);
  std::strcpy(reinterpret_cast<char*>(first.data() + 2), "GPS");
  ce::put_le32(first.data() + 32, secondHandle);
  uint8_t* bar = s.Record(32);
  LayoutWriter::Rect(bar, 0, 270, 239, 289);
  ce::put_le16(bar + 8, 92);
  ce::put_le32(bar + 12, sd.Add(first));
  const uint32_t bars = s.List();
  EXPECT_FALSE(Load(s, bars, screen));
  // The first field, "GPS", was good, yet no bar with id 92 may be left on the screen.
  EXPECT_EQ(screen->Find(92, false), nullptr);
}

TEST_F(BuilderTest, SlidingPanelsAreAddedOnlyWhenTheirChildrenBuild) {
  LayoutWriter w;
  DataWriter data(w);
  w.IconText(10, 200, 100, 220, 301, "inside");
  const uint32_t good = w.List();
  // A record bearing the end tag gives a child list that does not load, which is the failure the
  // second panel needs.
  w.Record(kLayoutTagEndOfList);
  const uint32_t bad = w.List();
  std::vector<uint8_t> bitmaps(4);
  ce::put_le16(bitmaps.data(), 701);
  ce::put_le16(bitmaps.data() + 2, 702);
  const uint32_t ids = data.Add(bitmaps);
  auto panel = [&](uint16_t id, uint32_t list) {
    uint8_t* p = w.Record(29);
    LayoutWriter::Rect(p, 0, 150, 239, 296);
    ce::put_le16(p + 8, 4);
    ce::put_le16(p + 10, 1);
    ce::put_le16(p + 12, 20);
    // The handle strip runs from 150 to 169 with both edges counted, which gives the height of 20
    // checked below.
    LayoutWriter::Rect(p + 14, 0, 150, 239, 169);
    // The number of bitmap ids; they are 16 bits each, so the block of two takes 4 bytes.
    ce::put_le16(p + 22, 2);
    ce::put_le32(p + 24, ids);
    ce::put_le32(p + 28, list);
    (void)id;
  };
  panel(0, good);
  const uint32_t first = w.List();
  panel(0, bad);
  const uint32_t second = w.List();
  EXPECT_TRUE(Load(w, first, screen));
  ASSERT_EQ(All<CSlidingPanel>(screen).size(), 1u);
  CSlidingPanel* p = All<CSlidingPanel>(screen)[0];
  EXPECT_EQ(p->HandleRect().top, p->Rect().top);  // shown closed, the handle with it
  EXPECT_EQ(p->HandleRect().Height(), 20);
  EXPECT_NE(p->Find(301, false), nullptr);
  EXPECT_FALSE(Load(w, second, screen));
  // Still the first panel alone: the second was not added once its children failed.
  EXPECT_EQ(All<CSlidingPanel>(screen).size(), 1u);
}

TEST_F(BuilderTest, UnlistedTagsBuildFromARecordBuffer) {
  // Each record: its tag, its fields, and the widget it must make.
  auto record = [](uint32_t tag) {
    LayoutRecordBuffer r{};
    // The tag takes the first 4 bytes, so every body offset below is written at 4 plus its place.
    ce::put_le32(r.data(), tag);
    LayoutWriter::Rect(r.data() + 4, 10, 10, 129, 39);
    return r;
  };
  LayoutRecordBuffer multi = record(6);
  ce::put_le16(multi.data() + 4 + 8, 96);
  ce::put_le32(multi.data() + 4 + 12, 344);  // "Auto|zoom"
  ce::put_le32(multi.data() + 4 + 16, kPegStyleEnabled);
  multi[4 + 26] = '|';
  LayoutRecordBuffer radio = record(8);
  // Here the text id is at 8 and the control id at 12, the reverse of the multi-line button above.
  ce::put_le32(radio.data() + 4 + 8, 345);
  ce::put_le16(radio.data() + 4 + 12, 97);
  ce::put_le32(radio.data() + 4 + 16, kPegStyleEnabled);
  LayoutRecordBuffer label = record(9);
  ce::put_le16(label.data() + 4 + 8, 98);
  ce::put_le32(label.data() + 4 + 12, 342);
  ce::put_le32(label.data() + 4 + 16, 343);
  ce::put_le16(label.data() + 4 + 28, 80);
  LayoutRecordBuffer cycle = record(10);
  uint8_t* b = cycle.data() + 4;
  ce::put_le16(b + 8, 95);
  std::strcpy(reinterpret_cast<char*>(b + 10), "Off");
  // Texts sit in slots of 30 bytes from 10, so the second starts at 40; their number is at 310.
  std::strcpy(reinterpret_cast<char*>(b + 40), "On");
  ce::put_le16(b + 310, 2);
  ce::put_le32(b + 320, kPegStyleEnabled);
  ASSERT_TRUE(BuildUnlistedWidget(screen, multi));
  ASSERT_TRUE(BuildUnlistedWidget(screen, radio));
  ASSERT_TRUE(BuildUnlistedWidget(screen, label));
  ASSERT_TRUE(BuildUnlistedWidget(screen, cycle));
  auto* m = dynamic_cast<CMultiLineButton*>(screen->Find(96, false));
  ASSERT_NE(m, nullptr);
  // The text splits at the separator byte stored at 26, giving "Auto" and "zoom".
  EXPECT_EQ(m->Lines().Count(), 2);
  auto* r = dynamic_cast<CRadioButton*>(screen->Find(97, false));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Text(), u"Metric");
  // The record asks for kPegStyleEnabled alone, so this bit has to come from building the radio
  // button.
  EXPECT_TRUE(r->Style() & 0x200000);
  auto* l = dynamic_cast<CTwoTextLabel*>(screen->Find(98, false));
  ASSERT_NE(l, nullptr);
  auto* c = dynamic_cast<CCycleButton*>(screen->Find(95, false));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ShownText(), u"Off");
  // Texts of the cycle button are its own: the shared buffer moves on.
  ConvertLayoutText(reinterpret_cast<const uint8_t*>("other"), 5);
  // Keys go to the current thing, so the button must be made current before the key is sent.
  kit.Presentation().SetCurrentThing(c);
  Key(kPegKeyRight);
  EXPECT_EQ(c->ShownText(), u"On");
  // Tag 11 belongs to a builder registered with the loader, so it is refused here; a null owner is
  // refused as well.
  EXPECT_FALSE(BuildUnlistedWidget(screen, record(11)));
  EXPECT_FALSE(BuildUnlistedWidget(nullptr, cycle));
}

}  // namespace
