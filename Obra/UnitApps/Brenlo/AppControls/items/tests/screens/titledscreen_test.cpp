// Titled screens as a user meets them: screens opened by id through the
// screen controller build their titled controls from the layout, a tap
// makes one current and its title goes to the shell's toolbar ("SHL0:",
// the platform's double), closing the screen empties the toolbar.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "appcontrols/controlfactory.h"
#include "brenlo/screenstage.h"
#include "ce/serial.h"
#include "ce/toolbar_shell.h"
#include "cetest/deviceroot.h"
#include "items/itemholder.h"
#include "items/titledscreen.h"
#include "items/toolbarclient.h"
#include "peg/pegnotebook.h"

namespace {

using screentest::Host;
using screentest::Layouts;
using namespace ce::toolbar;

constexpr uint16_t kTitledClass = 3100;
// Control ids: a titled page, one without a title, one that leaves the
// toolbar alone.
constexpr uint16_t kNamed = 50, kUntitled = 51, kKeepsToolbar = 52;

// The registry the last titled page was built with.
ovnCNamedObjectMap* g_pageRegistry = nullptr;

class TitledPage : public CTitledScreen {
 public:
  explicit TitledPage(const ControlArgs& a) : CTitledScreen(a.id, a.rect, a.map, a.node) {
    if (a.id == kKeepsToolbar) m_toolbarTitle = 0;
    g_pageRegistry = a.map;
  }
  bool Initialize() override {
    CreateChildren();
    EnableControl(this);  // a tap makes it current
    return true;
  }
  bool CreateChildren() override {
    if (Id() == kNamed) SetTitle(u"Geocache details of today");
    if (Id() == kKeepsToolbar) SetTitle(u"Media");
    return true;
  }
};

MadeControl MakeTitled(const ControlArgs& a) { return {new TitledPage(a), &InitializeBaseControl}; }

// Main page 23; screens 610-612 each hold a caption and one titled control
// over the lower part of the screen.
Layouts& TitledLayouts() {
  static Layouts* l = [] {
    auto* x = new Layouts;
    x->Screen(23, Layouts::Full(), {{900, "Main page 23", 10, 10, 229, 30}});
    x->Screen(610, Layouts::Full(), {{900, "Cache 610", 10, 10, 229, 30}},
              {{kTitledClass, kNamed, 0, 60, 239, 296}});
    x->Screen(611, Layouts::Full(), {{900, "Untitled 611", 10, 10, 229, 30}},
              {{kTitledClass, kUntitled, 0, 60, 239, 296}});
    x->Screen(612, Layouts::Full(), {{900, "Media 612", 10, 10, 229, 30}},
              {{kTitledClass, kKeepsToolbar, 0, 60, 239, 296}});
    return x;
  }();
  return *l;
}

std::vector<uint32_t> Codes(const ShellState& s, size_t from = 0) {
  std::vector<uint32_t> out;
  for (size_t i = from; i < s.itemRequests.size(); ++i) out.push_back(s.itemRequests[i].code);
  return out;
}

// The characters of the one text run of an item request.
std::u16string ItemText(const std::vector<uint8_t>& item) {
  std::u16string out;
  if (item.size() != kToolbarItemSize || item[12] != 1) return u"<no single run>";
  for (size_t i = 0; i < item[15]; ++i)
    out += static_cast<char16_t>(ce::get_le16(&item[16 + 2 * i]));
  return out;
}

const std::string kTapLower = "tap 120 " + std::to_string(screentest::kTop + 200) + "; idle";

class TitledScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    ASSERT_TRUE(ControlFactory::JoinClass(kTitledClass, &MakeTitled));
    ce::serial_standin_add_port(u"COM3:");  // the driver's line, never connected here
    set_free_area(40, 150);
    reset_shell_state();
    ASSERT_TRUE(CToolbarClient::Instance().Open());
  }
  void TearDown() override {
    // The driver's line thread pauses on the virtual clock between its
    // handshake tries: move the clock on until the close has joined it.
    auto closed = std::async(std::launch::async, [] { CToolbarClient::Instance().Close(); });
    for (int i = 0;
         i < 500 && closed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
      ce::virtual_clock_advance(50);
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ce::serial_standin_remove_all();
    ovnErrorLogForgetForTests();
  }
  // Runs the screens; the engine takes the application's factory.
  std::unique_ptr<Host> Start() {
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    return std::make_unique<Host>(&m_map, &TitledLayouts());
  }
  void Open(Host& host, int id) {
    host.Post(screentest::kOpen, static_cast<WPARAM>(id), 0);
    ASSERT_EQ(host.Stack().front(), id);
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"titledscreens"};
  CAppScreenFlowMap m_map{1};
};

}  // namespace

