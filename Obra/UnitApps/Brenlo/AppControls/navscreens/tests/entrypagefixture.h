// The text entry screen (84) under the GUI engine as the device builds it:
// its layout records (the page control with its caption prompt and class-48
// keyboard), the application's and the widget factories, our own keyboard
// faces in the device's graphics folder, the unit settings in the engine's
// saved settings, and a screen below that keeps what the page reports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/uiscript.h"
#include "enginehost.h"
#include "keyboard/coordkeyboard.h"
#include "keyboard/keylabels.h"
#include "keyboard/skinart.h"
#include "navcommon/navtexts.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navengine.h"
#include "navscreens/textentry.h"
#include "navscreens/textentrypage.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "screenlayout.h"
#include "ui/layoutloader.h"
#include "ui/skinbuttons.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace entrytest {

constexpr int kTop = 23;  // the main window's top on the frame buffer

// Screen 84: a control record of class 3189 (id 3068) whose children are
// the caption prompt 214 and the keyboard widget 215 (class 48).
struct SpellerLayout : layouttest::ScreenLayout {
  SpellerLayout() {
    std::vector<uint8_t>& caption = Body(68, {0, 16, 220, 36});
    ce::put_le16(&caption[38], CTextEntryPage::kCaptionId);
    ce::put_le32(&caption[40], 0x5a0);
    const LayoutRecord* prompt = Record(31);
    std::vector<uint8_t>& widget = Body(24, {0, 46, 239, 296});
    ce::put_le16(&widget[8], 48);
    ce::put_le16(&widget[10], CTextEntryPage::kKeyboardId);
    const LayoutRecord* keyboard = Record(17);
    Screen(84,
           {Control(CTextEntryPage::kClassId, 3068, {0, 16, 239, 296}, List({prompt, keyboard}))});
  }
};

// The screen below the page: keeps the page's reports.
class Below : public PegWindow {
 public:
  explicit Below(const PegRect& r) : PegWindow(r, 0) { SetId(84); }
  int Message(const PegMessage& m) override {
    if (m.type == 0x4005 || m.type == kMsgKeyboard) {
      std::lock_guard<std::mutex> guard(lock);
      reports.push_back({m.type, m.param});
    }
    return PegWindow::Message(m);
  }
  std::mutex lock;
  std::vector<std::pair<WORD, SHORT>> reports;
};

class EntryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine.Start(false);
    PegResetResources();
    PegSetLanguage(0);
    SetKeyboardLanguage(0);
    RegisterNavCommonTexts();
    std::string error;
    ASSERT_TRUE(kbskins::WriteCoordKeyboardSkins(
        m_root.path().string() + "/gui/Buttons/Keyboard",
        kbskins::FaceHeight(46, 296, PegDefaultFont()->height), "", &error))
        << error;
  }
  void TearDown() override {
    m_host.Stop();
    CUnitSettings::Instance()->SetDefaults();
  }
  // The unit settings as the options page stores them.
  void StoreUnits(int32_t units, int32_t code) {
    const int32_t fields[4] = {units, 0, code, 0};
    ASSERT_TRUE(StoreSavedRecord(fields, SS_UNIT_SETTINGS_ID, 0, 0));
    ASSERT_TRUE(navtest::WaitFor([&] {
      int32_t back[4] = {};
      return ReadSavedRecord(&back, SS_UNIT_SETTINGS_ID, 0) && back[2] == code && back[0] == units;
    }));
  }
  // Opens screen 84 over the screen below with the record as `fill` sets it.
  void Open(const std::function<void(TextEntryData&)>& fill) {
    ASSERT_TRUE(m_host.Start(
        [this, fill](PegKit& kit) {
          m_kit = &kit;
          CGuiEngine* e = CGuiEngine::Instance();
          e->SetGraphicsPath("\\gui\\");
          e->AddFactory(&WidgetFactory::Instance());
          e->AddFactory(ControlFactory::Instance());
          RegisterWidgetBuilders();
          JoinTextEntryPage();
          limitBefore = e->MaxEntryLength();
          TextEntryData* entry = GetTextEntryData(&m_map);
          if (!entry) return false;
          fill(*entry);
          below = new Below({0, 0, 239, 296});
          kit.Presentation().Add(below);
          LayoutLoader loader(below);
          if (!loader.Load(nullptr, &m_map)) return false;
          page = dynamic_cast<CTextEntryPage*>(below->Find(3068, false));
          if (!page) return false;
          limitOpen = e->MaxEntryLength();
          keyboard = dynamic_cast<CCoordinateKeyboard*>(page->Keyboard());
          return keyboard != nullptr;
        },
        [this](PegKit&) {
          // The page goes before the engine: the limit it restores is read
          // here.
          if (page) {
            below->Remove(page, false);
            delete page;
            page = nullptr;
          }
          limitAfter = CGuiEngine::Instance()->MaxEntryLength();
        },
        &m_reader));
    Script("idle");
  }
  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
  }
  // A tap on the middle of key `id` of the page shown now.
  std::string Tap(WORD id) {
    CMultiLineKey* k = keyboard->SkinKeyById(id);
    if (!k) {
      ADD_FAILURE() << "no key " << id;
      return "idle";
    }
    const PegRect r = k->Rect();
    return "tap " + std::to_string((r.left + r.right) / 2) + " " +
           std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle";
  }
  std::vector<std::pair<WORD, SHORT>> Reports() {
    std::lock_guard<std::mutex> guard(below->lock);
    return below->reports;
  }
  TextEntryData* Entry() { return GetTextEntryData(&m_map); }
  // Whether the kit drew `text` since the last call (read while the UI
  // thread waits for input).
  bool Drew(const std::u16string& text) {
    bool found = false;
    for (const PegTextRecord& r : m_kit->Screen().TextJournal())
      found = found || r.text.find(text) != std::u16string::npos;
    m_kit->Screen().ClearJournal();
    return found;
  }

  cetest::TempDeviceRoot m_root{"entrypage"};
  // The engine's threads end on the real clock, after the virtual one.
  navtest::Engine m_engine;
  ce::VirtualClockScope m_clock{5000};
  SpellerLayout m_layout;
  LayoutReader m_reader{&m_layout.tables, m_layout.Root()};
  ovnCNamedObjectMap m_map;
  wtest::EngineHost m_host;
  PegKit* m_kit = nullptr;
  Below* below = nullptr;
  CTextEntryPage* page = nullptr;
  CCoordinateKeyboard* keyboard = nullptr;
  uint16_t limitBefore = 0, limitOpen = 0, limitAfter = 0;
};

}  // namespace entrytest
