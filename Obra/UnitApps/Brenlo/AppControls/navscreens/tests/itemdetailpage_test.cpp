// The item detail page's Go To under the GUI engine: the modal path from
// the current position to the item, Enter starting the route and Escape
// starting nothing; keys released on the page.
#include "navscreens/itemdetailpage.h"

#include <gtest/gtest.h>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/uiscript.h"
#include "cetest/deviceroot.h"
#include "enginehost.h"
#include "mainmapcontrol.h"
#include "navcommon/position.h"
#include "ovncontainers.h"
#include "peg/pegkit.h"
#include "screenlayout.h"
#include "standins/routemanager.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"

namespace {

constexpr int kTop = 23;

// A screen with the detail page (class 3212) and its Go To button 120.
struct DetailLayout : layouttest::ScreenLayout {
  DetailLayout() {
    std::vector<uint8_t>& b = Body(28, {20, 200, 120, 240});
    ce::put_le16(&b[8], CItemDetailPage::kGoToButton);
    ce::put_le32(&b[12], 0x200);
    const LayoutRecord* button = Record(18);
    Screen(60, {Control(CItemDetailPage::kClassId, 3212, {3, 7, 240, 294}, List({button}))});
  }
};

// The screen the page sits on.
class Below : public PegWindow {
 public:
  Below() : PegWindow({0, 0, 239, 296}, 0) { SetId(60); }
};

class ItemGoTo : public ::testing::Test {
 protected:
  void SetUp() override { CRouteManager::Instance()->CancelRoute(); }
  void TearDown() override {
    m_host.Stop();
    CRouteManager::Instance()->CancelRoute();
    CBrenloAlarms::Destroy();  // the route's alarms started it
  }
  void Open() {
    ASSERT_TRUE(m_host.Start(
        [this](PegKit& kit) {
          m_kit = &kit;
          CGuiEngine* e = CGuiEngine::Instance();
          e->AddFactory(ControlFactory::Instance());
          RegisterWidgetBuilders();
          JoinItemDetailPage();
          // The path is shown on the map's modal path view.
          if (!m_mapControl.Make()) return false;
          below = new Below;
          kit.Presentation().Add(below);
          LayoutLoader loader(below);
          if (!loader.Load(nullptr, &m_map)) return false;
          page = dynamic_cast<CItemDetailPage*>(below->Find(3212, false));
          if (!page) return false;
          CRoutePoint item;
          item.kind = 1;
          item.name = u"Old mill";
          item.longitude = 744740;
          item.latitude = 4694800;
          page->SetItemPoint(item);
          return true;
        },
        [this](PegKit&) { m_mapControl.Remove(); }, &m_reader));
    Script("idle");
  }
  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
  }
  // The Go To button, on the frame buffer.
  const std::string kTapGoTo = "tap 70 " + std::to_string(kTop + 220) + "; idle";

  cetest::TempDeviceRoot m_root{"itemgoto"};
  ce::VirtualClockScope m_clock{5000};
  DetailLayout m_layout;
  LayoutReader m_reader{&m_layout.tables, m_layout.Root()};
  ovnCNamedObjectMap m_map;
  maptest::MainMapControl m_mapControl;
  wtest::EngineHost m_host;
  PegKit* m_kit = nullptr;
  Below* below = nullptr;
  CItemDetailPage* page = nullptr;
};

TEST_F(ItemGoTo, EnterOnThePathStartsTheRouteToTheItem) {
  Open();
  Script(kTapGoTo + "; snap itemdetail_path");
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute()) << "the path is shown, modally";
  Script("key 0x0D; idle");
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  const CRoute r = *CRouteManager::Instance()->ActiveRoute();
  ASSERT_EQ(r.Points().size(), 2u);
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  EXPECT_EQ(r.Points()[0].kind, 5);
  EXPECT_EQ(r.Points()[0].longitude, RoundToMapUnit(here.longitude));
  EXPECT_EQ(r.Points()[0].latitude, RoundToMapUnit(here.latitude));
  EXPECT_EQ(r.Points()[1].name, u"Old mill");
  EXPECT_EQ(r.Points()[1].latitude, 4694800);
  EXPECT_TRUE(r.name.empty());
}

TEST_F(ItemGoTo, EscapeOnThePathStartsNothingAndThePageStays) {
  Open();
  Script(kTapGoTo);
  Script("key 0x1B; idle");
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
  EXPECT_NE(below->Find(3212, false), nullptr) << "the page stays open";
  // The path again, and this time Enter.
  Script(kTapGoTo + "; key 0x0D; idle");
  EXPECT_TRUE(CRouteManager::Instance()->HasActiveRoute());
}

}  // namespace
