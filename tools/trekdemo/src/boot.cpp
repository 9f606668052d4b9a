// The emulated device as it boots: the demo device written with the
// programs under their device names, the broker cehostd started on it,
// the device host with the toolbar driver, then the shell HubdeckV, which
// starts Trekmoor and the media application from "Startup.xml"; the drive
// replayed into the receiver's port. Headless, a scripted tour of the
// device with a PNG per step; in a window, until the window is closed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ce/codepage.h"
#include "ovndatablob.h"
#include "ovnsavedsettingsutility.h"
#include "trekdemo/boot.h"
#include "trekdemo/marine.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/pcunit.h"
#include "trekdemo/town.h"
#include "tzlist/tzlist.h"

extern "C" char** environ;

namespace trekdemo {
namespace {

namespace fs = std::filesystem;

bool Copy(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
  return !ec;
}

bool Put(const fs::path& to, const std::string& text, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  std::ofstream f(to, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) *error = "cannot write " + to.string();
  return static_cast<bool>(f);
}

// Runs a program to its end, at most 30 s; its exit status (-1 when it did
// not run or was ended for taking longer).
int Spawn(const std::vector<std::string>& args, const std::string& log = "") {
  std::vector<char*> argv;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!log.empty()) {
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The child's end wakes the wait (a pid descriptor turns readable), so a
  // short request costs no poll interval; without one, polling serves.
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  while (::waitpid(pid, &st, WNOHANG) == 0) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      if (exited >= 0) ::close(exited);
      return -1;
    }
    if (exited >= 0) {
      pollfd p{exited, POLLIN, 0};
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
      ::poll(&p, 1, static_cast<int>(ms));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (exited >= 0) ::close(exited);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The map selection record ("MAP1.0", one path record a map) as the map
// screens store it.
std::vector<uint8_t> MapSelection(const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> out = {'M', 'A', 'P', '1', '.', '0', 0, 0};
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(paths.size()));
  for (const std::u16string& p : paths) {
    const uint32_t size = (2 * (static_cast<uint32_t>(p.size()) + 1) + 7) / 8 * 8;
    put32(0);  // one file, named by its path
    put32(size);
    const size_t at = out.size();
    for (char16_t c : p) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.resize(at + size, 0);
  }
  return out;
}

}  // namespace

// The default selection has the base map alone, and Tides and Currents
// wants a marine map.
bool WriteMapSelection(std::string* error) {
  const std::vector<uint8_t> record =
      MapSelection({ce::from_ansi(kMapImage), ce::from_ansi(kMarineImage)});
  ovnCSavedSettingsUtility settings(ce::from_ansi(kSettingsPath).c_str(), false);
  ovnDataBlob value;
  value.m_ID = 0x0D011080;  // the map selection
  value.SetValue(record.data(), static_cast<uint32_t>(record.size()));
  if (settings.Load() != 0 || settings.StoreSetting(&value) != 0 || settings.WriteChanges() != 0) {
    *error = std::string("cannot store the map selection in ") + kSettingsPath;
    return false;
  }
  return true;
}

namespace {

// What the booted device shows, read through cectl: the program of the
// window in front, and the screens and texts of a program's kit from the
// text journal it writes when the broadcast "TrekTextJournal" comes.
class DeviceView {
 public:
  DeviceView(std::string bin, std::string socket, std::string journals)
      : bin_(std::move(bin)), socket_(std::move(socket)), journals_(std::move(journals)) {}

  // The answer's values, one a line; false when the broker refused.
  bool Ask(const std::vector<std::string>& words, std::vector<std::string>* values) {
    std::string command = Quote(bin_ + "/cectl") + " --socket " + Quote(socket_);
    for (const std::string& w : words) command += " " + Quote(w);
    command += " 2>/dev/null";
    values->clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = ::pclose(p);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) values->push_back(line);
    return st == 0;
  }

