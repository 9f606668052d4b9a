// The place search result list as a user meets it: the program's layouts on
// the GUI engine over the demo town and a copy of its map, scripted taps,
// the kit's journal of texts drawn and snapshots. The screens the list
// leads to stand in as plain screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "navscreens/textentry.h"
#include "navscreens/textentrypage.h"
#include "ovnholdanemanager.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "keyboard/coordkeyboard.h"
#include "placesearch/placeinfo.h"
#include "placesearch/placeresultlist.h"
#include "placesearch/placespell.h"
#include "trekdemo/devicedata.h"
#include "ui/dropdown.h"
#include "ui/skinbuttons.h"
#include "placesearch/placepoint.h"
#include "placesearch/placeslist.h"
#include "routes/routecontexts.h"
#include "lists/itemlist.h"
#include "lists/pickeditems.h"
#include "mapscreens/cardlistener.h"
#include "navcommon/displayformat.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "ce/utf.h"
#include "ui/virtuallist.h"
#include "profilestage.h"
#include "townengine.h"
#include "townplaces.h"
#include "townscreens.h"
#include "trekdemo/town.h"
#include "ui/listcontrol.h"
#include "ui/placesearchclient.h"
#include "ui/scrolllist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;
constexpr int kTop = screentest::kTop;

