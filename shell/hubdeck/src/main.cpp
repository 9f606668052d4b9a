// HubdeckV, the device's shell: its main window ("Shell", "Hubdeck") with
// the 100 ms timer, the application slots served by the command dispatcher
// and freed by the application monitor, and the GUI kit on the main window
// through the shell's GUI engine, whose start screen, the main screen,
// finishes start-up and starts the applications at its first tick (600 ms
// after the kit began); the power controller's timers advanced by the
// timer, its suspend asked for by the registered message "BRENLO_SUSPEND".
// The program ends when the kit's loop ends.
#include <ce/backlight.h>
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/module.h>
#include <ce/sysinfo.h>
#include <ce/touch.h>
#include <ce/utf.h>
#include <ce/process.h>
#include <ce/winuser.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <cstdio>
#include <thread>

#include "deckappslots.h"
#include "ovnerrorlog.h"
#include "peg/pegmessage.h"
#include "peg/pegthing.h"
#include "shell/appprocess.h"
#include "shell/appthreads.h"
#include "shell/appxml.h"
#include "shell/backlightvolume.h"
#include "shell/commanddispatcher.h"
#include "shell/dialogs.h"
#include "shell/firmwareupdate.h"
#include "shell/layoutprovider.h"
#include "shell/mainscreen.h"
#include "shell/mainwindow.h"
#include "shell/messagebox.h"
#include "shell/busyanimation.h"
#include "shell/shutdownscreen.h"
#include "shell/storagevolume.h"
#include "shell/systemscreens.h"
#include "shell/volumescreen.h"
#include "shell/connectionscreen.h"
#include "shell/pcconnectscreen.h"
#include "shell/usbmodescreen.h"
#include "shell/shellutilities.h"
#include "shell/prompts.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellguiengine.h"
#include "shell/shellkeymapper.h"
#include "shell/shelluimessages.h"
#include "shell/powercontroller.h"
#include "shell/powermonitor.h"
#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"
#include "shell/shellpathsfile.h"
#include "shell/shellresources.h"
#include "shell/toolbarhandle.h"
#include "shell/shelltexts.h"
#include "shell/systemsettings.h"
#include "shell/timezonelist.h"
#include "shell/unitinfo.h"
#include "shell/unitrefresh.h"
#include "shell/usbclients.h"
#include "ui/screenatlas.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

// Builds one Shell object that owns the settings, processes, slots and window procedure, and ties
// them to the screens through structs of callbacks, the ports. Run() creates the window, starts
// the monitor and dispatcher threads and then stays in the GUI kit's loop; the application start
// list gets a thread of its own later. Other threads reach the GUI through kit messages or posted
// functions, and the flag word, held key and transition time are atomics. When the loop ends, one
// stop event releases the threads and Run() joins them.
constexpr UINT_PTR kTickTimer = 1;
constexpr int32_t kDefaultControlBackground = 36;
constexpr uint32_t kNavigationApplication = 133;

// The GUI thread's part of the settings: the kit's fonts, background and
// UI messages; work from another thread is run by the main window's
// procedure, on the GUI thread, in posting order.
class ShellGui : public ShellGuiPort {
 public:
  // A private window message. Procedure() answers it itself and does not pass it on to procedure_.
  static constexpr UINT kRunPosted = 0x5710;

  // Run() calls this once the window exists and before it starts the threads. Until then thread_
  // is 0, which is no thread's id, so OnGuiThread() is false, and Post() only queues its work.
  void Bind(HWND window, DWORD guiThread, std::function<void(uint32_t)> postUi) {
    window_ = window;
    thread_ = guiThread;
    postUi_ = std::move(postUi);
  }
  bool OnGuiThread() const override { return GetCurrentThreadId() == thread_; }
  void Post(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> g(lock_);
      posted_.push_back(std::move(work));
    }
    // The lock is already released here. Without a window the work stays queued until a later
    // kRunPosted message.
    if (window_) PostMessageW(window_, kRunPosted, 0, 0);
  }
  // Takes the whole queue under the lock but runs it outside, so that work may call Post() itself
  // without a deadlock. If two posts come before the first message is handled, that message runs
  // both and the second finds an empty queue.
  void RunPosted() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> g(lock_);
      work.swap(posted_);
    }
    for (auto& w : work) w();
  }
  void RegisterFontSet(bool greek) override {
    RegisterShellFonts(greek);
    std::printf("HubdeckV: fonts %s\n", greek ? "greek" : "latin");
    std::fflush(stdout);
  }
  void SetBackgroundImage(int32_t imageIndex) override {
    RegisterPackBitmap(kShellBackgroundBitmap, static_cast<uint32_t>(imageIndex));
  }
  void PostUiMessage(uint32_t code) override {
    if (postUi_) postUi_(code);
  }

 private:
  HWND window_ = nullptr;
  DWORD thread_ = 0;
  std::function<void(uint32_t)> postUi_;
  std::mutex lock_;
  std::vector<std::function<void()>> posted_;
};