  // The device path of the program whose window takes the keys; empty for
  // none.
  std::string FrontProgram() {
    std::vector<std::string> front, info, ps;
    if (!Ask({"win_foreground"}, &front) || front.empty() || front[0] == "0") return "";
    if (!Ask({"win_info", front[0]}, &info) || info.empty()) return "";
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X",
                  static_cast<uint32_t>(std::strtoul(info[0].c_str(), nullptr, 10)));
    if (!Ask({"ps"}, &ps)) return "";
    for (const std::string& line : ps)
      if (line.starts_with(id)) return line.substr(line.rfind(' ') + 1);
    return "";
  }

  struct Shown {
    bool read = false;
    std::vector<std::string> screens;  // top first
    std::vector<std::string> texts;
    std::vector<std::array<int, 4>> boxes;  // each text's left, top, right, bottom
    std::vector<std::string> controls;      // each text's control
  };
  // The program's journal now (it writes it on its GUI thread).
  Shown Journal(const std::string& program) {
    Shown shown;
    std::vector<std::string> values;
    if (message_.empty()) {
      if (!Ask({"msg_register", "TrekTextJournal"}, &values) || values.empty()) return shown;
      message_ = values[0];
    }
    const fs::path file = fs::path(journals_) / (program + ".txt");
    std::error_code ec;
    fs::remove(file, ec);
    if (!Ask({"msg_post", "65535", message_, "0", "0"}, &values)) return shown;
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file, ec) && std::chrono::steady_clock::now() < by)
      if (!Ask({"wait-idle", "1000"}, &values))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(file, std::ios::binary);
    if (!in) return shown;
    shown.read = true;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("screen ")) shown.screens.push_back(line.substr(7));
      const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
      if (line.starts_with("text ") && tab2 != std::string::npos) {
        shown.texts.push_back(line.substr(tab2 + 1));
        std::array<int, 4> box{};
        std::istringstream numbers(line.substr(5, tab - 5));
        numbers >> box[0] >> box[1] >> box[2] >> box[3];
        shown.boxes.push_back(box);
        shown.controls.push_back(line.substr(tab + 1, tab2 - tab - 1));
      }
    }
    return shown;
  }

  // For a failed wait: the program in front and what `program` shows.
  std::string Describe(const std::string& program) {
    const std::string front = FrontProgram();
    std::string out = "in front: " + (front.empty() ? std::string("no window") : front);
    const Shown j = Journal(program);
    if (!j.read) return out + "; " + program + " wrote no journal";
    out += "; " + program + "'s screens:";
    for (const std::string& screen : j.screens) out += " " + screen;
    out += "; its texts:";
    for (const std::string& text : j.texts) out += " \"" + text + "\"";
    return out;
  }

 private:
  static std::string Quote(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string bin_, socket_, journals_, message_;
};

// The broker of the boot under way and the signal that ends the boot: a
// signal to this process ends the device with it rather than leaving its
// programs behind.
std::atomic<pid_t> g_broker{0};
volatile sig_atomic_t g_signal = 0;

extern "C" void EndBootOnSignal(int sig) {
  g_signal = sig;
  const pid_t broker = g_broker.load();
  if (broker > 0) ::kill(broker, SIGTERM);
}

// Sends SIGTERM, SIGINT and SIGHUP to the broker while it lives; the
// handlers before it come back at its end.
class BrokerSignals {
 public:
  explicit BrokerSignals(pid_t broker) {
    g_signal = 0;
    g_broker = broker;
    struct sigaction a {};
    a.sa_handler = EndBootOnSignal;
    sigemptyset(&a.sa_mask);
    for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &a, &old_[i]);
  }
  ~BrokerSignals() {
    for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
    g_broker = 0;
  }
  BrokerSignals(const BrokerSignals&) = delete;
  BrokerSignals& operator=(const BrokerSignals&) = delete;
  // The signal that came, or 0.
  static int Caught() { return g_signal; }

 private:
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction old_[3]{};
};

}  // namespace

