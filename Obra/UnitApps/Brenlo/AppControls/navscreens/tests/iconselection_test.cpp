// The icon selection screen built from its layout: the grid of each icon
// set, the preselected icon, wrap-around of the arrow keys, choosing by a
// tap and cancelling, and a stale focused id.
#include "navscreens/iconselection.h"

#include <gtest/gtest.h>

#include <deque>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "controlsfixture.h"
#include "screenlayout.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"

namespace {

// Screen 52: the control record of class 3169 with the grid's background
// button 6.
struct IconLayout : layouttest::ScreenLayout {
  // The grid rectangle is 238 by 204 pixels, room for exactly seven columns and six rows of 34
  // pixel cells, which is the 42 icons of the waypoint set.
  IconLayout() {
    std::vector<uint8_t>& back = Body(28, {1, 25, 239, 229});
    ce::put_le16(&back[8], 6);
    // Three little-endian words at offsets 16, 18 and 20 all name bitmap 315, so the background
    // has the same face in each.
    for (int i = 0; i < 3; ++i) ce::put_le16(&back[16 + 2 * i], 315);
    const LayoutRecord* button = Record(18);
    Screen(52, {Control(CIconSelectionControl::kClassId, 3169, {0, 0, 240, 297}, List({button}))});
  }
};

// Our own faces: grey cells, a yellow pressed face, icons coloured by index.
struct Art {
  // The id ranges must not meet: 42 icons fill 472 to 513 and their second faces 514 to 555, then
  // 13 icons fill 808 to 820 and theirs 823 to 835.
  Art() {
    Add(315, 238, 204, 0x8410);
    Add(316, 34, 34, 0xC618);
    Add(317, 34, 34, 0xFFE0);
    for (int i = 0; i < 42; ++i) {
      // The remainder keeps the red step within its five bits; icon 31 therefore repeats the
      // colour of icon 0.
      Add(static_cast<WORD>(472 + i), 16, 16, static_cast<WORD>(0x001F + 0x0800 * (i % 31)));
      Add(static_cast<WORD>(514 + i), 16, 16, 0xF800);
    }
    for (int i = 0; i < 13; ++i) {
      Add(static_cast<WORD>(808 + i), 20, 20, static_cast<WORD>(0x07E0 + i));
      Add(static_cast<WORD>(823 + i), 20, 20, 0xF81F);
    }
    // The record carries no count, so an entry without a bitmap ends the table.
    entries.push_back({nullptr, 0, 0});
    PegResourceRecord rec;
    // Taken after the last entry is added, since a growing vector would move the table away from
    // this pointer.
    rec.bitmaps = entries.data();
    PegInstallResources(rec);
  }
  // Entries point at bitmaps and bitmaps at pixels, so both live in deques, where adding at the
  // end leaves earlier elements in place.
  void Add(WORD id, int w, int h, WORD colour) {
    pixels.emplace_back(size_t(w * h), colour);
    bitmaps.push_back(
        {0, 16, WORD(w), WORD(h), 0, 0, reinterpret_cast<const BYTE*>(pixels.back().data())});
    entries.push_back({&bitmaps.back(), id, 0});
  }
  std::deque<std::vector<WORD>> pixels;
  std::deque<PegBitmap> bitmaps;
  std::vector<PegBitmapEntry> entries;
};

class IconSelection : public ctest::KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    art = std::make_unique<Art>();
    CGuiEngine* e = CGuiEngine::Instance();
    e->SetLayoutReader(&m_reader);
    e->AddFactory(ControlFactory::Instance());
    RegisterWidgetBuilders();
    JoinIconSelection();
    // The focused id is kept outside the fixture, so one left by an earlier test is cleared here.
    SetFocusedIconId(0);
  }
  void TearDown() override {
    Close();
    CGuiEngine::Destroy();
    SetIconSetMode(0);
  }
  // `settle`: the screen is made current and the queue runs.
  void Open(uint8_t geocaches, int32_t preselect, bool settle = true) {
    // The mode and the preselected index have to be set before the load, which builds the grid
    // from them.
    SetIconSetMode(geocaches);
    IconSelectionData* d = GetIconSelectionData(m_map);
    ASSERT_NE(d, nullptr);
    d->selected[0] = preselect;
    d->chosen = 0;
    m_host = new PegWindow({0, 0, 239, 296}, 0);
    m_host->SetId(52);
    screen->Add(m_host);
    LayoutLoader loader(m_host);
    ASSERT_TRUE(loader.Load(nullptr, &m_map));
    m_control = dynamic_cast<CIconSelectionControl*>(m_host->Find(3169, false));
    ASSERT_NE(m_control, nullptr);
    if (!settle) return;
    // The opened screen is current before the queued focus runs.
    kit.Presentation().SetCurrentThing(m_control);
    Run();
  }
  // Does nothing when no screen is open. The host is taken off the screen before it is deleted,
  // and the record in m_map stays readable.
  void Close() {
    if (!m_host) return;
    screen->Remove(m_host, false);
    delete m_host;
    m_host = nullptr;
  }
  int Current() {
    PegThing* t = kit.Presentation().CurrentThing();
    return t ? t->Id() : -1;
  }
  void Arrow(SHORT code) {
    kit.Queue().Post(PegMessage(kPegMsgKeyDown, m_control, code));
    Run();
  }
  CIconSelButton* Icon(int id) { return dynamic_cast<CIconSelButton*>(m_control->Find(id, false)); }
  IconSelectionData* Data() { return GetIconSelectionData(m_map); }

  std::unique_ptr<Art> art;
  IconLayout m_layout;
  // Declared after m_layout because its initializer reads the tables and root of that member.
  LayoutReader m_reader{&m_layout.tables, m_layout.Root()};
  ovnCNamedObjectMap m_map;
  PegWindow* m_host = nullptr;
  CIconSelectionControl* m_control = nullptr;
};

