// Hidden menu and debugger menu.
#include "navscreens/servicemenus.h"

#include <string>

#include "appcontrols/controlfactory.h"
#include "ce/shellexec.h"
#include "ce/wstr.h"
#include "ldp/ovnldpdata.h"
#include "navcommon/displayformat.h"
#include "navscreens/navscreentexts.h"
#include "ovnldprecords.h"
#include "ovnmanager.h"
#include "peg/pegresource.h"
#include "sensors/sensormanager.h"
#include "ui/icontext.h"

namespace {

constexpr WORD kButtonImage = 55, kButtonPressed = 56;
// Box 58 carries the question in its title (300) over its "Are you sure?".
constexpr uint16_t kQuestionBox = 58, kQuestionText = 300, kNoticeBox = 66, kBoxText = 302,
                   kYes = 304;

template <typename T>
MadeControl Make(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

// The provider's action with a request record in its data object.
void SendRecordAction(ovnDataID_t id, const ovnLdpRequest_t& request) {
  ovnCData<ovnLdpRequest_t> data(id, 1);
  data.Store(request);
  ovnCManager::DoAction(id, &data);
}

}  // namespace

bool SensorsAvailable() { return SensorManager() != nullptr; }

// ---- Hidden menu

CHiddenMenuControl::CHiddenMenuControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                       const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  RegisterNavScreenTexts();
}

bool CHiddenMenuControl::CreateChildren() {
  const PegBitmap* image = PegGetBitmap(kButtonImage);
  const SHORT width = image ? static_cast<SHORT>(image->width) : 0;
  const SHORT height = image ? static_cast<SHORT>(image->height) : 0;
  static const struct {
    WORD id, text;
  } kButtons[] = {{kStartRecord, 901},      {kStopRecord, 906}, {kCompassCalibration, 504},
                  {kSensorStatistics, 881}, {kSatellites, 856}, {kSetPosition, 0}};
  SHORT top = 25;
  for (const auto& b : kButtons) {
    const PegRect r{26, top, static_cast<SHORT>(26 + width), static_cast<SHORT>(top + height)};
    auto* button = new CIconText(r, b.text, b.id, 0xD0000081);
    button->SetBitmap(0, kButtonImage);
    button->SetBitmap(1, kButtonPressed);
    button->SetBitmap(2, 0);
    button->SetBitmap(3, 0);
    button->SetFont(34);
    button->SetTextInset(0);
    button->SetTextYOffset(7);
    for (BYTE slot = 0; slot < 4; ++slot) button->SetColour(slot, slot < 2 ? 25 : 0);
    button->SetSignals(static_cast<WORD>(button->SignalMask() | (1u << kPegSigClicked)));
    Add(button);
    top = static_cast<SHORT>(r.bottom + 10);
  }
  if (auto* last = dynamic_cast<PegPrompt*>(Find(kSetPosition, true)))
    last->DataSet(u"Set GPS Position");
  return true;
}

bool CHiddenMenuControl::Initialize() {
  if (!CreateChildren()) return false;
  if (!SensorsAvailable())
    for (WORD id : {kCompassCalibration, kSensorStatistics})
      if (PegThing* b = Find(id, true)) b->SetStyle(b->Style() & ~kPegStyleEnabled);
  m_links[kStartRecord] = {0, 0, kSetPosition, 0};
  m_links[kSetPosition] = {0, 0, 0, kStartRecord};
  PostTakeFocus(this, kStartRecord);
  return true;
}

void CHiddenMenuControl::StartPvtRecording() {
  if (ShowMessageBox(kQuestionBox, kQuestionText, PegLookupString(828)) != kYes) return;
  ovnLdpRequest_t request;
  ce_wcsncpy(request.m_szPath, kPvtRecordPath, OVN_LDP_PATH_CHARS - 1);
  request.m_nMode = 1;
  SendRecordAction(LDP_RECORD_START_ID, request);
}

void CHiddenMenuControl::StopPvtRecording() {
  SendRecordAction(LDP_RECORD_STOP_ID, ovnLdpRequest_t{});
}

int CHiddenMenuControl::Message(const PegMessage& m) {
  switch (m.type) {
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case kPegMsgKeyDown:
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight) MoveFocusByLinks(m_links, this, m.param);
      break;
    case PegSignalType(kStartRecord, kPegSigClicked): StartPvtRecording(); break;
    case PegSignalType(kStopRecord, kPegSigClicked): StopPvtRecording(); break;
    case PegSignalType(kCompassCalibration, kPegSigClicked):
    case PegSignalType(kSensorStatistics, kPegSigClicked):
    case PegSignalType(kSatellites, kPegSigClicked):
    case PegSignalType(kSetPosition, kPegSigClicked): return PassToScreen(this, m);
    default: break;
  }
  return CBaseControl::Message(m);
}

// ---- Debugger menu

CAutotestControl::CAutotestControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CAutotestControl::LaunchAutotest(const char16_t* option) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = kShellExecuteInfoSize;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = u"";
  info.lpFile = kAutotestProgram;
  info.lpParameters = option;
  info.lpDirectory = kAutotestFolder;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteEx(&info)) return true;
  std::u16string file = kAutotestProgram;
  file.resize(std::min<size_t>(file.size(), 259));
  const std::u16string text = u"Can't start \"" + file + u"\"";
  ShowMessageBox(kNoticeBox, kBoxText, text.c_str());
  return false;
}

int CAutotestControl::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(3, kPegSigClicked): LaunchAutotest(u"-record"); return 0;
    case PegSignalType(5, kPegSigClicked): LaunchAutotest(u"-stop"); return 0;
    case PegSignalType(7, kPegSigClicked): LaunchAutotest(u"-playOnce"); return 0;
    case PegSignalType(9, kPegSigClicked): LaunchAutotest(u"-playLoop"); return 0;
    default:
      if (m.type >= kPegMsgFirstSignal && (m.type & 0xF) == kPegSigClicked)
        return PassToScreen(this, m);
      return CBaseControl::Message(m);
  }
}

void JoinServiceMenus() {
  ControlFactory::JoinClass(CHiddenMenuControl::kClassId, &Make<CHiddenMenuControl>);
  ControlFactory::JoinClass(CAutotestControl::kClassId, &Make<CAutotestControl>);
}