bool InstallDemoCard(const std::string& root, const std::string& bin, std::string* error) {
  const fs::path from = fs::path(bin) / "democard", to = fs::path(root) / "SDMMC";
  std::error_code ec;
  if (!fs::is_directory(from, ec)) {
    *error = "the device needs the demo card's media in " + from.string() +
             ", which the build does not have (scripts/run.sh builds it)";
    return false;
  }
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path relative = fs::relative(it->path(), from, ec);
    if (relative.filename().string().starts_with(".")) continue;  // the build's stamp
    if (!Copy(it->path(), to / relative, error)) return false;
  }
  if (ec) *error = "cannot read " + from.string() + ": " + ec.message();
  return !ec;
}

bool InstallBootDevice(const std::string& root, const std::string& bin, std::string* error,
                       const std::string& factory, bool demoCard) {
  DemoDeviceOptions unit;
  unit.sensors = true;
  if (!WriteDemoDevice(root, error, unit) || !WriteMapSelection(error)) return false;
  const fs::path r(root), b(bin);
  const fs::path win = r / "Windows";
  // Every program and library the device starts or loads by name, under
  // its device name: a missing one fails the boot, naming it, as the
  // device would otherwise come up without that screen.
  struct Installed {
    const char* from;  // in the build's program folder
    const char* to;    // under the device root
  };
  static const Installed kDevice[] = {
      {"HubdeckV", "Windows/HubdeckV.exe"},
      {"HubdeckV.pgf", "Windows/HubdeckV.pgf"},
      {"devicehost", "Windows/devicehost.exe"},
      {"TrekmoorDevice", "HDD/App/Trekmoor/Trekmoor.exe"},
      // The locale library the shell falls back on.
      {"DecklangEng.so", "Windows/DecklangEng.dll"},
      // The receiver's stand-in and its flasher, loaded from the system folder.
      {"Gps.so", "Windows/Gps.dll"},
      {"Satmgr.so", "Windows/Satmgr.dll"},
      {"Fixflash.so", "Windows/Fixflash.dll"},
      // The release stamp, whose version the shell shows as the firmware's.
      {"Relstamp.so", "HDD/App/Relstamp.dll"},
      // The PC link's libraries, which the toolbar driver copies to
      // \Windows and starts at its start-up.
      {"libLinkwireCE.so", "HDD/App/LinkwireCE.dll"},
      {"FarhandCE.so", "HDD/App/FarhandCE.dll"},
      {"libLodeaccessCE.so", "HDD/App/LodeaccessCE.dll"},
      {"Stowvol.so", "HDD/App/Stowvol.dll"},
      {"PoolkeepCE.so", "HDD/App/PoolkeepCE.dll"}};
  // The media application with its language library and pictures, the view
  // libraries it loads by name from its own folder (the photo views, the
  // add-media menu, the camera and the camera's language library, the music
  // and audiobook views, the previews, the voice recorder and the recording
  // library) and the players they load from the system folder.
  static const Installed kMedia[] = {{"Sonapix", "HDD/App/Sonapix/Sonapix.exe"},
                                     {"SonapixReskit.dll", "HDD/App/Sonapix/reskit.dll"},
                                     {"Sonapix.res.dat", "HDD/App/Sonapix/res.dat"},
                                     {"Picshow.dll", "HDD/App/Sonapix/Picshow.dll"},
                                     {"Importly.dll", "HDD/App/Sonapix/Importly.dll"},
                                     {"libSnapcore.so", "HDD/App/Sonapix/Snapcore.dll"},
                                     {"Snapres.dll", "HDD/App/Sonapix/Snapres.dll"},
                                     {"Tuneshelf.dll", "HDD/App/Sonapix/Tuneshelf.dll"},
                                     {"Talebook.dll", "HDD/App/Sonapix/Talebook.dll"},
                                     {"Peekreel.dll", "HDD/App/Sonapix/Peekreel.dll"},
                                     {"Voxdeck.dll", "HDD/App/Sonapix/Voxdeck.dll"},
                                     {"Voxcap.dll", "HDD/App/Sonapix/Voxcap.dll"},
                                     {"Playcore.dll", "Windows/Playcore.dll"},
                                     {"Plughost.dll", "Windows/Plughost.dll"},
                                     {"Tunedrive.dll", "Windows/Tunedrive.dll"},
                                     {"Taleplayer.dll", "Windows/Taleplayer.dll"},
                                     {"AReadyLB.dll", "Windows/AReadyLB.dll"}};
  // A build without the media application (a partial build) boots without
  // it; one that has it has everything it loads.
  const bool media = fs::exists(b / "Sonapix");
  auto install = [&](const Installed& file) {
    std::error_code ec;
    if (!fs::exists(b / file.from, ec)) {
      *error = "the device needs " + (b / file.from).string() +
               ", which the build does not have (scripts/run.sh builds it)";
      return false;
    }
    return Copy(b / file.from, r / file.to, error);
  };
  for (const Installed& file : kDevice)
    if (!install(file)) return false;
  if (media)
    for (const Installed& file : kMedia)
      if (!install(file)) return false;
  // The demo card's songs, audiobook, photos and video, made by the build.
  if (media && demoCard && !InstallDemoCard(root, bin, error)) return false;
  // The other locale libraries, those the build has. Copies, not links:
  // the device's file calls refuse links, and a copy over one would write
  // into the build.
  std::error_code listError;
  for (const fs::directory_entry& e : fs::directory_iterator(b, listError)) {
    const std::string file = e.path().filename().string();
    if (file.starts_with("Decklang") && file.ends_with(".so") &&
        !Copy(e.path(), win / (file.substr(0, file.size() - 3) + ".dll"), error))
      return false;
  }
  // The folder the shell writes the unit's identity file into for the PC.
  {
    std::error_code ec;
    fs::create_directories(r / "HDD" / "Sys" / "USBTrans", ec);
  }
  // The unit: Trekmoor is application 133 and the media application 134;
  // the start-up list starts both, Trekmoor first.
  const std::string mediaApp =
      media ? "\t<Application ID=\"134\">\n\t\t<FileName>Sonapix.exe</FileName>\n"
              "\t\t<Path>\\HDD\\App\\Sonapix</Path>\n\t</Application>\n"
            : "";
  if (!Put(win / "Unit.xml",
           "<?xml version=\"1.0\"?>\n<TolvanexGPS>\n\t<ModelName>Ranger</ModelName>\n"
           "\t<Application ID=\"133\">\n\t\t<FileName>Trekmoor.exe</FileName>\n"
           "\t\t<Path>\\HDD\\App\\Trekmoor</Path>\n\t</Application>\n" +
               mediaApp + "</TolvanexGPS>\n",
           error) ||
      !Put(win / "Hubdeck" / "Startup.xml",
           std::string("<Shell>\n\t<Application ID=\"133\"/>\n") +
               (media ? "\t<Application ID=\"134\"/>\n" : "") + "</Shell>\n",
           error))
    return false;
  // The unit as the PC's upgrade wizard reads it.
  if (!WritePcUnitDescription(root, error)) return false;
  // The shell's own files: factory settings, the backlight's tables, the folders its memory screens
  // count, the zones.
  std::string levels;
  for (int i = 10; i <= 100; i += 10) levels += (levels.empty() ? "" : ",") + std::to_string(i);
  // The unit leaves the factory at full brightness and half volume: without
  // them the volume and brightness screen showed both levels empty and
  // turned the backlight down to its lowest as it opened.
  std::string defaults;
  if (factory.find("<BrightnessLevelDayMode>") == std::string::npos)
    defaults += "<BrightnessLevelDayMode>99</BrightnessLevelDayMode>\n";
  if (factory.find("<VolumeLevel>") == std::string::npos)
    defaults += "<VolumeLevel>50</VolumeLevel>\n";
  if (!Put(win / "Hubdeck" / "Factory.xml",
           "<?xml version=\"1.0\"?>\n<Settings>\n" + defaults + factory + "</Settings>\n", error) ||
      // Four undimmed levels: the volume and brightness screen's off and
      // three steps (with ten its bar read every level as off).
      !Put(win / "Hubdeck" / "brightness.dat",
           "Dimming=" + levels + "\r\nNoDimming=10,40,70,100\r\n", error) ||
      !Put(win / "Hubdeck" / "HubdeckPaths.dat",
           "HDDMap=\\HDD\\Maps/*.mgi\r\nHDDUser=\\HDD\\USER/*.*\r\n"
           "SDMap={\\SDMMC Card\\Maps/*.*}\r\nSDPhoto={\\SDMMC Card/*.jpg}\r\n"
           "SDMusic={\\SDMMC Card/*.mp3}\r\nSDVideo={\\SDMMC Card/*.avi}\r\n",
           error))
    return false;
  // The zones from the machine's tzdata, when it has them.
  std::vector<tzlist::Built> zones;
  std::string zoneError;
  if (tzlist::BuildZones("/usr/share/zoneinfo", zones, zoneError)) {
    const std::vector<uint8_t> data = tzlist::DataFile(zones);
    if (!Put(win / "Hubdeck" / "ovnSHTzList.dat", std::string(data.begin(), data.end()), error))
      return false;
  }
  return true;
}

