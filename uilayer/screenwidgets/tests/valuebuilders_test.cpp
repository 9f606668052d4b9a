// The builders of the value widgets' tags: on the table with the others,
// the framed text box's frame slots, the combo box's colours and
// items, the bars and the text or edit box a record asks for.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/skinbars.h"
#include "ui/skinscroll.h"
#include "ui/textboxes.h"
#include "ui/widgetbuilders.h"
#include "widgetfixture.h"

namespace {

using ctest::LayoutWriter;

// Writes layout records byte by byte, loads them through the layout loader into the fixture's
// screen and checks the widgets that come out. Tests find a widget by the id put in its record, or
// by its type where no id was written. The widget builders are registered during set-up, before a
// record is loaded, and the engine knows the layout reader only while a load runs.
struct ValueBuilderTest : ctest::KitFixture {
  void SetUp() override {
    KitFixture::SetUp();
    RegisterWidgetBuilders();
  }
  // The reader lives on this stack frame, so the result is saved and the engine's pointer cleared
  // before returning. The widgets stay on the screen, and a second load adds to those of the
  // first.
  bool Load(LayoutWriter& w, uint32_t handle) {
    LayoutReader reader(&w.tables, nullptr);
    CGuiEngine::Instance()->SetLayoutReader(&reader);
    LayoutLoader loader(screen);
    const bool ok = loader.Load(w.Node(handle), nullptr);
    CGuiEngine::Instance()->SetLayoutReader(nullptr);
    return ok;
  }
};

// Every tag of the table but the factories' (2, 17) and the containers
// (28, 36) has its builder once the widget builders are in.
TEST_F(ValueBuilderTest, EveryTableTagButFactoriesAndContainersHasABuilder) {
  for (const LayoutTagInfo& t : LayoutLoader::TagTable()) {
    const bool none =
        t.tag == 2 || t.tag == 17 || t.tag == kLayoutTagGroup || t.tag == kLayoutTagNotebook;
    // Comparing both sides for equality catches a missing builder and also one that turns up on a
    // tag that should have none.
    EXPECT_EQ(t.builder == nullptr, none) << "tag " << t.tag;
  }
}

// Record position and slot differ for some ids. Position 7 holds 808 and belongs in slot 8,
// position 8 holds 807 and belongs in slot 7, so swapped corners would show in the pixels.
TEST_F(ValueBuilderTest, FramedTextBoxFrameIdsLandInTheirSlots) {
  // Record order 0, 3, 1, 4, 2, 5, 6, 8, 7: the corners by their pixels.
  wtest::InstallBitmaps({{800, 40, 40, PegRgb(200, 200, 200)},
                         {805, 4, 4, PegRgb(250, 0, 0)},
                         {806, 4, 4, PegRgb(0, 250, 0)},
                         {807, 4, 4, PegRgb(0, 0, 250)},
                         {808, 4, 4, PegRgb(250, 250, 0)}});
  LayoutWriter w;
  uint8_t* b = w.Record(11);
  // The rectangle takes the first 8 bytes, the control id sits at 8, and the nine frame ids follow
  // at 10, 12 and so on up to 26.
  LayoutWriter::Rect(b, 20, 20, 119, 69);
  ce::put_le16(b + 8, 90);
  const uint16_t ids[9] = {800, 0, 0, 0, 0, 805, 806, 808, 807};
  for (int i = 0; i < 9; ++i) ce::put_le16(b + 10 + 2 * i, ids[i]);
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top));
  auto* box = dynamic_cast<CFramedTextBox*>(screen->Find(90, false));
  ASSERT_NE(box, nullptr);
  Run();
  // The right and bottom edges belong to the rectangle, so the four corners can be read without
  // subtracting one.
  const PegRect r = box->Rect();
  EXPECT_EQ(At(r.left, r.top), PegRgb(250, 0, 0));       // slot 5, top-left
  EXPECT_EQ(At(r.right, r.top), PegRgb(0, 250, 0));      // slot 6, top-right
  EXPECT_EQ(At(r.right, r.bottom), PegRgb(0, 0, 250));   // slot 7, bottom-right
  EXPECT_EQ(At(r.left, r.bottom), PegRgb(250, 250, 0));  // slot 8, bottom-left
}

