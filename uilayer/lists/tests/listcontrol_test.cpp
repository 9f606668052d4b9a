// List controls on the kit's screen: rows placed, grown and cleared, taps
// turned into user messages for the screen; the virtual list control over
// 1,000 waypoints stored through the user data layer.
#include <algorithm>

#include "controlsfixture.h"
#include "peg/pegresource.h"
#include "storedwaypoints.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "ui/twolinerow.h"
#include "ui/virtuallist.h"

namespace {

using ctest::W;

// A screen that keeps the user messages its list controls send.
class UserScreen : public CBaseControl {
 public:
  UserScreen() : CBaseControl(60, {0, 0, 239, 296}, 0, nullptr, nullptr) {}
  int Message(const PegMessage& m) override {
    // Keeps types from 0x4000 up to, but not including, the first signal, so control signals never
    // land in `got`. The message still goes on to the base class afterwards.
    if (m.type >= 0x4000 && m.type < kPegMsgFirstSignal) got.push_back({m.type, m.param});
    return CBaseControl::Message(m);
  }
  std::vector<std::pair<WORD, int>> got;
};

// Puts a UserScreen on the kit's screen as the parent of the lists under test, so whatever a list
// sends upwards can be read from `user->got`.
struct Lists : ctest::KitFixture {
  UserScreen* user = nullptr;
  void SetUp() override {
    ctest::KitFixture::SetUp();
    user = new UserScreen;
    screen->Add(user);
    // A 12-pixel-wide icon, id 7.
    static std::vector<WORD> px(12 * 12, 0x001F);
    // Pixels, icon and table are static because they point at one another and must outlive SetUp;
    // only the record that carries the table is local.
    static const PegBitmap icon{0, 16, 12, 12, 0, 0, reinterpret_cast<const BYTE*>(px.data())};
    static const PegBitmapEntry entries[] = {{&icon, 7, 0}, {nullptr, 0, 0}};
    PegResourceRecord rec;
    rec.bitmaps = entries;
    PegInstallResources(rec);
  }
  CListControl* MakeList(const PegRect& r = {20, 30, 219, 249}) {
    auto* list = new CListControl(47, r, 47);
    // EXPECT rather than ASSERT: a fatal gtest assertion returns void, which a helper that returns
    // the list cannot do.
    EXPECT_TRUE(AddAndInitialize(user, list));
    return list;
  }
};

constexpr DWORD kRowLook = kPegStyleEnabled | kPegTextLeft;

TEST_F(Lists, RowsStartInsideTheListAndFollowEachOtherLineByLine) {
  // Never added to a parent or initialised, so it has no inner list. Adding must drop the row and
  // clearing must do no harm, and the test deletes the control itself.
  auto* early = new CListControl(47, {0, 0, 99, 99}, 47);
  early->AddRow(W(u"lost"), nullptr, kRowLook, true, 0, 0, 0, 0);  // no inner list yet
  EXPECT_EQ(early->First(), nullptr);
  early->RemoveAllRows();
  delete early;

  CListControl* list = MakeList();
  CScrollList* inner = list->InnerList();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Id(), 30);
  EXPECT_EQ(inner->Rect(), list->Rect());
  EXPECT_TRUE(inner->Style() & 0x2000);
  EXPECT_FALSE(list->Status() & 0x8000);

  const PegRect& c = list->ClientRect();
  list->AddRow(W(u"North cairn"), nullptr, kRowLook, true, 0, 0, 0, 0);
  list->AddRow(W(u"South cairn"), nullptr, kRowLook, true, 0, 0, 7, 0);
  // Set around this one row and cleared before the next, which is expected back at 21 lines.
  list->doubleHeight = 1;
  // The bar in the text parts the two lines: the redraw check below looks for "No Place was found"
  // and "for this search." as separate texts.
  list->AddMultiLineRow(W(u"No Place was found|for this search."), nullptr, 100, kRowLook, true, 0,
                        0, 0, 0, nullptr);
  list->doubleHeight = 0;
  list->AddRow(W(u"Far beyond"), nullptr, kRowLook, true, 0, 0, 999, 0);
  ASSERT_EQ(inner->Count(), 4);

