// Track Log Options screen.
#include "navscreens/tracklogoptions.h"

#include "peg/pegstring.h"

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navinfo/ovnnavinforecords.h"
#include "navscreens/optionselector.h"
#include "ovnmanager.h"
#include "ui/layoutloader.h"
#include "ui/guiengine.h"
#include "ui/screenmanager.h"

namespace {

constexpr uint16_t kTimeSteps[5] = {350, 400, 314, 359, 407};
constexpr uint16_t kDistanceSteps[5][8] = {
    {312, 357, 397, 308, 354, 394, 348, 369}, {396, 307, 363, 393, 306, 302, 338, 365},
    {360, 383, 420, 333, 381, 302, 338, 365}, {357, 382, 419, 334, 384, 303, 339, 366},
    {402, 318, 371, 401, 316, 303, 339, 366},
};
constexpr OptionEntryLook kStepLook{9, 79, 80, 7, 0xD0000041};
// Posted to itself when the children are made.
constexpr WORD kMsgHideStepsShown = 0x7E54;

void Show(PegThing* t, bool shown) {
  if (!t) return;
  t->Message(PegMessage(shown ? kPegMsgShow : kPegMsgHide, t));
  if (PegThing* p = t->Parent()) p->Invalidate(t->Rect());
}

MadeControl MakeTrackLog(const ControlArgs& a) {
  return {new CTrackLogOptionsControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

bool TrackLogScreenSettings::Read(TrackLogScreenSettings* out) {
  uint8_t b[6];
  if (!out || !ReadSavedSettingExact(kTrackLogSettingId, b, 6, 0)) return false;
  out->display = ce::get_le16(b);
  out->mode = ce::get_le16(b + 2);
  out->step = ce::get_le16(b + 4);
  return true;
}

bool TrackLogScreenSettings::Write() const {
  uint8_t b[6];
  ce::put_le16(b, display);
  ce::put_le16(b + 2, mode);
  ce::put_le16(b + 4, step);
  return StoreSavedSettingBytes(kTrackLogSettingId, b, 6, 0, 0);
}

ovnTrackSettings_t TrackSettingsFor(uint16_t mode, int step, int32_t unitsType) {
  ovnTrackSettings_t t;
  t.m_nDistanceUnits = unitsType == 1 || unitsType == 2   ? 2
                       : unitsType == 3 || unitsType == 4 ? 1
                                                          : 0;
  t.m_fInterval = 1.0f;
  t.m_nPointsBetweenSaves = 30;
  t.m_nRecording = 1;
  t.m_nMode = 1;
  switch (mode) {
    case kLogOff: t.m_nRecording = 0; break;
    case kLogAutoCoarse: t.m_nMode = 0; break;
    case kLogAutoContinuous: t.m_nMode = 1; break;
    // A step past the list, or none, is the list's first.
    case kLogByTime: t.m_nMode = 11 + (step >= 0 && step < 5 ? step : 0); break;
    case kLogByDistance: t.m_nMode = 3 + (step >= 0 && step < 8 ? step : 0); break;
    default: break;
  }
  return t;
}

CTrackLogOptionsControl::CTrackLogOptionsControl(uint16_t id, const PegRect& rect,
                                                 ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CTrackLogOptionsControl::Initialize() {
  CUnitSettings* u = CUnitSettings::Instance();
  u->Load();
  m_units = u->unitsType;
  return CreateChildren();
}

bool CTrackLogOptionsControl::CreateChildren() {
  TrackLogScreenSettings::Read(&m_settings);
  m_opened = m_settings;
  if (!LoadChildren()) return false;
  m_display = dynamic_cast<CDropDownList*>(Find(2, false));
  m_mode = dynamic_cast<CDropDownList*>(Find(3, false));
  m_steps = dynamic_cast<CDropDownList*>(Find(4, false));
  if (!m_display || !m_mode || !m_steps) return false;
  m_display->SelectIndex(m_settings.display ? 1 : 0);
  m_mode->SelectIndex(m_settings.mode);
  FillSteps();
  if (m_settings.mode > kLogAutoContinuous) SetOptionSelection(m_steps, m_settings.step);
  // The screen's window is shown after its controls are made, and showing
  // it shows every child again: the step list is hidden once more then.
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgHideStepsShown, this));
  return true;
}

void CTrackLogOptionsControl::HideSteps() { Show(m_steps, false); }

void CTrackLogOptionsControl::FillSteps() {
  if (OptionStateWord(m_mode) != 0) return;
  switch (m_settings.mode) {
    case kLogByTime:
      EnableControl(m_steps);
      FillOptionIds(m_steps, kTimeSteps, 5, kStepLook);
      m_steps->SelectIndex(0);
      Show(m_steps, true);
      break;
    case kLogByDistance:
      EnableControl(m_steps);
      // Units outside the table keep the list they had.
      if (m_units >= 0 && m_units <= 4)
        FillOptionIds(m_steps, kDistanceSteps[m_units], 8, kStepLook);
      m_steps->SelectIndex(0);
      Show(m_steps, true);
      break;
    default:
      SetOptionSelection(m_steps, -1);
      DisableControl(m_steps);
      HideSteps();
      break;
  }
}

int CTrackLogOptionsControl::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      if (m_settings.mode <= kLogAutoContinuous) HideSteps();
      break;
    case kMsgHideStepsShown:
      if (m_settings.mode <= kLogAutoContinuous) HideSteps();
      return 0;
    case PegSignalType(2, kPegSigListSelect):
      m_settings.display = m_display->GetSelectedIndex() != 0 ? 1 : 0;
      break;
    case PegSignalType(3, kPegSigListSelect): {
      const int mode = m_mode->GetSelectedIndex();
      m_settings.mode = static_cast<uint16_t>(mode < 0 ? 0 : mode);
      FillSteps();
      Redraw();
      break;
    }
    case PegSignalType(4, kPegSigListSelect): {
      const int step = m_steps->GetSelectedIndex();
      m_settings.step = static_cast<uint16_t>(step < 0 ? 0 : step);
      break;
    }
    case PegSignalType(7, kPegSigClicked):
      Apply();
      if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
        CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), 23);
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

