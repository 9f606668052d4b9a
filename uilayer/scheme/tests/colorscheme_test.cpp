#include "ui/colorscheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ovnsavedsettingdata.h"
#include "ovnsavedsettings.h"
#include "ovntest/sstestfile.h"
#include "peg/pegkit.h"

namespace {

// Stands in for the saved-settings component: owns the setting's value.
class SettingOwner : public ovnBCComponent {
 public:
  SettingOwner() : m_value(kColorSchemeSetting, 0) {}
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == kColorSchemeSetting ? &m_value : nullptr;
  }
  void Send(const uint8_t* bytes, uint32_t n) {
    m_value.SetValue(bytes, n);
    Publish(kColorSchemeSetting);
  }

 private:
  CSavedSettingData m_value;
};

class ColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override { CColorScheme::SetActiveScheme(0); }
  void TearDown() override {
    CColorScheme::Release();
    CColorScheme::SetActiveScheme(0);
  }
};

TEST_F(ColorSchemeTest, ColumnsAndKeptEntries) {
  struct Case {
    uint32_t scheme;
    int entry;
    uint16_t line, fill;
    uint32_t style;
  };
  // Each from a fresh object, so kept entries show the initial brush.
  const Case cases[] = {
      {0, 8, 0x10F6, 0x10F6, 1},  {1, 8, 0x28F2, 0x28F2, 1},
      {2, 8, 0x21A2, 0x21A2, 1},  {3, 8, 0x3984, 0x3984, 1},
      {7, 8, 0x10F6, 0x10F6, 1},  {0, 5, 0x3DEF, 0x4E73, 1},
      {2, 18, 0x7FFF, 0x7FFF, 1}, {3, 18, 0x7FFF, 0x7FFF, 4},
      {0, 13, 0, 0, 1},           {2, 6, 0, 0, 0},  // kept: never filled
      {0, 6, 0x675D, 0x675D, 1},
  };
  for (const Case& c : cases) {
    CColorScheme::SetActiveScheme(c.scheme);
    const UiBrush* b = CColorScheme::Instance()->GetEntry(c.entry);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->line, c.line) << c.scheme << "/" << c.entry;
    EXPECT_EQ(b->fill, c.fill) << c.scheme << "/" << c.entry;
    EXPECT_EQ(b->style, c.style) << c.scheme << "/" << c.entry;
    EXPECT_EQ(b->width, 1u);
    CColorScheme::Release();
  }
  // Scheme 1 after the default keeps the default's entry 6.
  CColorScheme* s = CColorScheme::Instance();
  s->GetEntry(8);
  CColorScheme::SetActiveScheme(1);
  EXPECT_EQ(s->GetEntry(6)->fill, 0x675D);
  EXPECT_EQ(s->GetEntry(15)->fill, 0x1468);
  EXPECT_EQ(s->GetEntry(19), nullptr);
}

TEST_F(ColorSchemeTest, SavedSettingSelectsTheSchemeAndTellsTheScreen) {
  PegKit kit(240, 297);
  auto* screen = new PegWindow(PegRect{0, 0, 239, 296});
  auto* field = new PegThing(PegRect{10, 10, 50, 30});
  field->AddStatus(kPegStatFocus);
  screen->Add(field);
  kit.Presentation().Add(screen);
  kit.Presentation().SetCurrentThing(field);
  PegMessage drop;
  while (kit.Queue().TryTake(&drop)) {
  }

  SettingOwner owner;
  CColorScheme* s = CColorScheme::Instance();
  s->Follow(&owner);
  EXPECT_EQ(s->GetEntry(8)->fill, 0x10F6);
  const uint8_t two[2] = {2, 0};
  owner.Send(two, 2);
  PegMessage m;
  ASSERT_TRUE(kit.Queue().TryTake(&m));
  EXPECT_EQ(m.type, kPegMsgSchemeChanged);
  EXPECT_EQ(m.target, screen);  // the focused field's parent
  EXPECT_EQ(static_cast<uint32_t>(m.words[0]), kColorSchemeSetting);
  EXPECT_EQ(s->GetEntry(8)->fill, 0x21A2);

  // Other lengths are ignored.
  const uint8_t four[4] = {1, 0, 0, 0};
  owner.Send(four, 4);
  EXPECT_FALSE(kit.Queue().TryTake(&m));
  EXPECT_EQ(s->GetEntry(8)->fill, 0x21A2);
  CColorScheme::Release();  // unsubscribes before the owner goes
}

// The landed saved-settings component owns the setting: a store request
// through it reaches the scheme on the component's thread, which posts
// 0x4002 to the focused control's parent through the kit's locked queue.
TEST_F(ColorSchemeTest, StoreThroughTheSavedSettingsComponentReachesTheScreen) {
  sstest::DeviceRoot root;
  sstest::WriteFile(root.Host("HDD/USER/SETTINGS.DAT"),
                    sstest::Record(0, kColorSchemeSetting, {0, 0}));
  PegKit kit(240, 297);
  auto* screen = new PegWindow(PegRect{0, 0, 239, 296});
  auto* field = new PegThing(PegRect{10, 10, 50, 30});
  field->AddStatus(kPegStatFocus);
  screen->Add(field);
  kit.Presentation().Add(screen);
  kit.Presentation().SetCurrentThing(field);
  PegMessage m;
  while (kit.Queue().TryTake(&m)) {
  }

  ovnCSavedSettings settings(u"\\HDD\\USER\\SETTINGS.DAT");
  ASSERT_EQ(settings.Init(), 0);
  CColorScheme* s = CColorScheme::Instance();
  s->Follow(&settings);
  // Following may hand over the stored value (0) at once.
  while (kit.Queue().TryTake(&m)) {
  }
  EXPECT_EQ(s->GetEntry(8)->fill, 0x10F6);
  CSavedSettingData store(kColorSchemeSetting, 1);
  const uint8_t two[2] = {2, 0};
  store.SetValue(two, 2);
  settings.DoAction(&store);
  bool posted = false;
  for (int i = 0; i < 5000 && !(posted = kit.Queue().TryTake(&m)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(posted);
  EXPECT_EQ(m.type, kPegMsgSchemeChanged);
  EXPECT_EQ(m.target, screen);
  EXPECT_EQ(static_cast<uint32_t>(m.words[0]), kColorSchemeSetting);
  EXPECT_EQ(s->GetEntry(8)->fill, 0x21A2);
  CColorScheme::Release();  // unsubscribes before the component goes
}

}  // namespace
