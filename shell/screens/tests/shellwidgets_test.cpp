// The shell's widget forms while its GUI engine runs: the level bar as the
// volume and brightness screen's layout builds it on tag 29 (segments of
// the pack's progress images on the frame buffer, a tap setting the value
// from the pen's place and telling the parent, the UI layer's sliding
// panel back on the tag after the engine's shutdown) and the video test's
// caption drawn as the shell's strip.
#include "shell/shelllevelbar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "pgfart.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "shell/layoutprovider.h"
#include "shell/shellcaptionbar.h"
#include "shell/shellcombo.h"
#include "shell/shelllistpanel.h"
#include "shell/shellprofilechart.h"
#include "ui/colorscheme.h"
#include "shell/shellguiengine.h"
#include "shell/shellimagepack.h"
#include "shell/shellkeymapper.h"
#include "shell/shellresources.h"
#include "ui/layoutloader.h"
#include "screenfixture.h"

namespace {

// The screen's owner of the children: keeps the signals it is sent.
struct Owner : PegWindow {
  Owner() : PegWindow(PegRect{0, 0, 239, 319}) {}
  std::vector<WORD> signals;
  int Message(const PegMessage& m) override {
    if (m.type >= 0x8000) {
      signals.push_back(m.type);
      EXPECT_EQ(m.param, 0);
      EXPECT_EQ(m.words[0], 0);
      return 0;
    }
    return PegWindow::Message(m);
  }
};

class ShellWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    screentest::StartEngine(window_, &keys_);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(RegisterPackBitmap(44 + i, 100 + i));
  }
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
  }
  // Screen 39's children loaded onto the owner.
  void LoadVolumeAndBrightness(Owner& owner) {
    CShellLayoutProvider* p = CShellLayoutProvider::Shell();
    LayoutFrame f{};
    ASSERT_TRUE(p->GetScreenFrame(39, &f));
    ASSERT_TRUE(p->SelectScreen(39));
    uint32_t tag = 0;
    const uint8_t* body = nullptr;
    ASSERT_TRUE(p->NextRecord(&tag, &body));
    ASSERT_EQ(tag, 2u);
    LayoutLoader loader(&owner);
    ASSERT_TRUE(loader.Load(p->List(ce::get_le32(body + 16)), nullptr));
  }

  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  ShellKeyMapper keys_;
  HWND window_ = nullptr;
};

TEST_F(ShellWidgets, VolumeScreensBarsDrawTheirSegmentsAndATapSetsTheValue) {
  Owner owner;
  LoadVolumeAndBrightness(owner);
  auto* brightness = dynamic_cast<CShellLevelBar*>(owner.Find(358, true));
  auto* volume = dynamic_cast<CShellLevelBar*>(owner.Find(360, true));
  ASSERT_NE(brightness, nullptr) << "tag 29 builds the shell's level bar";
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Step(), 10);
  EXPECT_EQ(brightness->Step(), 1);
  EXPECT_EQ(volume->Value(), 0);
  PegThing::Presentation()->Add(&owner);
  for (CShellLevelBar* bar : {brightness, volume}) {
    bar->SetImages(44, 45, 46);
    bar->SetRange(0, 10);
  }
  brightness->SetValue(6);
  volume->SetValue(12);  // kept within the range
  EXPECT_EQ(volume->Value(), 10);
  PegThing::Presentation()->DrawPending();
  brightness->Draw();
  volume->Draw();
  // The segments are 18 wide, 5 apart: the seventh of brightness is unlit.
  const PegBitmap* seg = PegGetBitmap(45);
  const PegBitmap* back = PegGetBitmap(44);
  ASSERT_NE(seg, nullptr);
  ASSERT_NE(back, nullptr);
  auto pixelOf = [](const PegBitmap* b, int x, int y) {
    return static_cast<PegColour>(ce::get_le16(b->data + 2 * (y * b->width + x)));
  };
  const PegRect r = brightness->Rect();
  const int midY = r.top + (r.bottom - r.top + 1 - seg->height) / 2 + seg->height / 2;
  PegScreen* screen = PegThing::Screen();
  EXPECT_EQ(screen->GetPixel(r.left + 5 * 23 + 9, midY), pixelOf(seg, 9, seg->height / 2));
  EXPECT_EQ(screen->GetPixel(r.left + 6 * 23 + 9, midY), pixelOf(back, 6 * 23 + 9, midY - r.top));
  const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
  std::filesystem::create_directories(snaps);
  EXPECT_TRUE(ce::write_png_565(snaps + "/level_bars.png", screen->Pixels(), screen->Width(),
                                screen->Height()));
  // A tap on a segment lights it and those before; the range holds.
  struct Tap {
    int x;
    int32_t low, value;
  } taps[] = {{r.left + 1, 0, 1}, {r.left + 3 * 23 + 4, 0, 4}, {r.right, 0, 10}, {r.left, 3, 3}};
  for (const Tap& t : taps) {
    brightness->SetRange(t.low, 10);
    SCOPED_TRACE(t.x);
    PegMessage down(kPegMsgPointerDown, brightness);
    down.point = PegPoint{static_cast<SHORT>(t.x), static_cast<SHORT>(r.top + 5)};
    brightness->Message(down);
    EXPECT_EQ(brightness->Value(), t.value);
  }
  EXPECT_EQ(owner.signals, (std::vector<WORD>{38505, 38505, 38505, 38505}));
  PegThing::Presentation()->Remove(&owner, false);
}

