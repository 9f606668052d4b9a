// Labels on a bitmap button: the button's face shows through them, and a
// label drawn alone (its text changed) has the button draw anew.
#include "ui/buttonlabels.h"

#include <vector>

#include "controlsfixture.h"
#include "peg/pegwidgets.h"
#include "ui/icontext.h"
#include "ui/scrollpanel.h"

namespace {

struct ButtonLabelTest : ctest::KitFixture {
  std::vector<WORD> face = std::vector<WORD>(100 * 30, 0x07E0);  // green
  PegBitmap bitmap{};
  PegBitmapEntry table[2] = {};
  PegResourceRecord record;
  PegBitmapButton* button = nullptr;
  CButtonLabel* label = nullptr;
  void Make() {
    bitmap.bpp = 16;
    bitmap.width = 100;
    bitmap.height = 30;
    bitmap.data = reinterpret_cast<const BYTE*>(face.data());
    table[0] = {&bitmap, 700, 0};
    record.bitmaps = table;
    PegInstallResources(record);
    button = new PegBitmapButton({10, 40, 109, 69}, 700, 5);
    label = new CButtonLabel({20, 45, 100, 64}, u"Save Track", 0, kPegFrameNone | kPegTextLeft);
    label->SetColour(kPegColourNormal, 0);  // black, as a layout's 0 gives
    button->Add(label, false);
    screen->Add(button);
    Run();
  }
};

TEST_F(ButtonLabelTest, TheFaceShowsThroughTheLabelDrawnWithOrWithoutItsButton) {
  Make();
  // The label's corner, away from its text: the button's face, not black.
  EXPECT_EQ(At(99, 63), 0x07E0);
  EXPECT_EQ(At(21, 46), 0x07E0);
  // Drawn alone, the label has its button draw: the face comes back
  // under it first.
  label->Draw();
  EXPECT_EQ(At(99, 63), 0x07E0);
  EXPECT_EQ(At(105, 45), 0x07E0) << "the button's face beside the label";
}

// A button in a group whose layout text (never enabled) lies over it: once
// its labels pass the taps on, a tap on the text clicks the button, and
// only while the button is enabled.
TEST_F(ButtonLabelTest, ATapOnAPassingLabelInAGroupClicksItsButton) {
  auto* panel = new CScrollPanel({0, 20, 239, 119});
  auto* row = new CIconButton({10, 30, 200, 60}, 0, 0, 0, 7, kPegStyleEnabled);
  row->Add(new PegPrompt({20, 35, 190, 55}, u"Set Alarm Clock", 0, kPegFrameNone));
  LetLabelsPassTaps(row);
  panel->AddToEnd(row);
  screen->Add(panel);
  Run();
  Tap(100, 45);
  EXPECT_EQ(screen->signals, (std::vector<WORD>{PegSignalType(7, kPegSigClicked)}));
  screen->signals.clear();
  DisableControl(row);
  Tap(100, 45);
  EXPECT_TRUE(screen->signals.empty());
}

}  // namespace