class Shell {
 public:
  // Members are built in the order of their declaration at the end of the class. The callbacks
  // handed over here capture only this and may name members that come later, as controller_'s do
  // with settings_ and power_, so no constructor may call a port that reaches one not yet built.
  Shell()
      : levels_(store_),
        zones_(store_, texts_),
        controller_(ControllerPorts()),
        settings_(ShellSettingsContext{store_, levels_, zones_, texts_, toolbar_.Handle(),
                                       &controller_, &gui_, &flags_}),
        processes_(&store_),
        unit_(DeviceUnitPlatform()),
        dispatcher_(ShellCommandContext{slots_, processes_, settings_, store_, levels_, zones_,
                                        unit_,
                                        [this](uint32_t message, DWORD process, uint32_t slot) {
                                          return PostRequest(message, process, slot);
                                        }}),
        power_(MonitorPorts()),
        usbClients_(UsbFnGetAvailableClients()) {
    // Manual reset: a single SetEvent() releases every thread that waits on it and stays in force
    // for one that looks later.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  int Run() {
    // This comes first because it fills the application list, which the dispatcher and the start
    // list use once their threads run.
    RefreshUnitFile();
    for (uint32_t i = 0; i < kSlotCount; ++i) Applications[i].Init(i);
    ovnSHRegisterShell(ovnSHProcessId());
    window_ = CreateMainWindow();
    gui_.Bind(window_, GetCurrentThreadId(),
              [this](uint32_t code) { PostToMainScreen(static_cast<uint16_t>(code), 0, 0, true); });
    // The tick drives the power monitor's polling as well as the timers of the window procedure.
    if (window_) SetTimer(window_, kTickTimer, 100, nullptr);
    // The stop event is looked at only between passes, so the join at the end waits for the pass
    // in progress.
    monitor_ = std::thread([this] {
      while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0)
        MonitorApplicationsOnce(slots_, processes_, 100, [this](DWORD) {
          // An application that died in front leaves nothing to take the
          // keys: the navigation application comes back.
          if (processes_.RecoverForeground()) Say("navigation application back in front");
        });
    });
    dispatcherThread_ = std::thread([this] { dispatcher_.Run(stop_); });
    std::printf("HubdeckV: USB clients %u\n", usbClients_);
    std::printf("HubdeckV: running\n");
    std::fflush(stdout);
    RunKit();
    // The event must be set before the joins, since the threads end only on it. The start-up
    // thread may never have been started, hence the joinable() test.
    SetEvent(stop_);
    // Process id 0 withdraws the registration made at the start of Run().
    ovnSHRegisterShell(0);
    for (std::thread* t : {&monitor_, &dispatcherThread_, &startup_})
      if (t->joinable()) t->join();
    return 0;
  }

  // Procedure() is a plain function and finds the shell here. It has to be set before Run(), as
  // CreateWindowExW sends messages to the procedure before it returns.
  static Shell* instance;

 private:
  // "Unit.xml" read for the application list and the unit's identity, then
  // rewritten with today's versions and sizes; the identity files follow.
  void RefreshUnitFile() {
    UnitRefreshContext context;
    context.versions = DeviceVersionReader();
    // The serial was read when unit_ was built; a unit without one passes an empty text.
    context.facts = DeviceLiveFacts(unit_.serial_.value_or(u""));
    // Feeds two receivers from one reading: the handler is given processes_ for the application
    // list and unit_ for the identity.
    context.readUnit = [this](const std::u16string& path) {
      CUnitXmlHandler unit(processes_, &unit_);
      ReadShellDocument(path, unit);
    };
    context.writeIdFiles = [this] { unit_.WriteUnitIdFiles(); };
    UnitFileRefresh(context);
  }

  // Runs as the initializer of toolbarOpen_, before the store and the settings exist, so it may
  // use nothing but the toolbar passed to it. Opening is tried only when registering fails.
  static bool OpenToolbar(CToolbarHandle& toolbar) {
    if (!toolbar.Register() && !toolbar.Open()) {
      Say("no toolbar");
      return false;
    }
    uint32_t mode = 0;
    if (toolbar.SetLinkMode(0, &mode)) std::printf("HubdeckV: toolbar link mode %u\n", mode);
    std::fflush(stdout);
    return true;
  }

  // A timer tick polls the power monitor and then still goes on to procedure_, which has its own
  // work for it. Posted functions are run and end here.
  static LRESULT Procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    Shell* s = instance;
    if (message == WM_TIMER && wp == kTickTimer) s->power_.Poll();
    if (message == ShellGui::kRunPosted) {
      s->gui_.RunPosted();
      return 0;
    }
    return s->procedure_.Handle(w, message, wp, lp);
  }

  ShellWindowPorts WindowPorts() {
    ShellWindowPorts p;
    // Asks for the screen manager anew at each call, because it may be null; the ports below test
    // for that.
    auto screens = [] { return CShellGuiEngine::Instance()->GetScreenManager(); };
    p.kitEvent = [screens](int kind, uint32_t code, uint32_t data) {
      CScreenManager* sm = screens();
      return sm && sm->HandleInput(kind, code, data);
    };
    p.engineExists = [screens] { return screens() != nullptr; };
    // Stricter than engineExists: there must be a main screen too, as that is where the messages
    // go.
    p.engineRunning = [screens] { return screens() != nullptr && CShellMainScreen::Current(); };
    p.postToMainScreen = [this](uint16_t code, bool fold) { PostToMainScreen(code, 0, 0, fold); };
    p.signalActivity = [this] { controller_.SignalActivity(); };
    p.restartBacklightTimer = [this] { controller_.RestartBacklightTimer(); };
    p.restartKeyLockTimer = [this] { controller_.RestartKeyLockTimer(); };
    p.advanceTimers = [this](uint32_t ms) { controller_.AdvanceTimers(ms); };
    p.suspend = [this] {
      Say("suspend");
      controller_.Suspend(false);
      Say("resumed");
    };
    p.backlightFull = [this] { levels_.SetBrightnessPercent(100, 0); };
    p.backlightStep = [this] { levels_.NextLevel(true, true); };
    p.connectionDetectedOpen = [] { return CConnectionDetectedScreen::Current() != nullptr; };
    p.postToPcConnect = [this](uint16_t code) {
      return PostToScreen(CPcConnectScreen::Current(), code);
    };
    p.stopConnectionCountdown = [] {
      if (CConnectionDetectedScreen* s = CConnectionDetectedScreen::Current()) s->StopCountdown();
    };
    p.postToVolumeScreen = [this](uint16_t code) {
      return PostToScreen(CVolumeBrightnessScreen::Current(), code);
    };
    p.powerSwitch = [](uint8_t value) {
      HANDLE h =
          CreateFileW(u"PWR1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return;
      // Widened to 32 bits because the driver is handed four bytes. The driver is opened for this
      // one call, and if it cannot be opened nothing happens.
      uint32_t v = value;
      DeviceIoControl(h, 0x42FD4u, &v, sizeof v, nullptr, 0, nullptr, nullptr);
      CloseHandle(h);
    };
    // The result says whether the store has a mode; the mode itself comes back through the
    // reference.
    p.usbMode = [this](uint32_t& mode) { return store_.Get(kSetUsbMode, mode) != 0; };
    p.flags = [this] { return flags_.load(); };
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.setHeldKey = [this](int32_t key) { heldKey_ = key; };
    p.bringShellToFront = [this] {
      if (!window_) return;
      // On Windows CE the lowest bit set in the handle asks for the windows owned by this one to
      // come to the front with it.
      SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window_) | 1));
      ShowWindow(window_, SW_SHOW);
    };
    p.closeAllApplications = [this] { processes_.CloseAll(); };
    p.reboot = [] { KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); };
    p.keyState = [](int vk) { return GetAsyncKeyState(vk); };
    p.touchCalibrationRunning = [] { return CTouchCalibrationGuard::Current() != nullptr; };
    return p;
  }

  // Hot keys 131 and 240 released first, 130 not; 240 reports its release.
  void RegisterHotKeys() {
    HMODULE core = LoadLibraryW(u"coredll.dll");
    auto unregister =
        core ? reinterpret_cast<BOOL (*)(UINT, UINT)>(GetProcAddress(core, "UnregisterFunc1"))
             : nullptr;
    // The registrations stand in the same branch, so when "UnregisterFunc1" is not found, none of
    // the three keys is registered.
    if (unregister && window_) {
      unregister(0, VK_F20);
      RegisterHotKey(window_, VK_F20, 0, VK_F20);
      RegisterHotKey(window_, VK_F19, 0, VK_F19);
      unregister(0, VK_OEM_ATTN);
      RegisterHotKey(window_, VK_OEM_ATTN, MOD_KEYUP, VK_OEM_ATTN);
    }
    // The function pointer comes from this library, so it is released only after the last call.
    if (core) FreeLibrary(core);
  }

  PowerMonitorPorts MonitorPorts() {
    PowerMonitorPorts p;
    p.postToScreen = [this](uint32_t message, int32_t level, int32_t source) {
      PostToMainScreen(static_cast<uint16_t>(message), level, source);
    };
    p.reapplyBrightness = [this] { settings_.ApplyBrightness(); };
    // The same bit is set by the screen atlas opener around RunScreen(), so the monitor sees such
    // a screen as showing for as long as it runs.
    p.shellScreenShowing = [this] { return (flags_.load() & kShellFlagScreenForApp) != 0; };
    return p;
  }

  // An application's screen request for the main screen; false while
  // there is none to take it.
  bool PostRequest(uint32_t message, DWORD process, uint32_t slot) {
    if (!CShellMainScreen::Current()) return false;
    // Word 0 carries the process and word 1 the slot; OnUiMessage() casts both back to unsigned.
    // Folding stays off, since each request has its own data.
    PostToMainScreen(static_cast<uint16_t>(message), static_cast<int32_t>(process),
                     static_cast<int32_t>(slot));
    return true;
  }

  ShellDialogPorts DialogPorts() {
    ShellDialogPorts p;
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.postShellFront = [this] {
      // Posted, so the window comes up only when the message is handled. Ports that call
      // procedure_.Handle() with the same code act before they return.
      if (window_) PostMessageW(window_, 0x5701, 0, 0);
    };
    p.runScreen = [](int16_t screen) {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      // -1 stands for a screen that was not run, here because there is no navigator yet.
      return n ? n->RunScreen(screen) : -1;
    };
    p.hideMainWindow = [this] {
      if (window_) ShowWindow(window_, SW_HIDE);
    };
    p.foregroundTo = [](DWORD process) {
      if (HWND w = CAppProcessManager::WindowOf(process)) SetForegroundWindow(w);
    };
    p.complete = [](uint32_t slot, bool ui, uint32_t result) {
      // Guards the array: with eight slots, 8 and above are dropped without a completion.
      if (slot >= kSlotCount) return;
      // The UI call's completion takes the slot lock itself.
      if (ui) {
        Applications[slot].CommandUICallComplete(result);
        return;
      }
      ovnCSHApplication::Lock();
      Applications[slot].CommandComplete(result);
      ovnCSHApplication::Unlock();
    };
    p.calibrate = [this] {
      TouchCalibrate();
      SaveTouchCalibration(store_);
      store_.Save();
      Say("touch calibrated");
    };
    return p;
  }

  // A shell UI message for an open screen (false when it is not open); the
  // window's next message wakes the kit's loop.
  bool PostToScreen(PegThing* screen, uint16_t code) {
    PegMessageQueue* queue = PegThing::MessageQueue();
    if (!screen || !queue) return false;
    PegMessage m(code, screen);
    queue->Post(m);
    if (window_) PostMessageW(window_, WM_NULL, 0, 0);
    return true;
  }

  // A shell UI message for the main screen (plain push), from any thread;
  // the window's next message wakes the kit's loop.
  void PostToMainScreen(uint16_t code, int32_t first, int32_t second, bool fold = false) {
    CShellMainScreen* main = CShellMainScreen::Current();
    PegMessageQueue* queue = PegThing::MessageQueue();
    if (!main || !queue) return;
    PegMessage m(code, main);
    m.words[0] = first;
    m.words[1] = second;
    if (fold)
      queue->MergePost(m);
    else
      queue->Post(m);
    if (window_) PostMessageW(window_, WM_NULL, 0, 0);
  }

  // The GUI kit on the main window through the shell's GUI engine; returns
  // when the kit's loop has ended.
  void RunKit() {
    // Each screen class gets its ports before it is registered, and all of this precedes Start(),
    // because Start() runs the loop in which the screens open and use their ports.
    CShellMainScreen::SetPorts(MainScreenPorts());
    CShellMainScreen::Register();
    CMessageScreen::SetPorts(MessageBoxPortsOf());
    CMessageScreen::Register();
    SetShellPromptPorts(PromptPorts());
    SetShellDialogPorts(DialogPorts());
    // The screen atlas opens the shell's screens as an application asks
    // for one: the shell in front while it runs, the keys handed back after.
    SetAtlasScreenOpener(kAtlasShell, [this](int32_t id, bool close) {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      if (!n) return;
      if (close) {
        ShellScreenNavigator::EndScreen(n->FindOpenScreen(id), 3);
        return;
      }
      // Remembered before the shell comes up, as afterwards the window in front would be the
      // shell's own. It may be null, which is tested before it is given back.
      const HWND back = GetForegroundWindow();
      SetFlags(kShellFlagScreenForApp, true);
      // In front at once: a screen that cannot be built returns at once,
      // and a posted request would bring the shell up after it.
      if (window_) procedure_.Handle(window_, 0x5701, 0, 0);
      n->RunScreen(id);
      // RunScreen() returns when the screen has ended. Only then is the flag cleared, the shell
      // hidden and the former window put in front.
      SetFlags(kShellFlagScreenForApp, false);
      if (window_) ShowWindow(window_, SW_HIDE);
      if (back) SetForegroundWindow(back);
    });
    CShutdownScreen::SetPorts(ShutdownPorts());
    CShutdownScreen::Register();
    CVolumeBrightnessScreen::SetPorts(VolumePorts());
    CVolumeBrightnessScreen::Register();
    CConnectionDetectedScreen::SetPorts(ConnectionPorts());
    CConnectionDetectedScreen::Register();
    CPcConnectScreen::SetPorts(PcConnectPorts());
    CPcConnectScreen::Register();
    CUsbModeScreen::SetPorts(UsbModePorts());
    CUsbModeScreen::Register();
    SetSystemScreenPorts(SystemPorts());
    RegisterSystemScreens();
    InstallShellKeyFilter();
    RegisterWidgetBuilders();
    CShellGuiEngine* engine = CShellGuiEngine::Instance();
    engine->Setup(window_, 1, 1, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 3,
                  300000);
    engine->SetLayoutProvider(CShellLayoutProvider::Shell());
    engine->SetKeyMapper(&keys_);
    engine->SetWidgetFactory(&WidgetFactory::Instance());
    engine->SetControlFactory(ShellControlFactory::Instance());
    // A local of RunKit(), so the text behind the pointer lives until the loop has ended.
    const std::string folder = ce::to_utf8(ShellFilePath(u"/Hubdeck/"));
    engine->SetDataPath(folder.c_str());
    RegisterHotKeys();
    // Reaches the error log when this program runs one.
    ovnErrorLogPost("ovnPegApp", 376, "Starting Ostrand");
    engine->SetDefaultBackground(kDefaultControlBackground);
    engine->Start(1);
    engine->Shutdown();
  }

  SystemScreenPorts SystemPorts() {
    SystemScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.unit = [this] { return &unit_; };
    // Calls the window procedure directly, so the shell is in front before the port returns.
    p.bringShellToFront = [this] { procedure_.Handle(window_, 0x5701, 0, 0); };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0, true); };
    p.runScreen = [](int16_t screen) {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      return n ? n->RunScreen(screen) : -1;
    };
    p.setVolumePercent = [this](uint32_t percent) {
      levels_.SetVolumePercent(percent);
      Say(("volume " + std::to_string(percent) + " at " + std::to_string(GetTickCount())).c_str());
    };
    p.applyStoredVolume = [this] {
      settings_.ApplyVolume();
      Say("stored volume");
    };
    p.setBacklightPercent = [this](uint32_t percent) {
      levels_.SetBrightnessPercent(percent, 0);
      Say(("backlight " + std::to_string(percent) + " at " + std::to_string(GetTickCount()))
              .c_str());
    };
    p.applyStoredBrightness = [this] {
      settings_.ApplyBrightness();
      Say("stored backlight");
    };
    p.playTada = [] { PlayShellSound(1); };
    p.touchCalibrate = [this] {
      TouchCalibrate();
      SaveTouchCalibration(store_);
      store_.Save();
      Say("touch calibrated");
    };
    p.shellToFrontWithOwned = [this] {
      if (window_)
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window_) | 1));
    };
    // The screens pass text ids; the texts are looked up here, when the box is shown.
    p.messageBox = [this](uint32_t title, uint32_t text, int32_t kind) {
      return ShowShellMessageBox(texts_.Text(title), texts_.Text(text), kind, 0);
    };
    p.hasCard = [] { return CardStore(false); };
    p.formatCard = [] {
      const bool formatted = CardStore(true);
      Say(formatted ? "card formatted" : "no card to format");
      return formatted;
    };
    p.space = [](bool card, uint64_t& total, uint64_t& free) {
      StorageVolumeService service;
      if (!card) return service.GetFlashSpace(&total, &free) != 0;
      // The storage service is asked for the card's name first; the fixed folder name serves when
      // it gives none.
      std::u16string root = RemovableVolumeName(service);
      if (root.empty()) root = u"\\SDMMC Card";
      ULARGE_INTEGER available{}, all{}, unused{};
      if (!GetDiskFreeSpaceExW(root.c_str(), &available, &all, &unused)) return false;
      total = all.QuadPart;
      // This is the free space of the whole volume. The first figure of the call, what the caller
      // may use of it, is not handed on.
      free = unused.QuadPart;
      return true;
    };
    p.usageMB = [](bool card, int kind) {
      CShellPaths paths;
      StorageVolumeService service;
      const auto& list =
          (card ? paths.CardLists() : paths.InternalLists()).List(static_cast<ShellPathKind>(kind));
      const int32_t kb = card ? CardPathUsageKB(list, service) : ShellPathUsageKB(list, u"");
      // Rounds down and turns a negative result into 0: 1536 KB gives 1, 1023 KB gives 0.
      return static_cast<uint32_t>(kb > 0 ? kb / 1024 : 0);
    };
    p.tellMediaCardFormatted = [] {
      if (HWND media = FindWindowW(nullptr, u"Sonapix")) {
        // Sent, not posted, so this waits until the media program has handled the message. Without
        // such a window nothing is done.
        SendMessageW(media, 0x6BC, 0, 0);
        Say("media told of the format");
      }
    };
    return p;
  }

  // Whether the storage manager lists a store with the card's attribute;
  // with `format`, the first such store's first partition is formatted.
  static bool CardStore(bool format) {
    StorageVolumeService service;
    for (StoreInfo* store = service.NextStore(nullptr); store; store = service.NextStore(store)) {
      if (!(store->GetDeviceType() & service.GetRemovableType())) continue;
      if (format) service.FormatFirstPartition(store);
      delete store;
      return true;
    }
    return false;
  }

  // The busy animation over the main window until `StopBusy`.
  void StartBusy() {
    // Closing the handle does not end the animation; StopBusy() does that through busy_.
    if (HANDLE t = busy_.Start(window_)) CloseHandle(t);
  }
  void StopBusy() { busy_.Stop(); }
  static void SignalRestart() {
    // The event is shared by name, so this opens the one a waiting program has made, or creates
    // it. If no one else holds it, the event and its signal are gone after CloseHandle().
    HANDLE restart = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
    if (restart) {
      SetEvent(restart);
      CloseHandle(restart);
    }
  }
  // Applications that do not end in time: the request is kept for the
  // next start and the device restarts.
  void RebootPending(int32_t action) {
    // Must be saved before the reboot. At the next start the pendingReset port takes 1 as clearing
    // the user data and any other action as the factory reset.
    store_.Set(kSetPendingAction, action);
    store_.Save();
    Say("reset pending, reboot");
    KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  }

  void ClearUserDataAndRestart() {
    StartBusy();
    processes_.CloseAll();
    // The user's files are deleted only when every application has ended. After 10 seconds the
    // work is put off to the next start, with the animation still running until the reboot.
    if (!processes_.WaitAllEnded(10000)) return RebootPending(1);
    DeleteFolderContents(u"/HDD/USER", nullptr, true);
    store_.Set(kSetClearMemory, int32_t{1});
    store_.Save();
    Say("memory cleared");
    SignalRestart();
    StopBusy();
  }

  // A reset kept from the last run comes from the pendingReset port with ask false and stops once
  // the settings are restored. The user's own request comes from OnUiMessage() with ask true and
  // goes on to a restart or to the PC connection screen.
  void FactoryResetAndRestart(bool ask) {
    StartBusy();
    processes_.CloseAll();
    if (!processes_.WaitAllEnded(10000)) return RebootPending(2);
    store_.DeleteFile();
    DeleteFileW(u"\\HDD\\APP\\Trekmoor\\Settings.dat");
    // Saved only when the factory file could be read.
    if (ReadFactorySettings(ShellFilePath(u"/Hubdeck/Factory.xml").c_str(), store_, settings_))
      store_.Save();
    Say("factory settings restored");
    StopBusy();
    if (!ask) return;
    // The start value 3 is not 0, so if the store supplies no mode the restart is chosen.
    uint32_t mode = 3;
    store_.Get(kSetUsbMode, mode);
    // The PC connection screen appears only with external power and mode 0 together; any other
    // pair signals the restart.
    if (!power_.OnExternalPower() || mode != 0)
      SignalRestart();
    else
      PostToMainScreen(SHUI_SHOW_PC_CONNECT, 0, 0);
  }

  UsbModeScreenPorts UsbModePorts() {
    UsbModeScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.onExternalPower = [this] { return power_.OnExternalPower(); };
    p.applyUsbMode = [this] { settings_.ApplyUsbMode(); };
    p.programSerialPort = [this] { settings_.ApplyBaudRate(); };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0, true); };
    p.bringShellToFront = [this] {
      if (!window_) return;
      SetForegroundWindow(window_);
      ShowWindow(window_, SW_SHOW);
    };
    p.runScreen = [](int16_t screen) {
      if (ShellScreenNavigator* n = ShellScreenNavigator::Current()) n->RunScreen(screen);
    };
    return p;
  }

  PcConnectScreenPorts PcConnectPorts() {
    PcConnectScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.flags = [this] { return flags_.load(); };
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.closeApplications = [this] { processes_.CloseAll(); };
    // A count that the screen can ask for again after closeApplications, which only starts the
    // closing: the resets above wait separately for the end.
    p.runningApplications = [this] { return processes_.CountRunning(); };
    p.reboot = [] { KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); };
    p.setLinkMode = [this](uint32_t mode) {
      toolbar_.SetLinkMode(mode);
      Say(("link mode " + std::to_string(mode)).c_str());
    };
    p.showShellWindow = [this] { procedure_.Handle(window_, 0x5701, 0, 0); };
    p.hideShellWindow = [this] {
      if (window_) ShowWindow(window_, SW_HIDE);
    };
    p.setUsbMode = [this](uint32_t mode) { settings_.SetUsbMode(mode); };
    return p;
  }

  ConnectionScreenPorts ConnectionPorts() {
    ConnectionScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.bringShellToFront = [this] { procedure_.Handle(window_, 0x5701, 0, 0); };
    p.onExternalPower = [this] { return power_.OnExternalPower(); };
    // The mode is stored by then; the settings apply the stored one.
    p.applyUsbMode = [this](uint32_t) { settings_.ApplyUsbMode(); };
    p.applicationsRunning = [this] { return processes_.CountRunning() > 0; };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0, true); };
    return p;
  }

  VolumeScreenPorts VolumePorts() {
    VolumeScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.setBacklightLevel = [this](uint32_t level) { levels_.SetLevelIndex(level, false); };
    p.backlightLevel = [this] { return levels_.GetLevelIndex(); };
    p.setVolumePercent = [this](uint32_t percent) { levels_.SetVolumePercent(percent); };
    p.applyStoredBrightness = [this] { settings_.ApplyBrightness(); };
    p.applyStoredVolume = [this] { settings_.ApplyVolume(); };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0, true); };
    return p;
  }

  ShutdownScreenPorts ShutdownPorts() {
    ShutdownScreenPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.cableSuppliesPower = [this] { return power_.OnExternalPower(); };
    // Set by the power controller's noteTransitionTime port, and read here and by the main screen.
    p.transitionTime = [this] { return transitionTime_.load(); };
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.closeApplications = [this] { processes_.CloseAll(); };
    p.powerOff = [this] {
      Say("power off");
      controller_.PowerOff();
    };
    p.suspend = [this] {
      Say("suspend");
      controller_.Suspend(false);
      Say("resumed");
    };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0); };
    return p;
  }

  ShellMainScreenPorts MainScreenPorts() {
    ShellMainScreenPorts p;
    p.store = &store_;
    p.applyStartupSettings = [this] { ApplyStartupSettings(); };
    // The main screen passes on the action that RebootPending() stored before the restart.
    p.pendingReset = [this](uint32_t action) {
      if (action == 1)
        ClearUserDataAndRestart();
      else
        FactoryResetAndRestart(false);
    };
    p.checkFirmwareUpdate = [] {
      CheckFirmwareUpdate(
          [] { KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); });
    };
    p.readFactoryDefaults = [this] {
      if (ReadFactorySettings(ShellFilePath(u"/Hubdeck/Factory.xml").c_str(), store_, settings_))
        store_.Save();
    };
    p.hideMainWindow = [this] {
      if (window_) ShowWindow(window_, SW_HIDE);
    };
    p.openPowerQueue = [this] { power_.Open(); };
    p.onExternalPower = [this] { return power_.OnExternalPower(); };
    // Asking twice does no harm: the thread is started only once.
    p.startStartupThread = [this] { StartStartupThread(); };
    p.flags = [this] { return flags_.load(); };
    p.setFlags = [this](uint32_t bits, bool set) { SetFlags(bits, set); };
    p.heldKey = [this] { return static_cast<uint32_t>(heldKey_.load()); };
    p.postToApplication = [this](uint32_t app, UINT m, WPARAM w, LPARAM l) {
      processes_.PostToApplication(app, m, w, l);
    };
    p.uiMessage = [this](const PegMessage& m) { OnUiMessage(m); };
    p.transitionTime = [this] { return transitionTime_.load(); };
    p.mainWindowVisible = [this] { return window_ && IsWindowVisible(window_); };
    p.bringShellToFront = [this] { procedure_.Handle(window_, 0x5701, 0, 0); };
    p.giveForegroundBack = [this] { BackToNavigation(); };
    p.setKeyLockTimer = [this](uint32_t ms) { settings_.SetKeyLockTimer(ms); };
    p.setPowerOffTimer = [this](uint32_t ms) { settings_.SetPowerOffTimer(ms); };
    p.rebootInPcMode = [](int32_t flag) { RebootInPcMode(flag); };
    p.postShellFront = [this] {
      if (window_) PostMessageW(window_, 0x5701, 0, 0);
    };
    p.toolbarLinkModeOff = [this] { toolbar_.SetLinkMode(0); };
    p.runScreen = [](int16_t screen) {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      // Turns the navigator's number into yes or no: a negative result, or no navigator, counts as
      // not run.
      return n && n->RunScreen(screen) >= 0;
    };
    p.openScreen = [](int16_t screen) -> PegThing* {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      return n ? n->FindOpenScreen(screen) : nullptr;
    };
    p.connectionDetectedOpen = [] {
      ShellScreenNavigator* n = ShellScreenNavigator::Current();
      return n && n->FindOpenScreen(kScreenConnectionDetected) != nullptr;
    };
    p.calibrate = [] {
      TouchCalibrate();
      Say("touch calibrated");
    };
    // Ends the processes outright instead of going through CloseAll(), then waits up to 60
    // seconds, where the resets wait 10.
    p.endApplications = [this] {
      for (const auto& v : processes_.Processes()) ovnSHAppTerminate(v.processId);
      processes_.WaitAllEnded(60000);
    };
    return p;
  }

  MessageBoxPorts MessageBoxPortsOf() {
    MessageBoxPorts p;
    p.store = &store_;
    p.onExternalPower = [this] { return power_.OnExternalPower(); };
    p.batteryLevel = [] {
      auto snapshot = CPowerMonitor::TakeSnapshot();
      // Without a snapshot the level is -1, which no real level can be mistaken for.
      return snapshot ? snapshot->BatteryLevel() : -1;
    };
    p.postToMainScreen = [this](uint16_t code) { PostToMainScreen(code, 0, 0, true); };
    return p;
  }

  ShellPromptPorts PromptPorts() {
    ShellPromptPorts p;
    p.store = &store_;
    p.text = [this](uint32_t id) { return texts_.Text(id); };
    p.playWarningSound = [] {
      PlayShellSound(1);
      Say("warning sound");
    };
    p.bringShellToFront = [this] { procedure_.Handle(window_, 0x5701, 0, 0); };
    p.backToNavigation = [this] { BackToNavigation(); };
    p.suspend = [this] {
      Say("suspend");
      controller_.Suspend(true);
      Say("resumed");
    };
    p.slotProcess = [](int32_t slot) -> uint32_t {
      // The slot is signed and may stand for none: -1 and 8 both give process 0 and leave the
      // array untouched.
      return slot >= 0 && slot < static_cast<int32_t>(kSlotCount) ? Applications[slot].ProcessId()
                                                                  : 0;
    };
    p.processName = [this](uint32_t process, std::u16string& name) {
      // Takes two steps, from the process to its application id and from there to the record. If
      // either fails the result is false and the name is left alone.
      const auto view = processes_.FindProcess(process);
      const ApplicationRecord* app = view ? processes_.FindById(view->applicationId) : nullptr;
      if (!app) return false;
      name = app->fileName;
      return true;
    };
    p.terminate = [](uint32_t process) { ovnSHAppTerminate(process); };
    p.reboot = [] { KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); };
    p.pcConnectOpen = [] { return CPcConnectScreen::Current() != nullptr; };
    p.restartWatchdog = [this](int32_t slot) {
      if (slot >= 0 && slot < static_cast<int32_t>(kSlotCount))
        controller_.StartWatchdog(Applications[slot].WatchDogHandle(), 0);
    };
    return p;
  }

  // Each change of the shared flag word is one atomic step.
  void SetFlags(uint32_t bits, bool set) {
    // Threads may change different bits at the same time without losing either change. With flags
    // 1, setting 4 and clearing 1 leave 4 in whichever order they run.
    if (set)
      flags_.fetch_or(bits);
    else
      flags_.fetch_and(~bits);
  }

  // The foreground to the navigation application, the shell hidden.
  void BackToNavigation() {
    // Every caller that wants the shell out of the way for navigation comes through here, from the
    // main screen and from the prompts.
    processes_.ActivateApplication(kNavigationApplication);
    if (window_) ShowWindow(window_, SW_HIDE);
  }

  // The GUI-thread start-up: the shell texts, then the stored settings.
  // The timers start off: the navigation application's profile sends its
  // own at its start, and only a change reaches the power controller and
  // the power-off driver.
  void ApplyStartupSettings() {
    // The texts come first, so that they are in the kit before the settings that follow are
    // applied.
    texts_.RegisterWithKit();
    settings_.ApplyBrightness();
    settings_.ApplyVolume();
    settings_.ApplyLanguage();
    settings_.ApplyDaylightSaving();
    settings_.ApplyTimeFormat();
    settings_.ApplyTimeZone();
    settings_.SetPowerOffTimer(0);
    settings_.SetBacklightTimer(0);
    settings_.SetKeyLockTimer(0);
    settings_.ApplyBaudRate();
    settings_.ApplyColorPreference();
  }

  void OnUiMessage(const PegMessage& m) {
    // Requests for a screen are tried first, with the process and slot from PostRequest(). Only a
    // message not taken there reaches the switch, and an unknown code is ignored.
    if (ShowRequestedScreen(m.type, static_cast<DWORD>(m.words[0]),
                            static_cast<uint32_t>(m.words[1])))
      return;
    switch (m.type) {
      case SHUI_POWER_EVENT:
        controller_.UnlockKeys();
        controller_.RestartBacklightTimer();
        controller_.SignalActivity();
        break;
      case SHUI_SUSPEND_NOW:
        // Sleeps on the GUI thread, so for these 300 ms, or 500 ms in the next case, the kit
        // handles no input and draws nothing.
        Sleep(300);
        controller_.Suspend(true);
        break;
      case SHUI_SUSPEND_SOON:
        Sleep(500);
        controller_.Suspend(false);
        break;
      case SHUI_HUNG_APP: AskTerminateHungApp(m.param); break;
      case SHUI_BATTERY: WarnLowBattery(m.words[0], m.words[1]); break;
      case SHUI_REBOOT: KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); break;
      case SHUI_CLEAR_MEMORY: ClearUserDataAndRestart(); break;
      case SHUI_RESTORE_FACTORY: FactoryResetAndRestart(true); break;
      default: break;
    }
  }

  static void Say(const char* what) {
    std::printf("HubdeckV: %s\n", what);
    std::fflush(stdout);
  }

  // Called while controller_ is being built, when settings_, processes_ and power_ do not exist
  // yet. The callbacks therefore capture this and look the members up only when they run.
  PowerControllerPorts ControllerPorts() {
    PowerControllerPorts p;
    p.store = &store_;
    // Attached to the PC, the backlight is never dimmed.
    p.pcCableAttached = [this] { return (flags_.load() & kShellFlagPcCable) != 0; };
    p.applyBrightness = [this] { settings_.ApplyBrightness(); };
    p.setBacklightNoDimming = [this](uint32_t percent) {
      levels_.SetBrightnessPercent(percent, 0);
    };
    p.powerSource = [this] { return power_.PowerSource(); };
    p.notifySuspend = [this] { processes_.NotifySuspend(); };
    // A suspend while the PC connection screen is open reboots.
    p.pcConnectScreenOpen = [] { return CPcConnectScreen::Current() != nullptr; };
    // A tick count that starts again from 0 after about 49.7 days, so elapsed time has to be taken
    // as an unsigned difference.
    p.noteTransitionTime = [this] { transitionTime_ = GetTickCount(); };
    // Read at each call, since the window is made only in Run(); before that it is null.
    p.mainWindow = [this] { return window_; };
    p.showWindowFront = [](HWND w) { CAppProcessManager::ShowWindowFront(w); };
    p.showLockedMessage = [] {
      Say("keys locked");
      // Returns only when the message has closed, as the log line after it relies on.
      // closeLockedMessage must thus be called while this call is still running.
      ShowKeysLocked();
      Say("keys unlocked");
    };
    p.closeLockedMessage = [] { CloseKeysLocked(); };
    return p;
  }

  HWND CreateMainWindow() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = u"Shell";
    if (!RegisterClassW(&wc)) return nullptr;
    HWND w = CreateWindowExW(0, u"Shell", u"Hubdeck", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    // Null when the class or the window could not be made. Run() then goes on without the timer,
    // and the ports that show or hide the window test for null.
    return IsWindow(w) ? w : nullptr;
  }

  void StartStartupThread() {
    // A finished thread stays joinable until it is joined, so the list runs at most once. Without
    // this test, a second assignment to a joinable std::thread would end the program.
    if (startup_.joinable()) return;
    std::printf("HubdeckV: start-up list\n");
    std::fflush(stdout);
    startup_ = std::thread([this] {
      CAppStartThread t(
          processes_, store_, [this] { return power_.OnExternalPower(); },
          [](uint32_t id) {
            // Printed as -1 when the start does not fill in a slot.
            int32_t slot = -1;
            const uint32_t r = ovnSHAppStart(id, slot);
            std::printf("HubdeckV: application %u slot %d: %u\n", id, slot, r);
            std::fflush(stdout);
          });
      t.Run(stop_);
    });
  }

  // Registered from its library, else opened; then told link mode 0. Made
  // before the settings, which send it the toolbar's texts and colours.
  CToolbarHandle toolbar_;
  // Stands here for its side effect: the toolbar is registered or opened before settings_ is built
  // with its handle. Moved below settings_, it would hand over the handle of a toolbar not yet
  // open.
  const bool toolbarOpen_ = OpenToolbar(toolbar_);
  ShellGui gui_;
  std::atomic<uint32_t> flags_{0};  // kShellFlag..., set and cleared atomically
  // Must stay above levels_, zones_, settings_ and processes_, which are constructed with it.
  ShellDataFile store_;
  CBacklightVolume levels_;
  // Declared before zones_, whose constructor is given the texts.
  ShellTextLoader texts_;
  TimeZoneList zones_;
  CPowerController controller_;
  CSystemSettings settings_;
  CAppProcessManager processes_;
  UnitInfo unit_;
  DeckappSlots slots_;
  // Comes after the slots, processes, settings and unit it is given, so that they are complete
  // when its context is made.
  CCommandDispatcherThread dispatcher_;
  CPowerMonitor power_;
  const uint32_t usbClients_;  // kUsbClientSerial, kUsbClientMassStorage
  ShellKeyMapper keys_;
  // Written through the window procedure's setHeldKey port and read by the main screen through
  // heldKey.
  std::atomic<int32_t> heldKey_{0};
  ShellWindowProcedure procedure_{WindowPorts()};
  HANDLE stop_ = nullptr;
  HWND window_ = nullptr;
  std::atomic<DWORD> transitionTime_{0};
  ShellBusyAnimation busy_;  // its stop event lives as long as the shell
  // Run() joins those that were started before it returns.
  std::thread monitor_, dispatcherThread_, startup_;
};

Shell* Shell::instance = nullptr;

}  // namespace

int main() {
  // "BAK1:" registers itself once its driver is linked in: this call links
  // it.
  static_cast<void>(ce::backlight::level());
  // One shell per process, never destroyed while the program runs.
  static Shell* shell = new Shell;
  Shell::instance = shell;
  return shell->Run();
}
