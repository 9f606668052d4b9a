#include "brenlo/programentry.h"

#include <exception>
#include <memory>
#include <string>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "brenlo/applayouts.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/brenloexception.h"
#include "brenlo/brenlomanager.h"
#include "brenlo/busyindicator.h"
#include "brenlo/frameactions.h"
#include "brenlo/mainwindow.h"
#include "brenlo/programscreens.h"
#include "brenlo/screencontroller.h"
#include "ce/bytes.h"
#include "ce/debug.h"
#include "ce/kernel.h"
#include "ce/utf.h"
#include "deckapp/deckapp.h"
#include "items/itemstore.h"
#include "items/namecache.h"
#include "items/toolbarclient.h"
#include "lists/itemlists.h"
#include "media/mediascreens.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapmodal.h"
#include "mapscreens/mapsscreen.h"
#include "mapscreens/mapstartup.h"
#include "navmenu/navcommands.h"
#include "navscreens/activityprofile.h"
#include "navscreens/daytimes.h"
#include "navscreens/iconselection.h"
#include "navscreens/keyhold.h"
#include "navscreens/localinfo.h"
#include "editors/createfrom.h"
#include "editors/geocacheeditor.h"
#include "editors/waypointeditor.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/servicemenus.h"
#include "navscreens/infopagehost.h"
#include "navscreens/itemdetailpage.h"
#include "navscreens/mapdatafieldpanel.h"
#include "navscreens/satellitescreens.h"
#include "navscreens/textentrypage.h"
#include "navscreens/tracklogoptions.h"
#include "navscreens/tripscreens.h"
#include "navcommon/navscreenhook.h"
#include "navcommon/position.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "ovndefaulttable.h"
#include "ovnsavedsettings.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "standins/mapcontrol.h"
#include "tidescreens/tidescreens.h"
#include "trails/trailscreens.h"
#include "userdata/udsexception.h"
#include "peg/pegresource.h"
#include "placesearch/placeresultlist.h"
#include "routecreation/routecreation.h"
#include "routes/routeeditor.h"
#include "routes/routelist.h"
#include "routes/routemanager.h"
#include "sensors/barometerscreen.h"
#include "sensors/sensormanager.h"
#include "settings/alarmpages.h"
#include "settings/navoptions.h"
#include "settings/navfields.h"
#include "settings/nmeaforwarder.h"
#include "settings/profilescreens.h"
#include "settings/customposition.h"
#include "settings/settingsmenu.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

constexpr ovnDataID_t kTrackAutoStartSetting = 0x0D011077;

// The engine's component table, built once as the program starts, not by
// a static initializer: a test program that links this file for one of its
// other functions keeps the table it installed itself.
ovnComponentEntry_t g_components[OVN_DEFAULT_TABLE_SIZE] = {};
bool BuildComponentTable() {
  static const bool built = [] {
    if (ovnFillDefaultComponentTable(g_components, new ovnCSavedSettings()) != 0) return false;
    g_pComponentTable = g_components;
    return true;
  }();
  return built;
}

// Owners of the objects handed to the GUI engine; each deletes its object
// at exit while it still owns it.
template <typename T>
struct Holder {
  bool owns = false;
  T* object = nullptr;
  void Take(T* o, bool own) {
    object = o;
    owns = own;
  }
  T* Release() {
    owns = false;
    return object;
  }
  ~Holder() {
    if (owns) delete object;
  }
};
Holder<LayoutReader> g_reader;
Holder<CAppScreenFlowMap> g_flowMap;

const uint32_t kAppearance[9] = {454, 0, 0, 455, 0, 0, 0xE000, 0x00010001, 0x00040006};
const uint16_t kFontRecord[4] = {32, 0, 0, 0};

void Step(const char* what) {
  OutputDebugStringW(ce::from_utf8(std::string("Trekmoor: ") + what + "\n").c_str());
}

constexpr uint32_t kNavInfoTrackStopId = 0x04002000;
constexpr uint32_t kNavInfoTrackStartId = 0x04002001;
constexpr uint32_t kNavInfoTrackClearId = 0x04002002;
void Act(uint32_t id) { SendByteAction(id); }

constexpr const char16_t* kStartFailureText = u"Internal error while initialize BrenloManager.";

void ShowStartFailure(const std::u16string& text) {
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_ICONERROR);
}