int32_t StartBroker(const std::string& bin, const std::string& root, const std::string& socket,
                    const std::string& log, bool virtualClock) {
  ::setenv("TREK_DEVICEHOST", "1", 1);
  ::setenv("TREK_DRIVER_DIR", (fs::path(bin).parent_path() / "drivers").string().c_str(), 1);
  // The unit's internal memory, not the PC disk the device folder lies on.
  ::setenv("TREK_DISK_MB", "1024", 0);
  // And its memory card's, a card of 2 GB.
  ::setenv("TREK_CARD_MB", "2048", 0);
  std::vector<std::string> args = {bin + "/cehostd", "--root", root, "--socket", socket};
  if (virtualClock) args.push_back("--virtual-clock");
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // The device finds its libraries as the unit does, in its own "\Windows",
  // not through the build's test setting.
  std::vector<std::string> deviceEnv;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 16) != "TREK_SYSTEM_DIR=") deviceEnv.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : deviceEnv) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return spawned == 0 ? pid : -1;
}

namespace {

// From the media application's main menu and back to it: a song of the
// card played for a while, then a voice take recorded, saved and played,
// so the sound folder holds what a person would have heard.
std::string MediaSoundTour() {
  return "tap 120 282\n"
         "tap-text Sonapix.exe SimpleBmpButton 20000 Music\n"
         "tap-text Sonapix.exe SimpleBmpButton 20000 All songs\n"
         "tap-text Sonapix.exe SimpleCheckList 20000 Harbour Lights\n"
         "wait 5000\nwait-idle 5000\nsnap song_playing\n"
         "tap 120 290\nwait 500\n"
         "key-until Sonapix.exe 20000 27 Voice Recorder\nwait-idle 5000\n"
         "tap 120 166\nwait 2000\nwait-idle 5000\nkey 13\nwait 3000\nkey 13\nwait 1500\n"
         "wait-idle 5000\nsnap recorded\ntap 170 296\n"
         "tap-text Sonapix.exe SimpleBmpButton 20000 Save\n"
         "tap-text Sonapix.exe SimpleCheckList 20000 Rec_0001\nwait 4000\nwait-idle 5000\n"
         "snap recording_playing\n"
         "key-until Sonapix.exe 20000 27 Voice Recorder\nwait-idle 5000\n";
}

}  // namespace