TEST_F(ShellWidgets, AfterTheShellsEngineTag29IsTheUiLayersAgain) {
  CShellGuiEngine::Instance()->Shutdown();
  Owner owner;
  CShellLayoutProvider* p = CShellLayoutProvider::Shell();
  LayoutFrame f{};
  ASSERT_TRUE(p->GetScreenFrame(39, &f));
  ASSERT_TRUE(p->SelectScreen(39));
  const uint8_t* body = nullptr;
  ASSERT_TRUE(p->NextRecord(nullptr, &body));
  LayoutLoader loader(&owner);
  loader.Load(p->List(ce::get_le32(body + 16)), nullptr);
  EXPECT_EQ(dynamic_cast<CShellLevelBar*>(owner.Find(358, true)), nullptr);
  screentest::StartEngine(window_, &keys_);  // for the fixture's shutdown
}

}  // namespace

namespace {

// The video test's caption record (screen 58) as the shell draws it.
TEST_F(ShellWidgets, CaptionBarIsTheShellsStripWithTheCaptionOnItsMiddleLine) {
  Owner owner;
  CShellLayoutProvider* p = CShellLayoutProvider::Shell();
  LayoutFrame f{};
  ASSERT_TRUE(p->GetScreenFrame(58, &f));
  ASSERT_TRUE(p->SelectScreen(58));
  uint32_t tag = 0;
  ASSERT_TRUE(p->NextRecord(&tag, nullptr));
  ASSERT_EQ(tag, 39u);
  LayoutLoader loader(&owner);
  // Only the caption record: its builder reads it from the provider.
  const LayoutTagInfo* info = nullptr;
  for (const LayoutTagInfo& t : LayoutLoader::TagTable())
    if (t.tag == 39) info = &t;
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->builder(loader, *p));
  CShellCaptionBar* bar = nullptr;
  for (PegThing* c = owner.First(); c; c = c->Next())
    if (auto* b = dynamic_cast<CShellCaptionBar*>(c)) bar = b;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Text(), u"Video test");
  EXPECT_EQ(owner.Find(1003, true), nullptr) << "screen 58 has no close key";
  RegisterShellFonts(false);
  PegThing::Presentation()->Add(&owner);
  PegScreen* screen = PegThing::Screen();
  screen->ClearJournal();
  bar->Draw();
  const PegRect r = bar->Rect();
  const UiBrush* band = CColorScheme::Instance()->GetEntry(15);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(screen->GetPixel(r.right - 1, r.top + 1), band->fill);
  EXPECT_EQ(screen->GetPixel(r.right - 1, r.top + 29), band->fill);
  bool drawn = false;
  for (const PegTextRecord& t : screen->TextJournal()) {
    if (t.text != u"Video test") continue;
    drawn = true;
    EXPECT_EQ(t.rect.left, r.left);
    EXPECT_EQ(t.rect.top, r.top + 15 - PegGetFont(kShellFontTitle)->height / 2);
  }
  EXPECT_TRUE(drawn);
  PegThing::Presentation()->Remove(&owner, false);
}

}  // namespace

namespace {

// The parent of a list panel: keeps the keys the panel hands on.
struct KeyParent : PegWindow {
  KeyParent() : PegWindow(PegRect{0, 0, 239, 319}) {}
  std::vector<SHORT> keys;
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgKeyDown) {
      keys.push_back(m.param);
      return 0;
    }
    return PegWindow::Message(m);
  }
};