// What ran before the engine failed stops before the program ends: the
// busy indicator's and the forwarder's threads, and the components and map
// engine a part-way start left behind, which the exit would otherwise tear
// down after the statics they use.
void EndAfterStartFailure(HWND window) {
  StopBusyIndicator();
  DestroyNmeaForwarder();
  CKeyHoldHandler::Instance().StopTimer();
  BrenloManager::Instance().Terminate();
  if (IsWindow(window)) DestroyWindow(window);
}

}  // namespace

PegResourceRecord& AppResources() {
  static PegColour colours[kAppColourCount] = {};
  static PegResourceRecord record;
  if (record.colours == nullptr) {
    for (int i = 0; i < kAppColourCount; ++i)
      colours[i] = PegGetColour(static_cast<BYTE>(i < 16 ? i : 0));
    colours[25] = PegRgb(0x20, 0x30, 0x40);
    // Combo boxes and two-text labels: light texts on that ground, the
    // chosen row's on a blue mark.
    colours[21] = colours[22] = PegRgb(0xFF, 0xFF, 0xFF);
    colours[24] = PegRgb(0x2F, 0x6F, 0xB0);
    record.colours = colours;
    record.colourCount = kAppColourCount;
  }
  return record;
}

int ApplyClearMemoryOption(const WCHAR* commandLine) {
  if (commandLine == nullptr) return 0;
  if (std::u16string(commandLine).find(u"/ClearMemory") == std::u16string::npos) return 0;
  Act(kNavInfoTrackClearId);
  return 1;
}

void ReportShellVersion() {
  BrenloShell::SHVersion version{};
  ce::put_le32(version.bytes, GetCurrentProcessId());
  const std::u16string text = u"version 1.00";
  for (size_t i = 0; i < text.size(); ++i) ce::put_le16(version.bytes + 4 + 2 * i, text[i]);
  BrenloShell::ovnSHVersion(version);
}

namespace {

// What an escaping exception says, for the error log.
std::string EscapedText(std::exception_ptr escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const CBrenloException& e) {
    return e.what();
  } catch (const ovnCUDSException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown exception";
}

void LogEscaped(const char* where, std::exception_ptr escaped) {
  const std::string text = std::string("Trekmoor: ") + where + ": " + EscapedText(escaped);
  OVN_ERROR_POST(text.c_str());
  OutputDebugStringW(ce::from_utf8(text + "\n").c_str());
}

// The name caches fill from the user store; a record they cannot read must
// not keep the program from starting: what was read stays, the rest is
// found by the lists' own walks.
void LoadNameCaches() {
  try {
    CGeocacheNameCache::Instance().Load();
  } catch (...) {
    LogEscaped("geocache names", std::current_exception());
  }
  try {
    CWaypointNameCache::Instance().Load();
  } catch (...) {
    LogEscaped("waypoint names", std::current_exception());
  }
}

int RunTrekmoorSteps(HINSTANCE instance, const WCHAR* commandLine);

}  // namespace

std::u16string StartFailureText(std::exception_ptr escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const CBrenloException&) {
    // The application's own failures say nothing a user can act on.
  } catch (const ovnCUDSException&) {
  } catch (const std::exception& e) {
    return ce::from_utf8(e.what());
  } catch (...) {
  }
  return kStartFailureText;
}

// Nothing thrown leaves the program entry: it is logged, what still runs
// stops, and the program ends with the start failure's message box, never
// a bare terminate.
int RunTrekmoor(HINSTANCE instance, const WCHAR* commandLine) {
  try {
    return RunTrekmoorSteps(instance, commandLine);
  } catch (...) {
    LogEscaped("stopped", std::current_exception());
    EndAfterStartFailure(nullptr);
    ShowStartFailure(StartFailureText(std::current_exception()));
  }
  return -1;
}

