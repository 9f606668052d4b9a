// The speedometer's options pop-up over a stand-in for the speedometer
// screen that counts the resets it is handed: the GUI engine's program
// layouts, scripted keys and taps, the journal and a snapshot.
#include "navscreens/speedometeroptions.h"

#include "editorfixture.h"

namespace {

using namespace editortest;
using screentest::Host;

// Where the speedometer would be: it keeps the clicks it is handed.
class SpeedometerStandIn : public PegWindow {
 public:
  using PegWindow::PegWindow;
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgFirstSignal) clicks.push_back(m.type);
    return PegWindow::Message(m);
  }
  static inline std::vector<WORD> clicks;
};

class SpeedometerOptions : public CreateFrom {
 protected:
  // The pop-up centred on the map screen's window, the focus on its first
  // button.
  void OpenMenu() {
    screentest::RunOnUi([] {
      PegPresentationManager& pm = PegKit::Current()->Presentation();
      auto* screen = new SpeedometerStandIn({0, 0, 239, 296}, kPegFrameNone);
      screen->SetId(900);
      pm.First()->Add(screen);
      auto* menu = new CSpeedometerOptionsMenu(0);
      const PegRect r = menu->Rect();
      PegRect at = r;
      at.left = static_cast<int16_t>((240 - (r.right + 1)) / 2);
      at.right = static_cast<int16_t>(at.left + r.right);
      at.top = static_cast<int16_t>((297 - (r.bottom + 1)) / 2);
      at.bottom = static_cast<int16_t>(at.top + r.bottom);
      menu->Resize(at);
      screen->Add(menu);
      pm.SetCurrentThing(menu->Find(CSpeedometerOptionsMenu::kResetOdometer));
    });
  }
  static CSpeedometerOptionsMenu* Menu() {
    PegThing* s = PegKit::Current()->Presentation().First()->Find(900, true);
    for (PegThing* c = s ? s->First() : nullptr; c; c = c->Next())
      if (auto* m = dynamic_cast<CSpeedometerOptionsMenu*>(c)) return m;
    return nullptr;
  }
  static int Focused() {
    PegThing* c = PegKit::Current()->Presentation().CurrentThing();
    return c ? c->Id() : -1;
  }
};

TEST_F(SpeedometerOptions, UpAndDownWrapAndAChosenResetGoesOnOnce) {
  SpeedometerStandIn::clicks.clear();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenMenu();
  ASSERT_NE(Menu(), nullptr);
  UseKeypad();
  Host::Script("snap editors_speedometer_options");
  const std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Speedometer Options"));
  EXPECT_TRUE(Host::Has(drawn, u"Reset Trip Odometer"));
  EXPECT_EQ(Focused(), CSpeedometerOptionsMenu::kResetOdometer);
  Host::Script("key 0x26; idle");
  EXPECT_EQ(Focused(), CSpeedometerOptionsMenu::kResetSpeed);
  Host::Script("key 0x28; idle");
  EXPECT_EQ(Focused(), CSpeedometerOptionsMenu::kResetOdometer);
  // A tap on Reset Trip Odometer's text.
  PegRect trip = Menu()->Find(CSpeedometerOptionsMenu::kResetTrip)->Rect();
  Host::Script(Tap((trip.left + trip.right) / 2, (trip.top + trip.bottom) / 2));
  EXPECT_EQ(SpeedometerStandIn::clicks,
            std::vector<WORD>{PegSignalType(CSpeedometerOptionsMenu::kResetTrip, kPegSigClicked)});
  EXPECT_EQ(Menu(), nullptr);
}

TEST_F(SpeedometerOptions, BackClosesWithoutAReset) {
  SpeedometerStandIn::clicks.clear();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenMenu();
  ASSERT_NE(Menu(), nullptr);
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_TRUE(SpeedometerStandIn::clicks.empty());
}

}  // namespace