void CTrackLogOptionsControl::Apply() {
  m_settings.Write();
  const int step = m_steps && m_steps->GetItem(0) ? m_steps->GetSelectedIndex() : -1;
  ovnCData<ovnTrackSettings_t> settings(NAVINFO_TRACK_SETTINGS_ID);
  settings.Store(TrackSettingsFor(m_settings.mode, step, m_units));
  ovnCManager::DoAction(NAVINFO_TRACK_SETTINGS_ID, &settings);
  const bool wasOff = m_opened.mode == kLogOff, isOff = m_settings.mode == kLogOff;
  if (wasOff == isOff) return;
  const ovnDataID_t id = isOff ? NAVINFO_TRACK_STOP_ID : NAVINFO_TRACK_START_ID;
  ovnCData<ovnTripPauseData_t> value(id);  // one 32-bit value, 0
  ovnCManager::DoAction(id, &value);
}

namespace {

// The screen's English texts: its captions, the modes and every step.
void RegisterTrackLogTexts() {
  static const PegStringEntry kTexts[] = {
      {933, u"Track Log Options"},
      {576, u"DISPLAY TRACK"},
      {697, u"LOGGING MODE"},
      {753, u"Never"},
      {442, u"Always"},
      {779, u"Off"},
      {453, u"Auto (Coarse)"},
      {454, u"Auto (Continuous)"},
      {478, u"By Time"},
      {473, u"By Distance"},
      {350, u"1 second"},
      {400, u"5 seconds"},
      {314, u"10 seconds"},
      {359, u"20 seconds"},
      {407, u"60 second"},
      {312, u"10 m"},
      {357, u"20 m"},
      {397, u"50 m"},
      {308, u"100 m"},
      {354, u"200 m"},
      {394, u"500 m"},
      {348, u"1 km"},
      {369, u"2 km"},
      {396, u"50 ft"},
      {307, u"100 ft"},
      {363, u"250 ft"},
      {393, u"500 ft"},
      {306, u"1000 ft"},
      {302, u"0.5 mi"},
      {338, u"1.0 mi"},
      {365, u"2.0 mi"},
      {360, u"20 yd"},
      {383, u"35 yd"},
      {420, u"90 yd"},
      {333, u"175 yd"},
      {381, u"350 yd"},
      {382, u"35 m"},
      {419, u"90 m"},
      {334, u"185 m"},
      {384, u"370 m"},
      {303, u"0.5 nm"},
      {339, u"1 nm"},
      {366, u"2 nm"},
      {402, u"60 ft"},
      {318, u"120 ft"},
      {371, u"300 ft"},
      {401, u"600 ft"},
      {316, u"1200 ft"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

}  // namespace

void JoinTrackLogOptions() {
  ControlFactory::JoinClass(CTrackLogOptionsControl::kClassId, &MakeTrackLog);
  RegisterTrackLogTexts();
}