// Loads one box without items and one with two, then two tall ones whose laid-out rectangles
// overlap.
TEST_F(ValueBuilderTest, ComboBoxesTakeTheirColoursAndItems) {
  LayoutWriter w;
  uint8_t* empty = w.Record(15);
  LayoutWriter::Rect(empty, 10, 10, 129, 29);
  ce::put_le16(empty + 8, 91);
  uint8_t* two = w.Record(15);
  LayoutWriter::Rect(two, 10, 40, 129, 59);
  ce::put_le16(two + 8, 92);
  // The item texts start at byte 10 of the record, parted by a bar, so this one gives two items.
  std::strcpy(reinterpret_cast<char*>(two + 10), "Metres|Feet");
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top));
  auto* a = dynamic_cast<CPlainComboBox*>(screen->Find(91, false));
  auto* b = dynamic_cast<CPlainComboBox*>(screen->Find(92, false));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(a->GetColour(kPegColourText), 21);
  EXPECT_EQ(a->GetColour(kPegColourSelectedText), 22);
  EXPECT_EQ(a->GetColour(kPegColourSelected), 24);
  EXPECT_EQ(a->GetColour(kPegColourNormal), 25);
  EXPECT_EQ(b->Count(), 2);
  // A box with items starts on its first one.
  EXPECT_EQ(b->Selected(), 0);
  // Rectangles with room for the dropped list: the field is their top row,
  // so the field laid out 30 pixels below stays uncovered.
  LayoutWriter tall;
  uint8_t* first = tall.Record(15);
  // The record spans 50 to 150 and the next one starts at 80. They stay apart only because a box
  // shrinks to its field row.
  LayoutWriter::Rect(first, 10, 50, 230, 150);
  ce::put_le16(first + 8, 93);
  uint8_t* second = tall.Record(15);
  LayoutWriter::Rect(second, 10, 80, 230, 180);
  ce::put_le16(second + 8, 94);
  ASSERT_TRUE(Load(tall, tall.List()));
  auto* c = dynamic_cast<CPlainComboBox*>(screen->Find(93, false));
  auto* e = dynamic_cast<CPlainComboBox*>(screen->Find(94, false));
  ASSERT_TRUE(c && e);
  EXPECT_EQ(c->Rect().top, 50);
  EXPECT_LT(c->Rect().bottom, e->Rect().top);
  EXPECT_EQ(a->Rect().bottom, 29) << "a one-row rectangle stays as laid out";
}

// Four listed records and one unlisted one are built; the flag and text bytes decide which widget
// appears and what it shows.
TEST_F(ValueBuilderTest, BarsAndBoxesFollowTheirRecordsFlags) {
  LayoutWriter w;
  uint8_t* bar = w.Record(25);
  // Only the rectangle is written here, so the value of 40 checked below does not come from this
  // test's bytes.
  LayoutWriter::Rect(bar, 10, 10, 109, 29);
  uint8_t* hidden = w.Record(27);
  LayoutWriter::Rect(hidden, 10, 40, 109, 49);
  // A 1 at byte 8 asks for the hidden form of the scroll bar.
  ce::put_le32(hidden + 8, 1);
  uint8_t* edit = w.Record(38);
  LayoutWriter::Rect(edit, 10, 60, 109, 79);
  ce::put_le16(edit + 44, 93);
  // Both tag 38 records keep their id at byte 44. The 1 at byte 52 makes this one an edit box; the
  // other leaves it unset and becomes a framed text box.
  edit[52] = 1;
  uint8_t* text = w.Record(38);
  LayoutWriter::Rect(text, 10, 90, 109, 109);
  std::strcpy(reinterpret_cast<char*>(text + 8), "Notes");
  ce::put_le16(text + 44, 94);
  const uint32_t top = w.List();
  ASSERT_TRUE(Load(w, top));
  bool progress = false, hiddenBar = false;
  // The two bars were given no id, so they are found by type. A bar that was not built leaves its
  // flag false.
  for (PegThing* c = screen->First(); c; c = c->Next()) {
    if (auto* p = dynamic_cast<CSkinProgressBar*>(c)) progress = p->Value() == 40;
    if (dynamic_cast<CHiddenHScrollBar*>(c)) hiddenBar = true;
  }
  EXPECT_TRUE(progress);
  EXPECT_TRUE(hiddenBar);
  auto* e = dynamic_cast<CEditText*>(screen->Find(93, false));
  ASSERT_NE(e, nullptr);
  // No text was written for the edit box, and it is expected to start with a zero.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e->DataGet())), u"0");
  auto* f = dynamic_cast<CFramedTextBox*>(screen->Find(94, false));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(f->DataGet())), u"Notes");

  // This buffer starts with the 4-byte tag and the body follows, hence the added 4 in each offset.
  // The braces zero the bytes that are not set.
  LayoutRecordBuffer steps{};
  ce::put_le32(steps.data(), 30);
  LayoutWriter::Rect(steps.data() + 4, 10, 120, 209, 139);
  ce::put_le16(steps.data() + 4 + 8, 95);
  ce::put_le32(steps.data() + 4 + 20, 5);
  ce::put_le32(steps.data() + 4 + 24, 3);
  ASSERT_TRUE(BuildUnlistedWidget(screen, steps));
  auto* s = dynamic_cast<CStepBar*>(screen->Find(95, false));
  ASSERT_NE(s, nullptr);
  // The 3 comes from body offset 24; the 5 at offset 20 must not be taken for the value.
  EXPECT_EQ(s->Value(), 3);
}

}  // namespace