TEST_F(ShellWidgets, ListPanelStacksItsRowsAndMovesTheSelectedRowWithTheKeys) {
  KeyParent parent;
  auto* panel = new CShellListPanel(PegRect{0, 50, 239, 139}, 30);
  std::vector<PegThing*> rows;
  for (WORD i = 0; i < 5; ++i) {
    auto* row = new PegThing(PegRect{0, 0, 239, 29}, static_cast<WORD>(900 + i), kPegStyleEnabled);
    row->AddStatus(kPegStatTabStop | kPegStatFocus);
    panel->AddToEnd(row, false);
    rows.push_back(row);
  }
  parent.Add(panel, false);
  PegThing::Presentation()->Add(&parent);
  PegMessage show(kPegMsgShow, panel);
  panel->Message(show);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i]->Rect().top, 50 + 30 * static_cast<int>(i) + panel->Offset()) << i;
  ASSERT_EQ(panel->CurrentRow(), rows[0]);
  // With the input focus the current row is drawn selected.
  panel->Message(PegMessage(kPegMsgCurrent, panel));
  EXPECT_TRUE(rows[0]->Style() & CShellListPanel::kSelectedRow);
  // Up on the first row goes on to the parent; down moves the selection.
  panel->Message(PegMessage(kPegMsgKeyDown, panel, kPegKeyUp));
  EXPECT_EQ(parent.keys, (std::vector<SHORT>{kPegKeyUp}));
  for (int i = 0; i < 3; ++i) panel->Message(PegMessage(kPegMsgKeyDown, panel, kPegKeyDown));
  ASSERT_EQ(panel->CurrentRow(), rows[3]);
  EXPECT_FALSE(rows[0]->Style() & CShellListPanel::kSelectedRow);
  EXPECT_TRUE(rows[3]->Style() & CShellListPanel::kSelectedRow);
  // The fourth row lies below the panel's first three: it was scrolled in.
  EXPECT_LE(rows[3]->Rect().bottom, panel->ClientRect().bottom);
  // Losing the focus takes the selection away.
  panel->Message(PegMessage(kPegMsgNotCurrent, panel));
  EXPECT_FALSE(rows[3]->Style() & CShellListPanel::kSelectedRow);
  PegThing::Presentation()->Remove(&parent, false);
}

}  // namespace

