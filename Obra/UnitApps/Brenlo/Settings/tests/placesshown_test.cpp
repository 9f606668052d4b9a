// The places shown page over the demo town and a second map image made
// from it: one row per first-level category of each loaded map, taps that
// toggle them, "Show All Places" after the confirmation, the button's
// state, and the filter stored when the page closes and read back.
#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "ce/codepage.h"
#include "navcommon/savedsetting.h"
#include "navengine.h"
#include "navscreens/placesfilter.h"
#include "ovnsavedsettings.h"
#include "peg/pegkit.h"
#include "settings/profilescreens.h"
#include "profilestage.h"
#include "townengine.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;
constexpr int kTop = screentest::kTop;
using profiletest::AddSecondMap;
using profiletest::AppLayouts;

class PlacesShown : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start("placesshown", &error, &AddSecondMap)) << error;
    screentest::StartLog();
    CProfileSettings::Instance()->ForgetWrittenIndex();
    CProfileSettings::Instance()->Load();
    ForgetProfilePlacesFilters();
    Prepare();
  }
  void TearDown() override {
    ForgetProfilePlacesFilters();
    m_engine.Stop();
  }
  static void Prepare() {
    RegisterWidgetBuilders();
    JoinProfileScreens();
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  static CPlacesShownPage* Page() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == 70)
        for (PegThing* c = s->First(); c; c = c->Next())
          if (auto* p = dynamic_cast<CPlacesShownPage*>(c)) return p;
    return nullptr;
  }
  static std::u16string RowText(size_t i) { return Page()->RowLabel(i); }
  static bool ButtonEnabled() {
    PegThing* b = Page()->Find(1, true);
    return b && (b->Style() & 0x80000000u) != 0;
  }
  // Taps the button `id` of the message box on top.
  static void Answer(WORD id) {
    PegThing* top = PegKit::Current()->Presentation().First();
    PegThing* button = top ? top->Find(id, true) : nullptr;
    ASSERT_NE(button, nullptr) << "no message box button " << id;
    Host::Script(TapAt(button->Rect()));
  }
  static std::string TapAt(const PegRect& r) {
    return "tap " + std::to_string((r.left + r.right) / 2) + " " +
           std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle";
  }

  mwtest::TownEngine m_engine;
};

TEST_F(PlacesShown, RowsPerCategoryOfEachMapToggleShowAllAndTheFilterIsStored) {
  const size_t categories = trekdemo::DemoTown().categories.size();
  {
    CAppScreenFlowMap map(1);
    Host host(&map, &AppLayouts());
    host.Post(screentest::kOpen, 70, 0);
    ASSERT_EQ(host.Stack().front(), 70);
    ASSERT_NE(Page(), nullptr);
    // The town's categories twice: the town and its copy; the raster map
    // has no places.
    ASSERT_EQ(Page()->Rows().size(), 2 * categories);
    EXPECT_EQ(Page()->TotalCount(), 2 * categories);
    EXPECT_EQ(Page()->ShownCount(), 0);
    EXPECT_EQ(Page()->Rows()[categories].map, 2);  // the second image with places
    EXPECT_EQ(RowText(0).rfind(u"Hide   ", 0), 0u);
    EXPECT_TRUE(ButtonEnabled());
    Host::Script("snap places_shown");
    // The rows in view are drawn with their texts.
    const std::vector<std::u16string> drawn = host.Drawn();
    EXPECT_TRUE(Host::Has(drawn, u"Hide   " + ce::from_ansi(Page()->Rows()[0].name)));
    EXPECT_TRUE(Host::Has(drawn, u"Hide   " + ce::from_ansi(Page()->Rows()[categories].name)));

    // A tap on the second map's first row shows that category there only,
    // and draws the row again.
    Host::Script(TapAt(Page()->RowRect(categories)));
    EXPECT_EQ(RowText(categories).rfind(u"Show   ", 0), 0u);
    EXPECT_EQ(RowText(0).rfind(u"Hide   ", 0), 0u);
    EXPECT_EQ(Page()->ShownCount(), 1);
    EXPECT_TRUE(Host::Has(host.Drawn(), RowText(categories)));
    // The keys, once the list has them: up to the first map's last row,
    // Enter shows it too.
    auto key = [](SHORT code) {
      screentest::RunOnUi([code] {
        CScrollList* rows = dynamic_cast<CListControl*>(Page()->Find(4, true))->InnerList();
        PegKit::Current()->Presentation().SetCurrentThing(rows);
        PegMessage m(kPegMsgKeyDown, nullptr, code);
        rows->Message(m);
      });
      Host::Script("idle");
    };
    key(kPegKeyUp);
    key(kPegKeyEnter);
    EXPECT_EQ(RowText(categories - 1).rfind(u"Show   ", 0), 0u);
    EXPECT_EQ(RowText(categories).rfind(u"Show   ", 0), 0u);
    EXPECT_EQ(Page()->ShownCount(), 2);

    // "Show All Places": declined changes nothing, confirmed shows all.
    PegThing* button = Page()->Find(1, true);
    ASSERT_NE(button, nullptr);
    Host::Script(TapAt(button->Rect()));
    Answer(305);
    EXPECT_EQ(Page()->ShownCount(), 2);
    Host::Script(TapAt(button->Rect()));
    Answer(304);
    EXPECT_EQ(Page()->ShownCount(), Page()->TotalCount());
    for (size_t i = 0; i < Page()->Rows().size(); ++i)
      EXPECT_EQ(RowText(i).rfind(u"Show   ", 0), 0u) << i;
    EXPECT_FALSE(ButtonEnabled());
    Host::Script("snap places_shown_all");
    // One hidden again: the button comes back.
    Host::Script(TapAt(Page()->RowRect(0)));
    EXPECT_TRUE(ButtonEnabled());
    host.Post(screentest::kClose, 70, 0);
  }
  // Stored on leaving: a new filter reads the flags back.
  const ovnDataID_t id = PlacesFilter::SettingOf(0);
  ASSERT_TRUE(navtest::WaitFor([&] {
    uint8_t* b = nullptr;
    uint32_t n = 0;
    const bool stored = ReadSavedSettingBytes(id, &b, &n, 0) && n > 8;
    delete[] b;
    return stored;
  }));
  ForgetProfilePlacesFilters();
  PlacesFilter* filter = GetCurrentPlacesFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetEnabledCount(), 2 * categories - 1);
}

