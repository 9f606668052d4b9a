// A map widget asked to draw a marker its pack lacks says so in the error
// log once, however often it redraws, and draws the map all the same.
#include <cstring>
#include <string>
#include <vector>

#include "controlsfixture.h"
#include "ovnerrorlog.h"
#include "townengine.h"

namespace {

struct MissingBitmapTest : ctest::KitFixture {
  mwtest::TownEngine engine;
  void TearDown() override {
    delete screen->Remove(screen->First(), false);
    engine.Stop();
  }
};

int CountMessages(const char* text) {
  const int32_t n = ovnErrorLogQuery();
  if (n <= 0) return 0;
  std::vector<char> b(static_cast<size_t>(n) * 128);
  if (ovnErrorLogRead(0, n, b.data()) != 0) return -1;
  int found = 0;
  for (int32_t i = 0; i < n; ++i)
    if (std::string(&b[static_cast<size_t>(i) * 128], 128).find(text) != std::string::npos) ++found;
  return found;
}

TEST_F(MissingBitmapTest, AMissingMarkerIsLoggedOnce) {
  std::string error;
  ASSERT_TRUE(engine.Start("mapwidget_missing", &error)) << error;
  ASSERT_EQ(ovnErrorLogInit("\\HDD\\USER\\", 0), 0);
  auto* widget = new CMapWidget(70, {20, 20, 219, 279}, engine.Database(), 100, 100);
  widget->ShowNorthArrow(true);  // no north-arrow bitmap was given
  screen->Add(widget);
  Run();
  for (int i = 0; i < 3; ++i) {
    widget->Invalidate();
    widget->Draw();
  }
  EXPECT_EQ(CountMessages("marker bitmap is missing"), 1);
}

}  // namespace
