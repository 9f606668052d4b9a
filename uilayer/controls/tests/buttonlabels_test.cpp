// Labels on a bitmap button: the button's face shows through them, and a
// label drawn alone (its text changed) has the button draw anew.
#include "ui/buttonlabels.h"

#include <vector>

#include "controlsfixture.h"
#include "peg/pegwidgets.h"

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

}  // namespace