brenlotest::Layouts& Layouts() {
  static auto* l = [] {
    auto* x = new brenlotest::Layouts;
    x->Screen(23, brenlotest::Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    x->tables.tags = LayoutLoader::BodyLengths();
    // Where the list leads.
    x->Screen(84, brenlotest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
    x->Screen(94, brenlotest::Layouts::Full(), {{900, "Place 94", 10, 10, 229, 30}});
    x->Screen(38, brenlotest::Layouts::Full(), {{900, "Add point 38", 10, 10, 229, 30}});
    x->Screen(72, brenlotest::Layouts::Full(), {{900, "New route 72", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

class PlaceResults : public townplaces::ScreensTest {
 protected:
  explicit PlaceResults(const char* name = "placeresults", trekdemo::DemoDeviceOptions device = {})
      : ScreensTest(name, device) {}
  // The result list of the topmost screen 96.
  static CPlaceResultList* List() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == CPlaceResultList::kScreenId)
        for (PegThing* c = s->First(); c; c = c->Next())
          if (auto* p = dynamic_cast<CPlaceResultList*>(c)) return p;
    return nullptr;
  }
  static CPlaceSearchClient* Client() {
    CScreenController* c = GetScreenController();
    return c != nullptr && c->EnsureObjectMap() ? GetPlaceSearchClient(c->GetObjectMap()) : nullptr;
  }
  // The town's map searched, its category Food chosen, the places shown
  // next by `sort`, `name` the text entry's result.
  static void ChooseFood(int32_t sort, const std::u16string& name) {
    CPlaceSearchClient* client = Client();
    ASSERT_TRUE(townplaces::ChooseCategory(client, "Food"));
    client->SetSortFlag(sort);
    GetTextEntryData()->result = name;
  }
  static std::vector<std::u16string> Rows() {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < List()->RowCount(); ++i) out.push_back(List()->RowText(i));
    return out;
  }
  // A row's first line: a place's name over its distance.
  static std::u16string FirstLine(const std::u16string& row) {
    return row.substr(0, row.find(u'|'));
  }
  static std::vector<std::u16string> RowNames() {
    std::vector<std::u16string> out;
    for (const std::u16string& r : Rows()) out.push_back(FirstLine(r));
    return out;
  }
  static void TapRow(int row) {
    PegThing* item = List()->List()->InnerList()->GetItem(row);
    ASSERT_NE(item, nullptr) << row;
    Host::Script(screentest::TapMiddle(item->Rect()));
  }
  // Each row in view was drawn last with its own text inside it, in an ink
  // that shows on the row's background (not a block of one colour).
  static void ExpectRowsDrawn() {
    PegScreen& screen = PegKit::Current()->Screen();
    const std::vector<PegTextRecord>& journal = screen.TextJournal();
    const PegRect view = List()->List()->ClientRect();
    int32_t seen = 0;
    for (int32_t i = 0; i < List()->RowCount(); ++i) {
      const PegRect row = List()->List()->InnerList()->GetItem(i)->Rect();
      if (row.bottom > view.bottom) break;
      const std::u16string text = FirstLine(List()->RowText(i));
      SCOPED_TRACE(ce::to_utf8(text));
      const auto drawn =
          std::find_if(journal.rbegin(), journal.rend(), [&](const PegTextRecord& r) {
            return r.text == text && row.Contains(r.rect.left, r.rect.top);
          });
      ASSERT_NE(drawn, journal.rend()) << "not drawn in its row";
      int ink = 0, other = 0;
      for (int y = drawn->rect.top; y <= std::min(drawn->rect.bottom, row.bottom); ++y)
        for (int x = drawn->rect.left; x <= std::min(drawn->rect.right, row.right); ++x)
          ++(screen.GetPixel(x, y) == drawn->colour ? ink : other);
      EXPECT_GT(ink, 0) << "no ink";
      EXPECT_GT(other, 0) << "ink on a background of its own colour";
      ++seen;
    }
    EXPECT_GT(seen, 0);
  }
  static int RowOf(const std::u16string& text) {
    const auto rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == text) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(PlaceResults, MapsThenCategoriesAndGroupsThenTheOneSubcategoryIsSkipped) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  ASSERT_NE(List(), nullptr);
  // One row per map with places: the town and its copy; the raster map
  // has none.
  EXPECT_EQ(List()->Title(), u"Select Map for Search");
  auto maps = Rows();
  std::sort(maps.begin(), maps.end());
  ASSERT_EQ(maps, (std::vector<std::u16string>{u"Points of Interest|(Hills.imi)",
                                               u"Points of Interest|(Town.imi)"}));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Select Map for Search"));
  Host::Script("snap place_maps");

  // The copy: the next list over it searches the copy.
  TapRow(RowOf(u"Points of Interest|(Hills.imi)"));
  ASSERT_GE(host.Stack().size(), 2u);
  ASSERT_EQ(host.Stack()[1], 96);
  ASSERT_EQ(host.Stack()[0], 96);
  ASSERT_NE(Client()->GetRequestImage(), nullptr);
  EXPECT_NE(std::string(Client()->GetRequestImage()->GetPath()).find("Hills.imi"),
            std::string::npos);
  // Categories and the groups merged, by name.
  EXPECT_EQ(List()->Title(), u"Select Category");
  const auto rows = Rows();
  const size_t categories = trekdemo::DemoTown().categories.size();
  EXPECT_EQ(rows.size(), categories + Client()->Results(CPlaceSearchClient::kGroups).GetCount());
  EXPECT_GT(Client()->Results(CPlaceSearchClient::kGroups).GetCount(), 0);
  ExpectRowsDrawn();
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(Client()->GetStateWord(), kPlaceStateCategories);
  Host::Script("snap place_categories");

  // Each town category has one subcategory: chosen at once, on to the
  // places.
  const int food = RowOf(u"Food");
  ASSERT_GE(food, 0);
  TapRow(food);
  EXPECT_EQ(host.Stack().front(), 75);
  EXPECT_EQ(Client()->GetStateWord(), kPlaceStatePlaces);
  ASSERT_NE(Client()->GetCategory(), nullptr);
  EXPECT_STREQ(dynamic_cast<ovnCCategoryPlace*>(Client()->GetCategory())->GetName(), "Food");
  EXPECT_NE(Client()->GetSubcategory(), nullptr);

  // Closing the lists restores the state each found.
  host.Post(screentest::kClose, 75, 0);
  host.Post(screentest::kClose, 96, 0);
  ASSERT_NE(List(), nullptr);
  host.Post(screentest::kClose, 96, 0);
  EXPECT_EQ(List(), nullptr);
  EXPECT_EQ(Client()->GetStateWord(), 0);
  EXPECT_EQ(Client()->GetRequestImage(), nullptr);
}

// The maps reloaded under the search (a card out, the map selection
// saved): the rows point into the old maps, so the list on top closes at
// once and the one below as soon as it is current again; a new search
// walks the new maps.
TEST_F(PlaceResults, AMapReloadClosesTheListsOfTheOldMaps) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  TapRow(RowOf(u"Points of Interest|(Town.imi)"));
  ASSERT_GE(host.Stack().size(), 2u);
  ASSERT_EQ(host.Stack()[0], 96);
  ASSERT_EQ(host.Stack()[1], 96);
  ASSERT_GE(RowOf(u"Food"), 0);
  bool reloaded = false;
  screentest::RunOnUi([&] { reloaded = townplaces::ReloadTheTownsMaps(); });
  ASSERT_TRUE(reloaded);
  Host::Script("idle; idle");
  const std::vector<int> stack = host.Stack();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), 96), 0) << "both lists closed";
  EXPECT_EQ(Client()->GetRequestImage(), nullptr);
  EXPECT_EQ(Client()->Results(CPlaceSearchClient::kCategories).GetCount(), 0);

  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  ASSERT_NE(List(), nullptr);
  const int town = RowOf(u"Points of Interest|(Town.imi)");
  ASSERT_GE(town, 0);
  TapRow(town);
  ASSERT_EQ(host.Stack()[0], 96);
  EXPECT_GE(RowOf(u"Food"), 0);
  Host::Script("snap place_categories_after_reload");
}