TEST_F(TitledScreens, TheCurrentScreensTitleIsOnTheToolbarUntilTheScreenCloses) {
  auto host = Start();
  Open(*host, 610);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Cache 610"));
  EXPECT_TRUE(Codes(shell_state()).empty()) << "open but not current yet: the toolbar is untouched";

  Host::Script(kTapLower + "; snap items_titled610");
  ShellState s = shell_state();
  ASSERT_EQ(Codes(s),
            (std::vector<uint32_t>{kRemoveAllItems, kSetToolbarMode, kFreeArea, kAddItem}));
  EXPECT_EQ(ce::get_le32(s.itemRequests[1].in.data()), 5u) << "title mode";
  const std::vector<uint8_t>& item = s.itemRequests[3].in;
  EXPECT_EQ(ce::get_le16(&item[0]), 1) << "item id";
  EXPECT_EQ(ce::get_le16(&item[2]), 40) << "x: the free area's left";
  EXPECT_EQ(ce::get_le16(&item[4]), 150) << "width: the free area's";
  EXPECT_EQ(item[6], 2) << "a text item";
  EXPECT_EQ(ItemText(item), u"Geocache details of toda") << "cut to 24 characters";
  EXPECT_EQ(s.items, 1u);
  EXPECT_EQ(s.mode, 5u);
  // The screen is drawn as before; the title is the toolbar's, not the screen's.
  Host::Script("expect-pixel 5 " + std::to_string(screentest::kTop + 5) + " 0x10F6");

  // Already current: a second tap sends nothing.
  const size_t seen = s.itemRequests.size();
  Host::Script(kTapLower);
  EXPECT_EQ(shell_state().itemRequests.size(), seen);

  // Closed by the cancel key: the toolbar is emptied and left in its
  // plain mode.
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(host->Stack().front(), 23);
  s = shell_state();
  EXPECT_EQ(Codes(s, seen), (std::vector<uint32_t>{kRemoveAllItems, kSetToolbarMode}));
  EXPECT_EQ(s.items, 0u);
  EXPECT_EQ(s.mode, 7u);
  EXPECT_FALSE(CToolbarClient::Instance().TitleActive());
}

TEST_F(TitledScreens, AnEmptyTitleAndAScreenThatLeavesTheToolbarAlone) {
  auto host = Start();
  Open(*host, 610);
  Host::Script(kTapLower);
  Open(*host, 611);
  size_t seen = shell_state().itemRequests.size();
  Host::Script(kTapLower + "; snap items_titled611");
  ShellState s = shell_state();
  ASSERT_EQ(Codes(s, seen),
            (std::vector<uint32_t>{kRemoveAllItems, kSetToolbarMode, kFreeArea, kAddItem}));
  EXPECT_EQ(ItemText(s.itemRequests.back().in), u"") << "the empty text, one run of no characters";
  EXPECT_EQ(s.items, 1u) << "only the top screen's title";

  // Back on 610: 611 empties the toolbar as it goes, then 610, given the
  // keys back, puts its title up again; a tap then sends nothing more.
  seen = shell_state().itemRequests.size();
  Host::Script("key 0x1B; idle");
  s = shell_state();
  EXPECT_EQ(Codes(s, seen),
            (std::vector<uint32_t>{kRemoveAllItems, kSetToolbarMode, kRemoveAllItems,
                                   kSetToolbarMode, kFreeArea, kAddItem}));
  ASSERT_FALSE(s.itemRequests.empty());
  EXPECT_EQ(ItemText(s.itemRequests.back().in), u"Geocache details of toda");
  seen = s.itemRequests.size();
  Host::Script(kTapLower);
  EXPECT_EQ(shell_state().itemRequests.size(), seen);

  // 612 shows its title but, its flag cleared, does not empty the toolbar
  // when it goes: 610, current again with the keys given back, only puts
  // its own title up again.
  Open(*host, 612);
  Host::Script(kTapLower);
  EXPECT_EQ(ItemText(shell_state().itemRequests.back().in), u"Media");
  seen = shell_state().itemRequests.size();
  Host::Script("key 0x1B; idle");
  s = shell_state();
  EXPECT_EQ(Codes(s, seen),
            (std::vector<uint32_t>{kRemoveAllItems, kSetToolbarMode, kFreeArea, kAddItem}));
  EXPECT_EQ(ItemText(s.itemRequests.back().in), u"Geocache details of toda");
  EXPECT_EQ(s.items, 1u);
}