namespace {

int RunTrekmoorSteps(HINSTANCE instance, const WCHAR* commandLine) {
  const bool tableBuilt = BuildComponentTable();
  Step("error log");
  ovnErrorLogInit("\\HDD\\USER\\", 1000);
  Step("main window");
  RegisterMainWindowClass(instance, kMainWindowClass, MainWindowProc);
  HWND window = CreateMainWindow(instance, kMainWindowClass);
  CKeyHoldHandler::Instance().Init(window, 2000, 1002);
  DrawSplashImage(window);
  CreateNmeaForwarder();
  Step("busy indicator");
  StartBusyIndicator(window);

  Step("engine");
  try {
    if (!tableBuilt) throw std::runtime_error("Failed to initialize");
    // The engine starts on the empty map, then takes the user's maps.
    InstallMapImageStartup(BrenloManager::Instance());
    BrenloManager::Instance().Init(kBrenloIniPath);
  } catch (...) {
    LogEscaped("engine", std::current_exception());
    ShowStartFailure(StartFailureText(std::current_exception()));
    EndAfterStartFailure(window);
    return -1;
  }
  // The screens' position cache follows the provider from here on.
  CPositionKeeper::Start();
  RepairPoiPositions();
  ReportShellVersion();
  // The user data layer's questions and messages go through the screens'
  // message boxes.
  InstallNavScreenHook();

  // The shell toolbar's GPS indicator and clock follow the receiver.
  Step("toolbar");
  // A shell that has not loaded the toolbar driver gets it registered here.
  if (!CToolbarClient::Instance().Open()) {
    CToolbarClient::Instance().RegisterAndOpen();
    CToolbarClient::Instance().Open();
  }
  auto toolbarConsumer = std::make_unique<CToolbarPositionConsumer>();
  toolbarConsumer->Start();

  Step("settings and caches");
  CUnitSettings::Instance()->Load();
  // Distances the screens show follow the stored units from the start, not
  // only once the units screen has been opened.
  ApplyUnitsToDistanceRegistry(*CUnitSettings::Instance());
  LoadNameCaches();
  AppPaths::Instance()->Load();
  ApplyClearMemoryOption(commandLine);

  Step("start-up requests");
  {
    SendLdpStartRequest();
    uint8_t track[6] = {1, 0, 2, 0, 0, 0};
    ReadSavedSettingExact(kTrackAutoStartSetting, track, sizeof track, 0);
    if (ce::get_le16(track + 2) != 0) Act(kNavInfoTrackStartId);
  }

  Step("layouts and factories");
  static LayoutTables tables;
  FillProgramLayouts(&tables);
  ApplyProductVariantLayouts(tables, GetProductVariant());
  const ScreenDescriptor* root = nullptr;
  for (const LayoutScreenEntry& s : tables.screens)
    if (s.id == 23) root = s.descriptor;
  g_reader.Take(new LayoutReader(&tables, root), true);
  g_flowMap.Take(new CAppScreenFlowMap(), true);
  JoinProgramScreens();

  Step("gui");
  CGuiEngine* gui = CGuiEngine::Instance();
  int exitCode = 0;
  if (gui->Init(window, 1, 0, 240, 297, 3, 300000)) {
    gui->SetLayoutReader(g_reader.object);
    gui->SetScreenFlowMap(g_flowMap.object);
    gui->SetControllerMaker(MakeScreenController);
    gui->SetRootMaker(MakeAppRootWindow);
    gui->AddFactory(&WidgetFactory::Instance());
    gui->AddFactory(ControlFactory::Instance());
    gui->SetGraphicsPath(AppPaths::Instance()->graphics.c_str());
    gui->AddResources(&AppResources());
    gui->LoadImagePack(u"images.bin", u"");
    gui->SetBackgroundBitmap(435);
    gui->SetFontRecord(kFontRecord);
    gui->SetAppearance(kAppearance);
    // The current activity profile's shell options, language, background
    // and alarms; the alarm glue follows the fixes from here on.
    Step("profile");
    LoadCurrentProfile();
    HANDLE started = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    WaitForSingleObject(started, 0);
    SetTimer(window, 1, 100, nullptr);
    Step("first screen");
    gui->SetUp(true);
    KillTimer(window, 1);
    CloseHandle(started);
  } else {
    exitCode = 0;
  }

  Step("shut-down");
  SaveMapSelection();
  CKeyHoldHandler::Instance().StopTimer();
  CWaypointNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Clear();
  Act(kNavInfoTrackStopId);
  Step("busy stop");
  StopBusyIndicator();
  Step("gui shutdown");
  gui->Shutdown();
  CGuiEngine::Destroy();
  DestroyNmeaForwarder();
  Step("toolbar stop");
  toolbarConsumer->Stop();
  CToolbarClient::Instance().Close();
  CBrenloAlarms::Destroy();
  CPositionKeeper::Stop();
  Step("engine stop");
  BrenloManager::Instance().Terminate();
  CRouteManager::Destroy();
  Step("sensors close");
  SensorsClose();
  if (IsWindow(window)) DestroyWindow(window);
  Step("done");
  return exitCode;
}

}  // namespace