TEST_F(PlaceResults, SpelledNamesNearestPlacesAndTheNoResultRow) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  // Food chosen on the town, the name "Market" taken by the text entry.
  screentest::RunOnUi([] { ChooseFood(0, u"Market"); });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(List()->Title(), u"Select Food");
  // The places come once the list's timer fired.
  Host::Script("wait 1000; idle");
  // The chosen map's place only, though its copy holds it too.
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"Market Cafe"}));
  ExpectRowsDrawn();
  EXPECT_TRUE(GetTextEntryData()->result.empty());
  EXPECT_EQ(Client()->GetNameFilter(), nullptr);
  Host::Script("snap place_spelled");

  // A name no place has: the two-line row, which cannot be chosen.
  host.Post(screentest::kClose, 96, 0);
  screentest::RunOnUi([] { ChooseFood(0, u"Zebra"); });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  Host::Script("wait 1000; idle");
  ASSERT_EQ(Rows(), (std::vector<std::u16string>{u"No Place was found|for this search."}));
  EXPECT_TRUE(Client()->GetNoResults());
  Host::Script("snap place_none");
  TapRow(0);
  EXPECT_EQ(host.Stack().front(), 96);

  // By nearest: the category's places; a place chosen goes on to the
  // place's pages.
  host.Post(screentest::kClose, 96, 0);
  screentest::RunOnUi([] { ChooseFood(1, u""); });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  Host::Script("wait 1000; idle");
  const auto rows = Rows();
  size_t food = 0;
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois) food += p.category == "Food";
  ASSERT_EQ(rows.size(), std::min<size_t>(food, CPlaceResultList::kResultCount));
  ExpectRowsDrawn();
  EXPECT_FALSE(Client()->GetNoResults());
  TapRow(0);
  // The place's pages open inside the list's screen.
  EXPECT_EQ(host.Children(96), (std::vector<int>{94}));
  ASSERT_NE(Client()->GetSelection(), nullptr);
  WCHAR name[CPlaceSearchClient::kTextSize] = {};
  ASSERT_TRUE(Client()->GetPlaceName(name, CPlaceSearchClient::kTextSize));
  EXPECT_EQ(std::u16string(name), FirstLine(rows[0]));
}