  struct Row {
    int top, lines;
  };
  // Rows touch without a gap, each top being the previous top plus its height: 2 + 21 = 23, 23 +
  // 21 = 44, and 44 + 41 = 85 after the tall row.
  const Row rows[] = {{c.top + 2, 21}, {c.top + 23, 21}, {c.top + 44, 41}, {c.top + 85, 21}};
  for (int i = 0; i < 4; ++i) {
    const PegRect r = inner->GetItem(i)->Rect();
    EXPECT_EQ(r.top, rows[i].top) << i;
    EXPECT_EQ(r.Height(), rows[i].lines) << i;
    EXPECT_EQ(r.left, c.left + 2) << i;
  }
  // The text inset: the icon's width + 10; none or one past the table, 10.
  EXPECT_EQ(static_cast<CIconText*>(inner->GetItem(0))->Bitmap(2), 0);
  EXPECT_EQ(static_cast<CIconText*>(inner->GetItem(1))->Bitmap(2), 7);
  EXPECT_EQ(ListIconInset(0), 10);
  // The installed icon is 12 wide, so 12 + 10 = 22.
  EXPECT_EQ(ListIconInset(7), 22);
  EXPECT_EQ(ListIconInset(999), 10);
  EXPECT_NE(dynamic_cast<CTwoLineRow*>(inner->GetItem(2)), nullptr);

  // Inserting at the top selects the new row; the others move down.
  list->InsertRow(W(u"Summit"), nullptr, 0, kRowLook, 0, 0, 0);
  EXPECT_EQ(inner->GetSelectedIndex(), 0);
  // North cairn was at 2 and moves down by the new row's 21 lines, to 23.
  EXPECT_EQ(inner->GetItem(1)->Rect().top, c.top + 23);

  Run();
  const auto texts = Redrawn();
  for (const char16_t* t : {u"Summit", u"North cairn", u"South cairn", u"No Place was found",
                            u"for this search.", u"Far beyond"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << std::u16string(t).size();
  Snap("list_control_rows");

  list->RemoveAllRows();
  EXPECT_EQ(inner->Count(), 0);
  // A second clear on an empty list must be harmless, and the next row must start at the top again
  // instead of below the removed ones.
  list->RemoveAllRows();
  list->AddRow(W(u"Again"), nullptr, kRowLook, true, 0, 0, 0, 0);
  EXPECT_EQ(inner->GetItem(0)->Rect().top, c.top + 2);
}

TEST_F(Lists, ATappedRowReachesTheScreenAsOneUserMessageByRowKind) {
  CListControl* list = MakeList();
  for (const char16_t* t : {u"One", u"Two", u"Three"})
    list->AddRow(W(t), nullptr, kRowLook, true, 0, 0, 0, 0);
  Run();
  // Both taps below use this rectangle; 10 lines down is about the middle of a 21-line row.
  const PegRect second = list->InnerList()->GetItem(1)->Rect();
  Tap(second.left + 20, second.top + 10);
  ASSERT_EQ(user->got.size(), 1u);
  EXPECT_EQ(user->got[0].first, kListMsgRowTapped);
  EXPECT_EQ(list->InnerList()->GetSelectedIndex(), 1);

  // The same tap now has to give the activate message with 100 in place of the row-tapped message,
  // so the row kind alone decides which one the screen gets.
  list->SetRowKind(2);
  // Emptied so that the count of one covers this tap alone.
  user->got.clear();
  Tap(second.left + 20, second.top + 10);
  ASSERT_EQ(user->got.size(), 1u);
  EXPECT_EQ(user->got[0], std::make_pair(WORD{kListMsgActivate}, 100));

  // The list's own selection signal and a button with id 1.
  user->got.clear();
  // Handed straight to the list, with no tap involved. 30 is the inner list's id, and its
  // selection signal must not turn into a user message.
  list->Message(PegMessage(PegSignalType(30, kPegSigListSelect), list));
  EXPECT_TRUE(user->got.empty());
  // Row kind 2 is still set here, and a click from id 1 gives the same message as a tapped row.
  list->Message(PegMessage(PegSignalType(1, kPegSigClicked), list));
  ASSERT_EQ(user->got.size(), 1u);
  EXPECT_EQ(user->got[0], std::make_pair(WORD{kListMsgActivate}, 100));
}

// Text rows of row kind 2 lie on the image their id names, or on that
// palette colour where no image has the id; ids past the palette's end
// name images.
TEST_F(Lists, TextRowsOfRowKindTwoLieOnTheirImageElseTheirPaletteColour) {
  CListControl* list = MakeList();
  list->SetRowKind(2);
  struct Case {
    WORD background;
    PegColour expected;
  };
  // Id 7 is the icon from SetUp, filled with 0x001F, so that colour shows; id 2 has no image and
  // falls back to the palette.
  const Case cases[] = {{7, 0x001F}, {2, PegGetColour(2)}};
  for (const Case& c : cases)
    list->AddRow(W(u"Row"), nullptr, kRowLook, true, c.background, 0, 0, 0);
  Run();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const PegRect r = list->InnerList()->GetItem(i)->Rect();
    // One pixel in from the row's corner, where the background shows and not the text.
    EXPECT_EQ(At(r.left + 1, r.top + 1), cases[i].expected);
  }
}

// Holds the stored names for the whole suite; a function-local static is built on first use.
std::vector<std::u16string>& Names() {
  static std::vector<std::u16string> names;
  return names;
}

struct StoredList : Lists {
  // gtest runs this once before the suite's first test, so the thousand waypoints are not stored
  // again for each test.
  static void SetUpTestSuite() { Names() = ctest::StoreWaypoints(1000); }
};

TEST_F(StoredList, TheVirtualListControlShowsAThousandStoredWaypoints) {
  ASSERT_EQ(Names().size(), 1000u);
  auto* list = new CVirtualListControl(50, {0, 20, 239, 269});
  list->AddItem(W(u"not yet"), kRowLook, 0, 0, 0, 0);  // no inner list: ignored
  ASSERT_TRUE(AddAndInitialize(user, list));
  CDescriptorList* inner = list->InnerList();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Id(), 35);
  EXPECT_EQ(inner->RowHeight(), 25);
  EXPECT_EQ(inner->GetItemCount(), 0);