namespace {

// The screen under a combo box: keeps the list-select signals it gets.
struct ComboParent : PegWindow {
  ComboParent() : PegWindow(PegRect{0, 0, 239, 319}) {}
  std::vector<std::pair<WORD, LONG>> selected;
  int Message(const PegMessage& m) override {
    if (m.type >= 0x8000) {
      selected.push_back({m.type, m.words[0]});
      return 0;
    }
    return PegWindow::Message(m);
  }
};

void DrainQueue() {
  PegMessage m;
  while (PegThing::MessageQueue()->TryTake(&m)) PegThing::Presentation()->Dispatch(m);
}

TEST_F(ShellWidgets, ComboPopupTakesAClickedRowOrKeepsTheEarlierChoiceOnReturn) {
  ComboParent screen;
  auto* box = new CShellComboBox(PegRect{10, 50, 229, 73}, 700, CShellComboBox::kListSelectMask);
  for (int32_t i = 0; i < 4; ++i) box->AddChoice(u"Choice " + std::u16string(1, u'A' + i), 10 * i);
  screen.Add(box, false);
  PegThing::Presentation()->Add(&screen);
  EXPECT_EQ(box->Text(), u"Choice A");
  struct Case {
    const char* legend;
    SHORT key;  // 0: a tap on the third row
    int choice;
    size_t signals;
  } cases[] = {{"Return keeps the choice", 3, 0, 0},
               {"a tapped row is taken", 0, 2, 1},
               {"Escape after moving keeps it", 27, 2, 1},
               {"Enter takes the current row", 13, 3, 2},
               {"the same row again tells nobody", -13, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    box->Open();
    CShellComboPopup* popup = box->Popup();
    ASSERT_NE(popup, nullptr);
    popup->Message(PegMessage(kPegMsgShow, popup));
    ASSERT_NE(popup->CurrentRow(), nullptr);
    EXPECT_TRUE(popup->CurrentRow()->Style() & CShellListPanel::kSelectedRow);
    if (c.key == 0) {
      PegThing* third = popup->First()->Next()->Next();
      PegMessage down(kPegMsgPointerDown, popup);
      down.point = PegPoint{static_cast<SHORT>(third->Rect().left + 5),
                            static_cast<SHORT>(third->Rect().top + 5)};
      popup->Message(down);
    } else if (c.key == -13) {
      popup->Message(PegMessage(kPegMsgKeyDown, popup, 13));
    } else {
      popup->Message(PegMessage(kPegMsgKeyDown, popup, kPegKeyDown));
      popup->Message(PegMessage(kPegMsgKeyDown, popup, c.key));
    }
    EXPECT_EQ(box->Popup(), nullptr);
    DrainQueue();
    EXPECT_EQ(box->Choice(), c.choice);
    EXPECT_EQ(box->Text(), u"Choice " + std::u16string(1, static_cast<char16_t>(u'A' + c.choice)));
    ASSERT_EQ(screen.selected.size(), c.signals);
  }
  // The signal carries the row's value.
  EXPECT_EQ(screen.selected[0], (std::pair<WORD, LONG>{32780 + 16 * 700, 20}));
  EXPECT_EQ(screen.selected[1], (std::pair<WORD, LONG>{32780 + 16 * 700, 30}));
  PegThing::Presentation()->Remove(&screen, false);
}

}  // namespace

namespace {

TEST_F(ShellWidgets, ProfileChartPicksTheNearestPointAndItsKeysFollowTheModes) {
  PegWindow screen(PegRect{0, 0, 239, 319});
  auto* chart = new CShellProfileChart(PegRect{10, 60, 209, 179}, 720);
  screen.Add(chart, false);
  PegThing::Presentation()->Add(&screen);
  // Fewer than two values: nothing but the background is drawn.
  chart->SetSeries({5});
  chart->Message(PegMessage(kPegMsgShow, chart));
  chart->Draw();
  const PegRect a = chart->ChartArea();
  PegScreen* s = PegThing::Screen();
  const PegColour back = s->GetPixel(a.left + 50, a.bottom - 1);
  // Ten values rising then falling, the whole series shown.
  chart->SetSeries({0, 10, 20, 30, 40, 50, 40, 30, 20, 10});
  chart->SetSpan(0, 9);
  chart->SetGridCount(3);
  chart->Draw();
  EXPECT_NE(s->GetPixel(chart->PointOf(5).x, a.bottom - 1), back) << "the area is filled";
  const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
  std::filesystem::create_directories(snaps);
  EXPECT_TRUE(
      ce::write_png_565(snaps + "/profile_chart.png", s->Pixels(), s->Width(), s->Height()));
  // The pen picks the nearest drawn point and the mode becomes 1.
  PegMessage down(kPegMsgPointerDown, chart);
  const PegPoint seven = chart->PointOf(7);
  down.point = PegPoint{static_cast<SHORT>(seven.x + 2), static_cast<SHORT>(seven.y + 1)};
  chart->Message(down);
  EXPECT_EQ(chart->Current(), 7);
  EXPECT_EQ(chart->Mode(), 1);
  auto key = [&](SHORT k) { chart->Message(PegMessage(kPegMsgKeyDown, chart, k)); };
  key(kPegKeyRight);
  key(kPegKeyRight);
  key(kPegKeyRight);  // stays within the span
  EXPECT_EQ(chart->Current(), 9);
  // Up: the high end moves; it stays below the last index.
  key(kPegKeyUp);
  EXPECT_EQ(chart->Mode(), 3);
  EXPECT_TRUE(chart->HighLabel()->Style() & CShellProfileChart::kSelectedLabel);
  key(kPegKeyRight);
  EXPECT_EQ(chart->High(), 9);
  key(kPegKeyLeft);
  key(kPegKeyLeft);
  EXPECT_EQ(chart->High(), 7);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(chart->HighLabel()->DataGet())), u"7");
  // Up again: the low end, which stays at 0 or above.
  key(kPegKeyUp);
  EXPECT_EQ(chart->Mode(), 2);
  EXPECT_TRUE(chart->LowLabel()->Style() & CShellProfileChart::kSelectedLabel);
  EXPECT_FALSE(chart->HighLabel()->Style() & CShellProfileChart::kSelectedLabel);
  key(kPegKeyLeft);
  EXPECT_EQ(chart->Low(), 0);
  key(kPegKeyRight);
  EXPECT_EQ(chart->Low(), 1);
  // The high end's own signal sets it and its mode.
  PegMessage end(CShellProfileChart::kEndSignal, chart);
  end.source = chart->HighLabel();
  end.words[0] = 6;
  chart->Message(end);
  EXPECT_EQ(chart->High(), 6);
  EXPECT_EQ(chart->Mode(), 3);
  // Down twice: mode 1, then 0 and the key goes on.
  key(kPegKeyDown);
  EXPECT_EQ(chart->Mode(), 1);
  EXPECT_FALSE(chart->HighLabel()->Style() & CShellProfileChart::kSelectedLabel);
  key(kPegKeyDown);
  EXPECT_EQ(chart->Mode(), 0);
  // A span of one value next to the start grows to the next index.
  chart->SetSpan(1, 1);
  EXPECT_EQ(chart->High(), 2);
  chart->SetSpan(5, 5);
  EXPECT_EQ(chart->Low(), 4);
  PegThing::Presentation()->Remove(&screen, false);
}

}  // namespace