// The places found near the user give, under each name, the place's
// distance from where the user stands in the long unit of the user's units.
TEST_F(PlaceResults, PlaceRowsGiveTheirDistanceInTheUsersUnits) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  const ovnPositionData_t here = townplaces::StandInTheTownsCentre(true);
  const trekdemo::GeoPoint centre{here.m_dLongitude, here.m_dLatitude};
  std::map<std::u16string, double> metres;
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois)
    if (p.category == "Food")
      metres[std::u16string(p.name.begin(), p.name.end())] = trekdemo::DistanceMetres(centre, p.at);
  const int32_t units = CUnitSettings::Instance()->unitsType;
  struct Case {
    int32_t units;
    const char16_t* unit;
    double metresPerUnit;
  };
  for (const Case& c :
       {Case{kUnitsMetric, u"km", 1000.0}, Case{kUnitsStatuteFeet, u"mi", 1609.0045},
        Case{kUnitsNautical, u"nm", 1852.27}}) {
    SCOPED_TRACE(ce::to_utf8(c.unit));
    CUnitSettings::Instance()->unitsType = c.units;
    screentest::RunOnUi([] { ChooseFood(1, u""); });
    host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
    Host::Script("wait 1000; idle");
    const std::vector<std::u16string> rows = Rows();
    ASSERT_FALSE(rows.empty());
    for (const std::u16string& row : rows) {
      SCOPED_TRACE(ce::to_utf8(row));
      const size_t bar = row.find(u'|');
      ASSERT_NE(bar, std::u16string::npos) << "a distance line";
      const std::u16string name = row.substr(0, bar), distance = row.substr(bar + 1);
      ASSERT_EQ(metres.count(name), 1u);
      EXPECT_TRUE(distance.ends_with(std::u16string(u" ") + c.unit));
      const double want = metres[name] / c.metresPerUnit;
      EXPECT_NEAR(std::atof(ce::to_utf8(distance).c_str()), want, 0.006 + want * 0.01);
    }
    host.Post(screentest::kClose, 96, 0);
  }
  CUnitSettings::Instance()->unitsType = units;
  PositionCache().Store(ovnPositionData_t{});
}

// The distance reads as the C library's "%.2f" of it in the unit, also
// where the unit's factor leaves a value on a rounding edge; a negative
// distance shows as none.
TEST(PlaceDistanceText, WritesTwoDecimalsAsTheCLibraryDoes) {
  const int32_t units = CUnitSettings::Instance()->unitsType;
  for (const int32_t type : {kUnitsMetric, kUnitsStatuteFeet, kUnitsNautical}) {
    CUnitSettings::Instance()->unitsType = type;
    double factor = 1;
    GetUnitFactors(nullptr, &factor, nullptr);
    const std::u16string unit = PlaceDistanceText(0).substr(4);
    for (const int32_t metres : {0, 1, 4, 5, 6, 15, 125, 995, 1005, 1609, 1852, 2675, 99995,
                                 123456789, std::numeric_limits<int32_t>::max(), -1, -5000}) {
      char want[400];
      std::snprintf(want, sizeof want, "%.2f", std::max(metres, 0) * factor);
      EXPECT_EQ(PlaceDistanceText(metres), std::u16string(want, want + std::strlen(want)) + unit)
          << type << " " << metres;
    }
  }
  CUnitSettings::Instance()->unitsType = units;
}