std::string BootTour(bool media) {
  // Broker requests, one a line, as cectl takes them; "wait MS" waits (host
  // time), and a snapshot after a step first lets every program settle.
  // Each tap and key waits first for the screen it is meant for: the
  // program in front ("await-front") and the text it taps or the screen it
  // leaves ("await-text", "await-screen"), so a screen that comes late under
  // load only slows the tour. Escape on the low-battery warning suspends
  // the device.
  return "wait 7000\nawait-front Trekmoor.exe 60000\nwait-idle 5000\nsnap boot\n"
         "wait 3000\nwait-idle 5000\nsnap first_fix\n"
         "wait 2000\nwait-idle 5000\nsnap map_1\nwait 3000\nwait-idle 5000\nsnap map_2\n"
         // Trekmoor's About: main menu (held menu key), View, Settings,
         // About, which the shell shows; Escape hands Trekmoor back.
         "await-screen Trekmoor.exe UiKitWindow#23 20000\n"
         "key 18 hold 2500\nawait-screen Trekmoor.exe UiKitWindow#1 20000\n"
         "await-text Trekmoor.exe 20000 View\nwait 800\nwait-idle 5000\nsnap main_menu\n"
         "tap 60 240\nawait-text Trekmoor.exe 20000 Settings\nwait 1500\nwait-idle 5000\n"
         "snap view_menu\n" +
         // Its Media: the media application's main menu; Escape hands the
         // screen back to Trekmoor's View menu.
         std::string(media ? "await-text Trekmoor.exe 20000 Media\n"
                             "tap 58 293\nawait-front Sonapix.exe 20000\nwait 2000\n"
                             "wait-idle 5000\nsnap media_menu\n" +
                                 MediaSoundTour() +
                                 "key 27\nawait-front Trekmoor.exe 20000\n"
                                 "await-text Trekmoor.exe 20000 Settings\n"
                                 "wait 2000\nwait-idle 5000\nsnap media_left\n"
                           : "") +
         "tap 150 238\nawait-text Trekmoor.exe 20000 About\nwait 2500\nwait-idle 5000\n"
         "snap settings\n"
         "tap 40 253\nawait-front HubdeckV.exe 20000\nawait-text HubdeckV.exe 20000 Version\n"
         "wait 3000\nwait-idle 5000\nsnap about\n"
         "key 27\nawait-front Trekmoor.exe 20000\nawait-text Trekmoor.exe 20000 About\n"
         "wait 2500\nwait-idle 5000\nsnap about_left\n"
         "battery 5\nawait-front HubdeckV.exe 20000\nwait 3000\nwait-idle 5000\n"
         "snap battery_low\n"
         "wait 2000\nkey 27\nwait 1500\nsnap suspended\nbattery 80\nresume\nwait 2500\nwait-idle "
         "5000\n"
         "snap resumed\n"
         "card out\nwait 1500\nwait-idle 5000\nsnap card_out\n"
         "card in\nwait 2500\nwait-idle 5000\nsnap card_in\n"
         "ac on\nwait 3000\nwait-idle 5000\nsnap ac_on\n";
}