  for (const std::u16string& n : Names())
    list->AddItem(W(n.c_str()), kRowLook | kPegFrameThin, 0, 0, 7, 0);
  EXPECT_EQ(inner->VisibleCount(), 0);  // shown at the refresh
  list->Refresh();
  EXPECT_EQ(inner->GetItemCount(), 1000);
  EXPECT_EQ(inner->VisibleCount(), 10);
  // Made the current thing so that the direction keys sent below reach the inner list.
  kit.Presentation().SetCurrentThing(inner);
  Run();
  auto texts = Redrawn();
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(std::find(texts.begin(), texts.end(), Names()[static_cast<size_t>(i)]), texts.end());
  Snap("virtual_list_control_waypoints");

  // Fifteen steps from row 0 end at row 15. Only ten rows fit, so the list must have scrolled:
  // name 15 is drawn and name 0 is not.
  for (int i = 0; i < 15; ++i) Key(kPegKeyDown);
  EXPECT_EQ(inner->GetCurrentIndex(), 15);
  texts = Redrawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), Names()[15]), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), Names()[0]), texts.end());

  // A tap on a row: one message to the screen.
  user->got.clear();
  Tap(100, 20 + 25 * 3 + 12);
  ASSERT_EQ(user->got.size(), 1u);
  EXPECT_EQ(user->got[0].first, kListMsgRowTapped);

  // Texts are kept to 30 characters; the row's inset follows its icon.
  list->ClearItems();
  EXPECT_EQ(inner->GetItemCount(), 0);
  const std::u16string longName = u"Cairn on the long ridge above the lake";
  list->AddItem(W(longName.c_str()), kRowLook, 0, 0, 0, 0);
  list->Refresh();
  Run();
  texts = Redrawn();
  // The name has 38 characters and the 30th is a space. The stored text keeps that space, whereas
  // the drawn text checked below ends at "above", after 29.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<CIconText*>(inner->Row(0))->DataGet())),
            longName.substr(0, 30));
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Cairn on the long ridge above"), texts.end());
}

}  // namespace