// "by: Name" opens the "Search For:" entry with its keyboard; the typed
// name becomes the spelled text of a new list; an empty one goes back.
TEST_F(PlaceResults, TheSearchForEntryHandsTheTypedNameToANewList) {
  JoinTextEntryPage();  // the keyboards, as the program joins them
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  screentest::RunOnUi([] {
    CGuiEngine::Instance()->SetGraphicsPath(trekdemo::kGraphicsPath);
    ChooseFood(1, u"");
  });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  Host::Script("wait 1000; idle");
  ASSERT_NE(List(), nullptr);
  auto byName = [] {
    screentest::RunOnUi([] {
      CDropDownList* selector =
          dynamic_cast<CDropDownList*>(List()->Find(CPlaceResultList::kSelectorId, true));
      ASSERT_NE(selector, nullptr);
      selector->SelectIndex(1);
      List()->Message(
          PegMessage(PegSignalType(CPlaceResultList::kSelectorId, kPegSigListSelect), List(), 0));
    });
  };
  byName();
  Host::Script("snap place_search_for");
  ASSERT_EQ(host.Children(CPlaceResultList::kScreenId),
            std::vector<int>{CPlaceSpellEntry::kScreenId});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Search For:"));
  CPlaceSpellEntry* entry = nullptr;
  screentest::RunOnUi([&] {
    entry = dynamic_cast<CPlaceSpellEntry*>(
        PegKit::Current()->Presentation().Find(CPlaceSpellEntry::kClassId, true));
  });
  ASSERT_NE(entry, nullptr);
  auto* keyboard = dynamic_cast<CCoordinateKeyboard*>(entry->Keyboard());
  ASSERT_NE(keyboard, nullptr);
  auto key = [&](WORD id) {
    CMultiLineKey* k = keyboard->SkinKeyById(id);
    EXPECT_NE(k, nullptr) << id;
    return k == nullptr ? std::string("idle") : screentest::TapMiddle(k->Rect());
  };
  // Escape: back to the list, no name taken.
  Host::Script("key 0x1B; idle");
  EXPECT_TRUE(host.Children(CPlaceResultList::kScreenId).empty());
  EXPECT_EQ(Client()->GetNameFilter(), nullptr);

  byName();
  screentest::RunOnUi([&] {
    entry = dynamic_cast<CPlaceSpellEntry*>(
        PegKit::Current()->Presentation().Find(CPlaceSpellEntry::kClassId, true));
  });
  ASSERT_NE(entry, nullptr);
  keyboard = dynamic_cast<CCoordinateKeyboard*>(entry->Keyboard());
  ASSERT_NE(keyboard, nullptr);
  if (keyboard->PageType() != kPageLetters) Host::Script(key(kKeyLetters));
  for (char16_t c : std::u16string(u"MARKET")) Host::Script(key(static_cast<WORD>(c - u'A' + 1)));
  EXPECT_EQ(keyboard->Entry(), u"MARKET");
  Host::Script(key(kKeyOk) + "; wait 1000; idle; snap place_search_for_typed");
  // A new list over the old one, the places by that name.
  EXPECT_EQ(host.Stack().front(), CPlaceResultList::kScreenId);
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(Client()->GetSortFlag(), 0);
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"Market Cafe"}));
}

// The places list of screen 75 over the chosen category.
class PlacesList : public PlaceResults {
 protected:
  using PlaceResults::PlaceResults;
  // Here is the town's centre: the list searches around it.
  void SetUp() override {
    PlaceResults::SetUp();
    townplaces::StandInTheTownsCentre(true);
  }
  void TearDown() override {
    PositionCache().Store(ovnPositionData_t{});
    PlaceResults::TearDown();
  }
  static CItemListScreen* Screen() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == 75)
        for (PegThing* c = s->First(); c; c = c->Next())
          if (auto* p = dynamic_cast<CItemListScreen*>(c)) return p;
    return nullptr;
  }
  static CPlacesListProvider& Provider() {
    return *std::any_cast<CPlacesListProvider*>(Screen()->Provider().GetAny());
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (const auto& e : Provider().Entries()) out.push_back(e.name);
    return out;
  }
  static std::vector<int32_t> Distances() {
    std::vector<int32_t> out;
    for (const auto& e : Provider().Entries())
      out.push_back(dynamic_cast<ovnCPOIPlace*>(e.result)->GetDistance());
    return out;
  }
  static void TapListRow(int row) {
    screentest::RunOnUi([row] {
      CItemListScreen* s = Screen();
      ASSERT_NE(s, nullptr);
      s->Provider();
      auto* list = dynamic_cast<CVirtualListControl*>(s->Find(CItemListScreen::kListId, true));
      ASSERT_NE(list, nullptr);
      ASSERT_LT(row, s->RowCount());
      list->InnerList()->SetCurrent(row);
      s->ActivatePrimary();
    });
  }
};