bool WriteDemoDrive(const std::string& path, std::string* error) {
  // One round of the town's loop: the fixes up to the one before the
  // start comes round again.
  const std::vector<DriveFix> fixes = DemoDrive(2000);
  size_t round = fixes.size();
  for (size_t i = 100; i < fixes.size() && round == fixes.size(); ++i)
    if (DistanceMetres(fixes[i].at, fixes[0].at) < fixes[0].speed) round = i;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < round; ++i) f << NmeaEpoch(fixes[i]);
  if (!f) *error = "cannot write the drive " + path;
  return static_cast<bool>(f);
}

std::vector<std::string> DemoDriveRequest(const std::string& path, double speed) {
  return {"gps", path, "--speed", std::to_string(speed), "--loop"};
}

int32_t RunBoot(const BootOptions& o, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  const std::string root = fs::absolute(o.device, ec).string();
  const std::string shots = fs::absolute(o.out, ec).string();
  const std::string bin = fs::absolute(o.bin, ec).string();
  std::string error;
  if (!InstallBootDevice(root, bin, &error, o.factory, true)) {
    err << "trekdemo: " << error << "\n";
    return 1;
  }
  fs::create_directories(shots, ec);
  // The drive as a capture the broker plays into "COM1:".
  const std::string drive = shots + "/drive.nmea";
  if (!WriteDemoDrive(drive, &error)) {
    err << "trekdemo: " << error << "\n";
    return 1;
  }
  char folder[] = "/tmp/trekboot-XXXXXX";
  if (!::mkdtemp(folder)) {
    err << "trekdemo: no folder for the broker's socket\n";
    return 1;
  }
  const std::string socket = std::string(folder) + "/sock";
  const std::string log = shots + "/device.log";
  ::unlink(log.c_str());
  ::setenv("TREK_SNAPSHOT_DIR", shots.c_str(), 1);
  if (o.window || o.sdl) ::setenv("TREK_DISPLAY", "sdl", 1);
  // The tour reads what the programs show from their text journals: the
  // programs take the setting from the broker's environment, this process
  // keeps its own.
  const std::string journals = std::string(folder) + "/journal";
  fs::create_directories(journals, ec);
  const char* ownJournal = std::getenv("TREK_TEXT_JOURNAL");
  const std::string keptJournal = ownJournal ? ownJournal : "";
  if (!o.window) ::setenv("TREK_TEXT_JOURNAL", journals.c_str(), 1);
  // What the device plays: through the desktop's audio in the window, else
  // one WAV file a device under the snapshots' folder ("sound/"), unless
  // the caller chose.
  const bool ownWave = std::getenv("TREK_WAVE_OUT") != nullptr;
  if (!ownWave && !o.window && !o.sdl) fs::remove_all(shots + "/sound", ec);
  if (!ownWave)
    ::setenv("TREK_WAVE_OUT", o.window || o.sdl ? "sdl" : (shots + "/sound").c_str(), 1);
  pid_t broker = StartBroker(bin, root, socket, log, false);
  if (!ownWave) ::unsetenv("TREK_WAVE_OUT");
  if (ownJournal)
    ::setenv("TREK_TEXT_JOURNAL", keptJournal.c_str(), 1);
  else
    ::unsetenv("TREK_TEXT_JOURNAL");
  if (broker < 0) {
    err << "trekdemo: cannot start " << bin << "/cehostd\n";
    return 1;
  }
  const BrokerSignals signals(broker);
  // Whether the broker has ended (reaped then); a tour or a window without
  // it has nothing left to wait for.
  auto brokerGone = [&] {
    int st = 0;
    if (broker > 0 && ::waitpid(broker, &st, WNOHANG) == broker) broker = 0;
    return broker == 0;
  };
  auto ctl = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {bin + "/cectl", "--socket", socket});
    return Spawn(words, log);
  };
  // The shell's main window, as the broker names it.
  auto shell = [&] {
    std::string command = bin + "/cectl --socket " + socket + " win_find Shell Hubdeck";
    std::string first;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, p)) first = line;
      ::pclose(p);
    }
    while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) first.pop_back();
    return first.empty() ? std::string("0") : first;
  };
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    up = ctl({"ps"}) == 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int32_t rc = 0;
  if (!up) {
    err << "trekdemo: the broker did not come up (see " << log << ")\n";
    rc = 1;
  } else {
    // 80 % on battery: on external power the shell waits for a PC.
    ctl({"battery", "80"});
    ctl({"ac", "off"});
    if (o.started) o.started(socket);
    ctl({"start", "\\Windows\\devicehost.exe"});
    ctl({"start", "\\Windows\\HubdeckV.exe"});
    ctl(DemoDriveRequest(drive, o.speed > 0 ? o.speed : 10));
    out << "device " << root << " booting: devicehost, HubdeckV, Trekmoor from Startup.xml"
        << (o.window ? ", in a window" : ", tour snapshots in " + shots) << "\n";
    if (o.window) {
      int st = 0;
      while (::waitpid(broker, &st, 0) < 0 && errno == EINTR) {
      }
      broker = 0;
    } else {
      std::istringstream tour(o.tour.empty() ? BootTour(fs::exists(fs::path(bin) / "Sonapix", ec))
                                             : o.tour);
      DeviceView view(bin, socket, journals);
      int step = 0;
      for (std::string line; std::getline(tour, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++step;
        std::vector<std::string> words;
        std::istringstream w(line);
        for (std::string word; w >> word;) words.push_back(word);
        const auto stopped = [&] {
          return (o.stop != nullptr && o.stop->load()) || BrokerSignals::Caught() != 0 ||
                 brokerGone();
        };
        if (stopped()) break;
        if (words[0] == "wait" && words.size() == 2) {
          const auto end = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::atoi(words[1].c_str()));
          while (std::chrono::steady_clock::now() < end && !stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        // "await-front PROGRAM MS": until PROGRAM's window takes the keys;
        // "await-screen PROGRAM SCREEN MS": until PROGRAM's top screen is
        // SCREEN ("Type#id" as its journal names it); "await-text PROGRAM
        // MS TEXT": until PROGRAM shows TEXT (the rest of the line);
        // "tap-text PROGRAM CONTROL MS TEXT" taps the middle of TEXT once a
        // control whose name starts with CONTROL ("*": any) shows it;
        // "key-until PROGRAM MS VK TEXT" presses VK, again every 1.5 s,
        // until PROGRAM shows TEXT (Escape back through screens whose
        // number it does not know). At most MS of host time; the tour
        // fails when it does not come.
        const bool front = words[0] == "await-front" && words.size() == 3;
        const bool screen = words[0] == "await-screen" && words.size() == 4;
        const bool tapText = words[0] == "tap-text" && words.size() >= 5;
        const bool keyUntil = words[0] == "key-until" && words.size() >= 5;
        const bool text = (words[0] == "await-text" && words.size() >= 4) || tapText || keyUntil;
        std::array<int, 4> at{};
        if (front || screen || text) {
          const std::string& program = words[1];
          const int ms = std::atoi(words[screen || tapText ? 3 : 2].c_str());
          std::string wanted;
          if (text) {
            std::istringstream rest(line);
            std::string skip;
            rest >> skip >> skip >> skip >> std::ws;
            if (tapText || keyUntil) rest >> skip >> std::ws;
            std::getline(rest, wanted);
          }
          const std::string control = tapText ? words[2] : "*";
          const auto seen = [&] {
            if (front) return view.FrontProgram().ends_with("\\" + program);
            const DeviceView::Shown j = view.Journal(program);
            if (screen) return !j.screens.empty() && j.screens.front() == words[2];
            for (size_t i = 0; i < j.texts.size(); ++i)
              if (j.texts[i] == wanted && (control == "*" || j.controls[i].starts_with(control))) {
                at = j.boxes[i];
                return true;
              }
            return false;
          };
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
          bool came = seen();
          auto pressed = std::chrono::steady_clock::time_point{};
          while (!came && std::chrono::steady_clock::now() < end && !stopped()) {
            if (keyUntil &&
                std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(1500)) {
              ctl({"key", words[3]});
              pressed = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            came = seen();
          }
          if (stopped()) break;
          if (!came) {
            err << "trekdemo: tour step " << step << " (" << line << ") failed: not there after "
                << ms << " ms; " << view.Describe(program) << "\n";
            rc = 1;
            break;
          }
          if (tapText && ctl({"tap", std::to_string((at[0] + at[2]) / 2),
                              std::to_string((at[1] + at[3]) / 2)}) != 0) {
            err << "trekdemo: tour step " << step << " (" << line << ") failed\n";
            rc = 1;
            break;
          }
          continue;
        }
        for (std::string& word : words)
          if (word == "{shell}") word = shell();
        if (words[0] == "snap") {
          out << "snapshot " << shots << "/" << words[1] << ".png\n";
          words[1] = shots + "/" + words[1] + ".png";
        }
        if (ctl(words) != 0) {
          err << "trekdemo: tour step " << step << " (" << line << ") failed\n";
          rc = 1;
          break;
        }
      }
    }
  }
  if (const int sig = BrokerSignals::Caught()) {
    err << "trekdemo: ended by signal " << sig << "\n";
    rc = 128 + sig;
  } else if (broker == 0 && !o.window) {
    err << "trekdemo: the device's broker ended before the tour did (see " << log << ")\n";
    rc = 1;
  }
  if (broker > 0) {
    ::kill(broker, SIGTERM);
    int st = 0;
    while (::waitpid(broker, &st, 0) < 0 && errno == EINTR) {
    }
  }
  fs::remove_all(folder, ec);
  return rc;
}

}  // namespace trekdemo