TEST_F(TitledScreens, TheEditedItemSlotsAreTheScreenRegistrysAndOutliveTheScreens) {
  auto host = Start();
  Open(*host, 610);
  ovnCNamedObjectMap* registry = g_pageRegistry;
  ASSERT_NE(registry, nullptr);
  auto& waypoint = GetEditedItemSlot();
  auto& geocache = GetEditedGeocacheSlot();
  auto* a = dynamic_cast<CEditedItemSlot<CItemHolder>*>(registry->Find(1004, nullptr));
  auto* b = dynamic_cast<CEditedItemSlot<CGeocacheItemHolder>*>(registry->Find(1005, nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(&a->state, &waypoint);
  EXPECT_EQ(&b->state, &geocache);
  EXPECT_EQ(&GetEditedItemSlot(), &waypoint) << "made once";

  // What the starting screen put in reaches the editor it opens.
  waypoint.editMode = 6;
  waypoint.holder.GetData().name = u"Summit";
  Host::Script("key 0x1B; idle");
  Open(*host, 611);
  EXPECT_EQ(g_pageRegistry, registry);
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
  EXPECT_EQ(GetEditedItemSlot().holder.GetData().name, u"Summit");
  GetEditedItemSlot().Reset();
}

namespace {

// A page that records the messages forwarded to it and answers `answer`.
class Page : public PegThing {
 public:
  explicit Page(int answer) : PegThing({0, 0, 10, 10}), m_answer(answer) {}
  int Message(const PegMessage& m) override {
    got.push_back(m);
    return m_answer;
  }
  std::vector<PegMessage> got;

 private:
  int m_answer;
};

}  // namespace

TEST(NotebookForwarding, PagesByIndexTheCurrentOneAndMissingOnes) {
  PegNotebook notebook({0, 0, 200, 200}, 0, 3);
  auto* answers = new Page(1);
  auto* refuses = new Page(0);
  notebook.SetPage(0, answers);
  notebook.SetPage(1, refuses);
  notebook.SetCurrentTab(0);
  PegMessage m(0x4010, &notebook, 7);
  m.source = &notebook;
  struct Row {
    int index;
    bool result;
    Page* reached;
  } rows[] = {
      {-1, true, answers},      // the current page
      {0, true, nullptr},       // the current page by index: not forwarded
      {1, false, refuses},      // its handler answered 0
      {2, true, nullptr},       // a tab without a page
      {3, true, nullptr},       // beyond the tabs
      {0x101, false, refuses},  // only the low byte counts
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    answers->got.clear();
    refuses->got.clear();
    EXPECT_EQ(ForwardToNotebookPage(&notebook, m, r.index), r.result);
    for (Page* p : {answers, refuses}) {
      ASSERT_EQ(p->got.size(), p == r.reached ? 1u : 0u);
      if (p != r.reached) continue;
      EXPECT_EQ(p->got[0].type, 0x4010);
      EXPECT_EQ(p->got[0].param, 7);
      EXPECT_EQ(p->got[0].target, nullptr);
      EXPECT_EQ(p->got[0].source, nullptr);
    }
  }
}