TEST_F(PlacesList, NearestFirstByNameAPlaceOpensItsPagesAndACardClosesTheList) {
  *GetListPickMode() = 0;
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  TapRow(RowOf(u"Points of Interest|(Town.imi)"));
  ASSERT_EQ(host.Stack().front(), 96);
  TapRow(RowOf(u"Food"));
  ASSERT_EQ(host.Stack().front(), 75);
  ASSERT_NE(Screen(), nullptr);
  size_t food = 0;
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois) food += p.category == "Food";
  // The chosen map's places, nearest first.
  ASSERT_EQ(Names().size(), food);
  const auto distances = Distances();
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
  const auto drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Select Food")) << ce::to_utf8(Host::Joined(drawn));
  // Each row shows the place's name and, whole after it, its distance.
  const std::u16string rows = Host::Joined(drawn);
  for (size_t i = 0; i < Names().size() && i < 5; ++i) {
    const std::u16string distance = PlaceDistanceText(distances[i]);
    EXPECT_EQ(Provider().GetDetail(static_cast<int>(i)), distance);
    EXPECT_NE(rows.find(u"  " + distance), std::u16string::npos)
        << ce::to_utf8(distance) << " in " << ce::to_utf8(rows);
  }
  Host::Script("snap places_nearest");

  // "by: Name".
  screentest::RunOnUi([] {
    Screen()->Provider().SetSortOption(Screen()->Provider().GetSortOptions()[1]);
    Screen()->Provider().Sort();
    Screen()->Refill();
  });
  const auto names = Names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  // A place: the client holds it, its pages open over the list.
  TapListRow(0);
  EXPECT_EQ(host.Children(75), (std::vector<int>{94}));
  ASSERT_NE(Client()->GetSelection(), nullptr);
  WCHAR name[CPlaceSearchClient::kTextSize] = {};
  ASSERT_TRUE(Client()->GetPlaceName(name, CPlaceSearchClient::kTextSize));
  EXPECT_EQ(std::u16string(name), names[0]);

  // A card taken out while the pages are shown: the list closes once it
  // is current again, as the pages close and give it the keys back.
  screentest::RunOnUi([] { CardListenerList::Instance().Broadcast(CardEvent{}); });
  EXPECT_EQ(host.Stack().front(), 75);
  screentest::RunOnUi([] {
    for (CScreenWindow* w : GetScreenController()->Windows())
      if (w->GetId() == 94) w->Close();
  });
  Host::Script("idle");
  EXPECT_NE(host.Stack().front(), 75);
}

TEST_F(PlacesList, ACardPutInClosesTheShownListAtOnce) {
  *GetListPickMode() = 0;
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  screentest::RunOnUi([] { ChooseFood(1, u""); });
  host.Post(screentest::kOpen, 75, 0);
  ASSERT_EQ(host.Stack().front(), 75);
  EXPECT_GT(Provider().GetCount(), 0);
  screentest::RunOnUi([] { EXPECT_TRUE(CardListenerList::Instance().Broadcast(CardEvent{})); });
  EXPECT_NE(host.Stack().front(), 75);
}

TEST_F(PlacesList, APickHandsTheClientToThePicker) {
  *GetListPickMode() = 1;
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  screentest::RunOnUi([] { ChooseFood(1, u""); });
  host.Post(screentest::kOpen, 38, 0);
  host.Post(screentest::kOpen, 75, 0);
  ASSERT_EQ(host.Stack().front(), 75);
  ASSERT_NE(Screen(), nullptr);
  ASSERT_GT(Provider().GetCount(), 0);
  TapListRow(0);
  const std::any picked = GetPickedItemSlot().value;
  auto* const* client = std::any_cast<CPlaceSearchClient*>(&picked);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(*client, Client());
  EXPECT_NE(Client()->GetSelection(), nullptr);
  EXPECT_EQ(host.Stack().front(), 38);
  *GetListPickMode() = 0;
  ClearPickedItem();
}

