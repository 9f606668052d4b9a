// The geocache editor's host over marked pages built from its layout: the
// notebook and first page handed to each page, the page linked by product
// variant, messages to the current page, Escape through the first page.
#include "navscreens/infopagehost.h"

#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "controlsfixture.h"
#include "items/itemholder.h"
#include "ovncontainers.h"
#include "screenlayout.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"
#include "ui/widgetbuilders.h"

namespace {

constexpr uint16_t kPageClasses[4] = {3235, 3236, 3232, 3238};

// A marked page that keeps what the host hands it.
class TestPage : public CBaseControlInfoPage {
 public:
  using CBaseControlInfoPage::CBaseControlInfoPage;
  void LinkFirstPage(CBaseControlInfoPage* first) override { linked = first; }
  int Message(const PegMessage& m) override {
    messages.push_back(m.type);
    if (m.type == kPegMsgKeyDown && m.param == 3) return escapeAnswer;
    return CBaseControlInfoPage::Message(m);
  }
  CBaseControlInfoPage* linked = nullptr;
  std::vector<WORD> messages;
  static inline int escapeAnswer = 1;
};

MadeControl MakePage(const ControlArgs& a) {
  return {new TestPage(a.id, a.rect, 0, a.map, a.node), &InitializeBaseControl};
}

// Screen 108: the host's control record, its notebook (child 1) of four
// pages, each page a control record of its class.
struct HostLayout : layouttest::ScreenLayout {
  explicit HostLayout(bool withNotebook) {
    uint32_t pages[4];
    for (int i = 0; i < 4; ++i)
      pages[i] = List({Control(kPageClasses[i], kPageClasses[i], {0, 20, 240, 297}, 0)});
    std::vector<uint8_t>& nb = Body(424, {0, 0, 240, 297});
    ce::put_le16(&nb[8], withNotebook ? 1 : 9);
    ce::put_le32(&nb[12], 0x500);
    nb[16] = 4;
    for (int i = 0; i < 4; ++i) {
      std::memcpy(&nb[20 + 40 * i], "Page", 4);
      ce::put_le32(&nb[20 + 40 * i + 36], pages[i]);
    }
    const LayoutRecord* notebook = Record(36);
    Screen(108, {Control(CInfoPageHost::kClassId, 3234, {0, 0, 240, 297}, List({notebook}))});
  }
};

class InfoHost : public ctest::KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    RegisterWidgetBuilders();
    JoinInfoPageHost();
    for (uint16_t c : kPageClasses) ControlFactory::JoinClass(c, &MakePage);
    TestPage::escapeAnswer = 1;
  }
  void TearDown() override {
    Close();
    CGuiEngine::Destroy();
    SetProductVariant(0);
  }
  bool Open(bool withNotebook) {
    m_layout = std::make_unique<HostLayout>(withNotebook);
    m_reader = std::make_unique<LayoutReader>(&m_layout->tables, m_layout->Root());
    CGuiEngine::Instance()->SetLayoutReader(m_reader.get());
    m_holder = new PegWindow({0, 0, 239, 296}, 0);
    m_holder->SetId(108);
    screen->Add(m_holder);
    LayoutLoader loader(m_holder);
    const bool ok = loader.Load(nullptr, &m_map);
    m_host = dynamic_cast<CInfoPageHost*>(m_holder->Find(3234, false));
    Run();
    return ok && m_host;
  }
  void Close() {
    if (!m_holder) return;
    screen->Remove(m_holder, false);
    delete m_holder;
    m_holder = nullptr;
    m_host = nullptr;
  }
  TestPage* Page(int i) { return dynamic_cast<TestPage*>(m_host->Notebook()->GetPage(UCHAR(i))); }

  std::unique_ptr<HostLayout> m_layout;
  std::unique_ptr<LayoutReader> m_reader;
  ovnCNamedObjectMap m_map;
  PegWindow* m_holder = nullptr;
  CInfoPageHost* m_host = nullptr;
};

TEST_F(InfoHost, EveryPageGetsTheNotebookAndTheFirstPageAndOneIsLinkedByVariant) {
  for (int variant : {1, 3}) {
    SCOPED_TRACE(variant);
    SetProductVariant(variant);
    ASSERT_TRUE(Open(true));
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(Page(i), nullptr);
      EXPECT_EQ(Page(i)->notebook, m_host->Notebook());
      EXPECT_EQ(std::any_cast<CBaseControlInfoPage*>(Page(i)->property), Page(0));
    }
    EXPECT_EQ(Page(variant == 1 ? 2 : 3)->linked, Page(0));
    EXPECT_EQ(Page(variant == 1 ? 3 : 2)->linked, nullptr);
    Close();
  }
}

TEST_F(InfoHost, MessagesReachTheCurrentPageAndEscapeGoesThroughTheFirst) {
  ASSERT_TRUE(Open(true));
  m_host->Notebook()->SetCurrentTab(2);
  Page(2)->messages.clear();
  m_host->Message(PegMessage(kPegMsgCurrent, m_host));
  m_host->Message(PegMessage(17, m_host));
  EXPECT_EQ(Page(2)->messages, (std::vector<WORD>{kPegMsgCurrent, 17}));

  // On a later page Escape asks the first page; its 0 keeps the screen.
  TestPage::escapeAnswer = 0;
  Page(0)->messages.clear();
  EXPECT_EQ(m_host->Message(PegMessage(kPegMsgKeyDown, m_host, 3)), 0);
  EXPECT_EQ(Page(0)->messages, (std::vector<WORD>{kPegMsgKeyDown}));
  // A key that came up through the first page goes straight on; with the
  // keys elsewhere the first page is asked on the first page too.
  m_host->Notebook()->SetCurrentTab(0);
  Page(0)->messages.clear();
  m_host->Message(PegMessage(kPegMsgKeyDown, m_host, 3));
  EXPECT_EQ(Page(0)->messages, (std::vector<WORD>{kPegMsgKeyDown}));
  PegKit::Current()->Presentation().SetCurrentThing(Page(0));
  Page(0)->messages.clear();
  m_host->Message(PegMessage(kPegMsgKeyDown, m_host, 3));
  EXPECT_TRUE(Page(0)->messages.empty());
}

TEST_F(InfoHost, WithoutItsNotebookTheHostIsNotMadeAndLeavingEndsTheEdit) {
  EXPECT_FALSE(Open(false));
  EXPECT_EQ(m_host, nullptr);
  Close();
  ASSERT_TRUE(Open(true));
  GetEditedGeocacheSlot().editMode = 6;
  Close();
  EXPECT_EQ(GetEditedGeocacheSlot().editMode, 0);
}

}  // namespace