// The page reads the stored filter again only once a setting changed: a
// value stored from elsewhere while the page was closed shows at its next
// opening.
TEST_F(PlacesShown, AValueStoredElsewhereShowsAtTheNextOpening) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 70, 0);
  ASSERT_NE(Page(), nullptr);
  ASSERT_FALSE(Page()->Rows().empty());
  const CPlacesShownPage::Row first = Page()->Rows()[0];
  EXPECT_EQ(RowText(0).rfind(u"Hide   ", 0), 0u);
  host.Post(screentest::kClose, 70, 0);

  PlacesFilter elsewhere(PlacesFilter::SettingOf(0), LoadedMapCategories());
  ASSERT_TRUE(elsewhere.SelectMap(first.map));
  ASSERT_TRUE(elsewhere.SetCategoryEnabled(first.category, 1));
  const uint32_t changes = ovnCSavedSettings::ChangeCount();
  ASSERT_TRUE(elsewhere.Save(1));
  // The settings thread shows the value first and counts the change after
  // it: the store has ended only once both are seen.
  ASSERT_TRUE(navtest::WaitFor([&] {
    uint8_t* b = nullptr;
    uint32_t n = 0;
    const bool stored = ReadSavedSettingBytes(PlacesFilter::SettingOf(0), &b, &n, 0) && n > 8;
    delete[] b;
    return stored && ovnCSavedSettings::ChangeCount() != changes;
  }));

  host.Post(screentest::kOpen, 70, 0);
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(RowText(0).rfind(u"Show   ", 0), 0u);
  EXPECT_EQ(Page()->ShownCount(), 1);
  host.Post(screentest::kClose, 70, 0);
}

// A category name longer than the row's field is cut to it, never copied
// past it; the row text widens the name by the code page.
TEST(PlacesShownRows, LongNamesAreCutToTheField) {
  const std::string name(60, 'x');
  const CPlacesShownPage::Row row = CPlacesShownPage::MakeRow(1, 7, name.c_str(), true);
  EXPECT_EQ(std::string(row.name), name.substr(0, CPlacesShownPage::kNameField - 1));
  EXPECT_EQ(CPlacesShownPage::RowText(row), u"Show   " + std::u16string(49, u'x'));
  EXPECT_EQ(CPlacesShownPage::RowText(CPlacesShownPage::MakeRow(0, 1, "Food", false)),
            u"Hide   Food");
  // Past ASCII the name reads through the code page.
  EXPECT_EQ(CPlacesShownPage::RowText(CPlacesShownPage::MakeRow(0, 2, "Caf\xE9 \x80", true)),
            u"Show   Caf\u00E9 \u20AC");
}

}  // namespace