// The town with its large category, whose places outnumber a list.
class LargeCategory : public PlacesList {
 protected:
  LargeCategory() : PlacesList("placeslarge", trekdemo::DemoDeviceOptions{true}) {}
};

// Choosing the category on a map of kind 2 offers "All SubCategories"
// over its subcategories, in a list of their own; each row leads to the places list, which holds
// that choice's places up to its limit, the nearest to where the user stands first (distances
// computed here from the town's positions).
TEST_F(LargeCategory, AllSubcategoriesOrOneThenAtMostTheLimitOfTheNearest) {
  *GetListPickMode() = 0;
  const trekdemo::LargeCategory& large = trekdemo::DemoOutdoorCategory();
  const trekdemo::Town& town = trekdemo::DemoTown();
  const trekdemo::GeoPoint here{(town.west + town.east) / 2, (town.north + town.south) / 2};
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  screentest::RunOnUi([] { townplaces::SearchTheTownsMap(Client()); });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  const std::u16string name(large.name.begin(), large.name.end());
  ASSERT_GE(RowOf(name), 0);
  ExpectRowsDrawn();
  TapRow(RowOf(name));
  ASSERT_EQ(host.Stack().front(), CPlaceResultList::kScreenId) << "no places before a choice";
  ASSERT_EQ(host.Stack()[1], CPlaceResultList::kScreenId) << "a list of its own";
  EXPECT_EQ(Client()->GetStateWord(), kPlaceStateSubcategories);
  std::vector<std::u16string> offered{u"All SubCategories"};
  for (const std::string& sub : large.subcategories) offered.emplace_back(sub.begin(), sub.end());
  EXPECT_EQ(Rows(), offered);
  ExpectRowsDrawn();
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Select SubCategory"));
  Host::Script("snap place_subcategories");

  // -1: all of them.
  for (const int sub : {-1, 0, 2}) {
    const std::u16string row = sub < 0 ? offered[0] : offered[static_cast<size_t>(sub) + 1];
    SCOPED_TRACE(ce::to_utf8(row));
    std::map<std::u16string, double> metres;
    for (const trekdemo::SubcategoryPoi& p : large.pois)
      if (sub < 0 || p.subcategory == static_cast<size_t>(sub))
        metres[std::u16string(p.poi.name.begin(), p.poi.name.end())] =
            trekdemo::DistanceMetres(here, p.poi.at);
    ASSERT_GE(RowOf(row), 0);
    TapRow(RowOf(row));
    ASSERT_EQ(host.Stack().front(), 75);
    ASSERT_NE(Screen(), nullptr);
    if (sub < 0) {
      EXPECT_EQ(Client()->GetSubcategory(), nullptr);
      Host::Script("snap places_all_subcategories");
    } else {
      ASSERT_NE(Client()->GetSubcategory(), nullptr);
    }
    const auto names = Names();
    ASSERT_EQ(names.size(),
              std::min<size_t>(metres.size(), static_cast<size_t>(CPlacesListProvider::kLimit)));
    // Positions are stored to a metre or so and the search measures the
    // map's way (within about a percent of the sphere here): places that
    // close may come either way.
    const auto slack = [](double m) { return 2 + m * 0.015; };
    double last = 0;
    for (const std::u16string& n : names) {
      const auto found = metres.find(n);
      ASSERT_NE(found, metres.end()) << ce::to_utf8(n) << " is not of the choice, or twice";
      EXPECT_GE(found->second + slack(last), last) << ce::to_utf8(n) << " comes too late";
      last = std::max(last, found->second);
      metres.erase(found);
    }
    for (const auto& [n, m] : metres)
      EXPECT_GE(m + slack(last), last) << ce::to_utf8(n) << " left out";
    host.Post(screentest::kClose, 75, 0);
    ASSERT_EQ(host.Stack().front(), CPlaceResultList::kScreenId);
    EXPECT_EQ(Rows(), offered) << "back to the subcategories";
  }
}