TEST_F(IconSelection, WaypointSymbolsFillSevenColumnsAndTheArrowsWrap) {
  Open(0, 5);
  ASSERT_EQ(m_control->IconCount(), 42);
  EXPECT_EQ(Icon(7)->Rect(), (PegRect{2, 25, 36, 59}));
  EXPECT_EQ(Icon(14)->Rect(), (PegRect{2, 59, 36, 93})) << "the eighth starts the second row";
  // Id 48 is index 41, row 5 and column 6: left is 2 + 6 * 34 = 206 and top is 25 + 5 * 34 = 195.
  EXPECT_EQ(Icon(48)->Rect(), (PegRect{206, 195, 240, 229}));
  EXPECT_EQ(Icon(7)->IconArea(), (PegRect{11, 34, 26, 49}));
  // Icon ids start at 7, so id 10 is index 3: 472 + 3 = 475, and 514 + 3 = 517 for the other
  // faces.
  EXPECT_EQ(Icon(10)->Icon(0), 475);
  EXPECT_EQ(Icon(10)->Icon(1), 517);
  EXPECT_EQ(Icon(10)->Icon(2), 517);
  EXPECT_EQ(Icon(10)->Icon(3), 0);
  EXPECT_EQ(Current(), 12) << "the preselected icon";
  Snap("iconselection_waypoints");
  Arrow(609);
  EXPECT_EQ(Current(), 13);
  kit.Presentation().SetCurrentThing(Icon(48));
  Arrow(609);
  EXPECT_EQ(Current(), 7) << "right from the last wraps to the first";
  Arrow(608);
  EXPECT_EQ(Current(), 48) << "left from the first wraps to the last";
}

TEST_F(IconSelection, AnIconTappedBeforeTheQueuedFocusRanIsTheChosenOne) {
  Open(0, 5, false);
  const PegRect r = Icon(20)->Rect();
  Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Run();
  EXPECT_EQ(Data()->chosen, 1);
  // Id 20 less 7 is 13; a 5 here would mean the preselection had won over the tap.
  EXPECT_EQ(Data()->selected[0], 13);
}

TEST_F(IconSelection, GeocacheTypesAndTheChosenIconIsTheTappedOne) {
  Open(1, 0);
  ASSERT_EQ(m_control->IconCount(), 13);
  EXPECT_EQ(Icon(7)->Rect(), (PegRect{7, 30, 45, 68}));
  // Id 13 is index 6 and opens the second row, so this set has six columns, 38 pixels apart.
  EXPECT_EQ(Icon(13)->Rect(), (PegRect{7, 68, 45, 106}));
  EXPECT_EQ(Icon(19)->Icon(0), 820);
  EXPECT_EQ(Current(), 7);
  Arrow(608);
  EXPECT_EQ(Current(), 19);
  Snap("iconselection_geocaches");
  // A tap makes the icon current and chooses it.
  const PegRect r = Icon(15)->Rect();
  Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(Data()->chosen, 1);
  EXPECT_EQ(Data()->selected[0], 8);
  EXPECT_EQ(Data()->selected[1], 8);
  EXPECT_EQ(Data()->selected[2], 8);
}

TEST_F(IconSelection, CancelAndAStaleFocusChooseNothing) {
  Open(0, 99);
  EXPECT_EQ(m_control->Preselected(), nullptr) << "an index outside the grid preselects none";
  // Set after the load, so the checks below can tell an untouched index from a rewritten one.
  Data()->selected[0] = 3;
  m_control->Message(PegMessage(PegSignalType(2, kPegSigClicked), m_control));
  Run();
  EXPECT_EQ(Data()->chosen, 0);
  EXPECT_EQ(Data()->selected[0], 3) << "cancelling leaves the index";
  // Found when the screen was first built: an id left from another screen
  // chose an icon past the grid.
  SetFocusedIconId(300);
  // Signal 1 confirms the focused icon, but 300 lies outside the grid's ids 7 to 48, so the record
  // stays as it was.
  m_control->Message(PegMessage(PegSignalType(1, kPegSigClicked), m_control));
  Run();
  EXPECT_EQ(Data()->chosen, 0);
  EXPECT_EQ(Data()->selected[0], 3);
}

TEST(IconSelectionRecord, ResetEmptiesTheTextsAndTheWord) {
  // Made first, so that it outlives the record, which clears it again as it goes.
  WCHAR outside[8] = {u'x', 0};
  IconSelectionData d;
  d.textA[0] = u'a';
  d.textB[0] = u'b';
  // The record holds only a pointer to the caller's buffer, and Reset empties the text through it.
  d.external = outside;
  d.word = 9;
  d.selected[0] = 4;
  d.Reset();
  EXPECT_EQ(d.textA[0], 0);
  EXPECT_EQ(d.textB[0], 0);
  EXPECT_EQ(outside[0], 0);
  EXPECT_EQ(d.word, 0);
  EXPECT_EQ(d.selected[0], 4) << "the index is the caller's to read";
}

}  // namespace