// A place chosen while a route is being made joins the route as a place
// point with its name, position and address, and the flow goes on to the
// route's screen.
TEST_F(PlaceResults, APlaceChosenForANewRouteJoinsIt) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  screentest::RunOnUi([] {
    RouteCreationContext* creation =
        CreateRouteCreationContext(GetScreenController()->GetObjectMap(), nullptr);
    ASSERT_NE(creation, nullptr);
    creation->route = std::make_unique<CRoute>();
    ChooseFood(0, u"Market");
  });
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  Host::Script("wait 1000; idle");
  ASSERT_EQ(FirstLine(List()->RowText(0)), u"Market Cafe");
  TapRow(0);
  EXPECT_EQ(host.Children(96), (std::vector<int>{72}));
  RouteCreationContext* creation = GetRouteCreationContext();
  ASSERT_NE(creation, nullptr);
  ASSERT_EQ(creation->route->GetPointCount(), 1u);
  const CRoutePoint& point = creation->route->Points()[0];
  EXPECT_EQ(point.kind, kRoutePointLocation);
  EXPECT_EQ(point.name, u"Market Cafe");
  const trekdemo::Poi& cafe = [] {
    for (const trekdemo::Poi& p : trekdemo::DemoTown().pois)
      if (p.name == "Market Cafe") return p;
    return trekdemo::Poi{};
  }();
  EXPECT_NEAR(point.longitude, cafe.at.lon * 1e5, 2);
  EXPECT_NEAR(point.latitude, cafe.at.lat * 1e5, 2);
  ASSERT_NE(point.address, nullptr);
  EXPECT_EQ(point.address->texts[0], u"Market Cafe");
  EXPECT_EQ(point.itemOid, 0);
}

// On a map searched by groups (kind 1), a group member chosen while a
// route is being made joins the route too, with the member's name.
TEST_F(PlaceResults, AGroupMemberChosenForANewRouteJoinsIt) {
  CAppScreenFlowMap map(1);
  Host host(&map, &Layouts());
  std::u16string member;
  screentest::RunOnUi([&member] {
    RouteCreationContext* creation =
        CreateRouteCreationContext(GetScreenController()->GetObjectMap(), nullptr);
    ASSERT_NE(creation, nullptr);
    creation->route = std::make_unique<CRoute>();
    CPlaceSearchClient* client = Client();
    townplaces::SearchTheTownsMap(client);
    kxCDbMapImage* image = client->GetRequestImage();
    ASSERT_NE(image, nullptr);
    client->SetRequestContext(image, 1, nullptr);
    ASSERT_TRUE(client->RefreshGroups(CPlaceResultList::kResultCount, true));
    const PlaceOutput& groups = client->Results(CPlaceSearchClient::kGroups);
    for (int32_t g = 0; g < groups.GetCount(); ++g) {
      client->SetGroup(groups.GetAt(g));
      if (client->RefreshGroupEntries(CPlaceResultList::kResultCount, true) &&
          client->Results(CPlaceSearchClient::kGroupEntries).GetCount() > 0)
        break;
    }
    const PlaceOutput& members = client->Results(CPlaceSearchClient::kGroupEntries);
    ASSERT_GT(members.GetCount(), 0);
    const auto* first = dynamic_cast<const ovnCGroupMemberPlace*>(members.GetAt(0));
    ASSERT_NE(first, nullptr);
    member = ShownPlaceName(first->GetName());
    client->SetState(kPlaceStateGroupMembers);
  });
  ASSERT_FALSE(member.empty());
  host.Post(screentest::kOpen, CPlaceResultList::kScreenId, 0);
  Host::Script("idle");
  ASSERT_EQ(FirstLine(List()->RowText(0)), member);
  TapRow(0);
  EXPECT_EQ(host.Children(96), (std::vector<int>{72}));
  RouteCreationContext* creation = GetRouteCreationContext();
  ASSERT_NE(creation, nullptr);
  ASSERT_EQ(creation->route->GetPointCount(), 1u);
  EXPECT_EQ(creation->route->Points()[0].kind, kRoutePointLocation);
  EXPECT_EQ(creation->route->Points()[0].name, member);
}

}  // namespace
