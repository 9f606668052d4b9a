// Journeys over the booted device: the broker cehostd on a virtual clock,
// the device host with the toolbar driver, the shell HubdeckV and Trekmoor,
// which the shell starts from "Startup.xml", on the demo device, headless,
// the receiver on "COM1:". A journey plays what a person does (taps, drags,
// keys, held keys, time passing, fixes, the card, the battery, the cable)
// and checks what the person then sees: the window in front, the texts the
// kit drew (each with its rectangle and the control that drew it), pixels
// and what the device stored. See README.md beside this file.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace journey {

// Windows key codes the device's keys send.
enum Key : uint32_t {
  kEnter = 0x0D,
  kEscape = 0x1B,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kMenu = 0x12,  // held: the main menu
  kZoomIn = 0xE9,
  kZoomOut = 0xEA,
  kPage = 0xEB,
};

// Trekmoor's map screen as the kit's journal names it.
inline constexpr const char* kMapScreen = "UiKitWindow#23";

// One text the kit drew: the visible part of its rectangle (screen
// coordinates, inclusive), the control that drew it ("Type#id") and the text.
struct Text {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string control, text;
};

// A text's whole line as its font sets it and the rectangle of the control
// that draws it (a text may be cut to that control: what shows is a Text).
struct Drawn {
  Text whole;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the control's frame
  // The line stands past the frame by more than the pixel of its leading.
  bool PastFrame() const {
    return whole.left < left - 1 || whole.top < top - 1 || whole.right > right + 1 ||
           whole.bottom > bottom + 1;
  }
};

// What one program's kit shows, as its text journal gives it.
struct Journal {
  std::vector<std::string> screens;  // top-level screens, top first ("Type#id")
  std::string focus;                 // the deepest current object
  std::string within;                // it and its holders up to its screen ("A < B < C")
  std::vector<Text> texts;
  std::vector<Drawn> drawn;  // one per text, in the same order
  // Text ids the program looked up without a text since its last journal.
  std::vector<int> missing;
  // The first text equal to `text` (or, with `part`, holding it); null if none.
  const Text* Find(const std::string& text, bool part = false) const;
  bool Has(const std::string& text, bool part = false) const { return Find(text, part); }
  // The top screen ("Type#id"), empty when none shows.
  std::string Top() const { return screens.empty() ? "" : screens.front(); }
  // The screens, the focus and every text, one a line (for failure notes).
  std::string Dump() const;
};

struct BootOptions {
  std::string factory;  // "Factory.xml" settings, as trekdemo::InstallBootDevice takes them
  bool drive = true;    // one fix of the demo drive per device second from the start
  // Settings the device's programs read as they start ("TREK_SENSOR_SCRIPT",
  // ...): given to the broker and so to every program it starts, at each
  // boot and reboot of this device, and to no other device.
  std::vector<std::pair<std::string, std::string>> env;
  // Files of the journey's own put into the device (its host folder given)
  // once the demo device is written and before any program starts, as a
  // card filled before the device is switched on; false (the error set)
  // fails the boot.
  std::function<bool(const std::string& root, std::string* error)> prepare;
};

class Device {
 public:
  Device() = default;
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Writes the demo device under a new folder, starts the broker and the
  // programs and waits (bounded) until Trekmoor's window takes the keys.
  // `name` names the output folder "<build>/journeys/<name>", emptied first
  // unless `keepOut` (a later boot of the same suite keeps what the one
  // before kept); false with `error` set when the device did not come up.
  bool Boot(const std::string& name, std::string* error, const BootOptions& o = {},
            bool keepOut = false);
  // Ends every program and the broker and starts them again on the same
  // device folder (what the device stored stays), waiting as Boot does.
  bool Reboot(std::string* error);
  // Ends every program and the broker, waiting (bounded) until each is
  // gone; the device folder goes.
  void Shutdown();
  bool Up() const { return broker_ > 0; }

  // A broker request in cectl's words; its answer ("ok" ... or "err" CODE),
  // empty when the broker is gone.
  std::vector<std::string> Ask(const std::vector<std::string>& words);
  bool AskOk(const std::vector<std::string>& words);

  // Steps. Each one that changes the device waits for it to settle after.
  bool Tap(int32_t x, int32_t y);
  bool Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t steps = 8);
  bool Press(uint32_t vk);               // down and up
  bool Hold(uint32_t vk, uint32_t ms);   // held on the device clock (repeats)
  bool Type(const std::string& digits);  // a key per character (0-9, A-Z)
  // Lets `ms` of device time pass in 100 ms slices, the programs settling
  // after each; one drive fix per device second while driving.
  bool Wait(uint32_t ms);
  // Every program waits for input (bounded by `ms` of host time).
  bool WaitIdle(uint32_t ms = 5000);
  // Waits (device time, at most `ms`) until `seen` holds; checks first.
  bool WaitFor(const std::function<bool()>& seen, uint32_t ms);
  // The receiver: the demo drive's next fix now, a fix of one's own
  // (lat/lon in degrees, knots, degrees), or a capture file played.
  void Drive(bool on) {
    drive_ = on;
    standing_ = false;
  }
  // One fix a device second at a position (standing, heading north) in
  // place of the drive's, until Drive is called again.
  void StandAt(double lat, double lon) {
    drive_ = standing_ = true;
    stand_lat_ = lat, stand_lon_ = lon;
  }
  bool NextFix();
  bool FixAt(double lat, double lon, double knots = 0, double course = 0);
  bool Gps(const std::string& capture, double speed = 10);
  bool Sensor(const std::vector<std::string>& words);  // "sensor ..." as the broker takes it
  bool Card(bool in);
  bool Battery(int percent);
  bool Ac(bool on);
  bool Resume();

  // What a person sees.
  uint32_t Foreground();                     // the window keys go to, 0 for none
  std::string WindowClass(uint32_t hwnd);    // its class
  std::string WindowProgram(uint32_t hwnd);  // the device path of its program
  bool TrekmoorInFront();                    // Trekmoor's window takes the keys
  bool MediaInFront();                       // the media application's window takes them

  // Taps the middle of the first text of `program`'s screens equal to
  // `text` whose control's name starts with `control`; false (the screen
  // written to stderr) when none shows.
  bool TapText(const std::string& text, const std::string& control = "",
               const std::string& program = "Trekmoor.exe");
  // From the map, the main menu's View -> Media: the media application's
  // main menu in front.
  bool OpenMedia();
  // The program's journal now ("Trekmoor.exe", "HubdeckV.exe", or the
  // media application's "Sonapix.exe", whose windows are named "Class#id");
  // empty screens when it did not answer.
  Journal Texts(const std::string& program = "Trekmoor.exe");
  // The last journal of the program as it wrote it (with the objects and
  // images Journal leaves out); read after Texts.
  std::string RawJournal(const std::string& program = "Trekmoor.exe") const;
  // Text ids Trekmoor looked up without a text since its start, gathered
  // from every journal read (each names only those since the one before).
  const std::set<int>& MissingTexts() const { return missing_; }
  uint16_t Pixel(int32_t x, int32_t y);
  // The whole screen at one moment, row by row (empty when the broker did
  // not answer): one request where reading pixel by pixel takes one each.
  std::vector<uint16_t> Screen();
  // Every `step`th pixel of every `step`th row of [left, right) x [top,
  // bottom), row by row, from one look at the screen.
  std::vector<uint16_t> Area(int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t step = 1);
  // A PNG of the screen under the output folder; its path.
  std::string Snap(const std::string& name);
  // Host path of a device path ("\HDD\USER\..." or "/HDD/USER/...").
  std::string HostPath(const std::string& devicePath) const;
  std::string Log() const;  // the programs' output since this device booted
  // The folder the programs write their journals to (the last one that
  // Texts read stays there whole, with the lines Journal leaves out).
  const std::string& JournalFolder() const { return journals_; }
  const std::string& Out() const { return out_; }

  // After a failure: a snapshot and every program's journal under the
  // output folder, named after `what`.
  void Keep(const std::string& what);
  // Escape until Trekmoor's map screen is up again (bounded); false when
  // it never came.
  bool BackToMap();
  // Whether Trekmoor's top screen is the map.
  bool OnMap();

 private:
  bool Settle();
  bool Advance(uint32_t ms);  // the device clock, asked again while the broker lives
  bool BrokerAlive();         // false (and `gone_` says how) once the broker ended
  bool DeviceAsleep();        // every thread of the device's programs sleeps
  void KeepFailedBoot();
  bool Start(std::string* error);
  void StopBroker();
  std::string bin_, root_, out_, socket_, folder_, journals_;
  std::vector<std::pair<std::string, std::string>> env_;
  size_t log_from_ = 0;  // where this device's output begins in device.log
  int broker_ = -1;
  int ask_fd_ = -1;  // the connection Ask() keeps to the broker
  bool drive_ = false;
  bool standing_ = false;
  double stand_lat_ = 0, stand_lon_ = 0;
  uint32_t fix_ = 0;
  uint64_t since_fix_ms_ = 0;
  uint32_t journal_message_ = 0;
  uint32_t kept_ = 0;
  uint32_t failed_boots_ = 0;
  bool booting_ = false;  // the boot's wait: each slice waits for the device to sleep
  std::string gone_;      // how the broker ended, once it did
  std::set<int> missing_;
};

// The device the journeys of the suite `name` share, booted with `o` on
// the suite's first use; a journey of another suite, a journey after
// EndShared and, with `fresh`, every journey get a new boot (the device
// before ended first), so no suite sees what another left on its device.
// Null with `error` set when it does not boot.
Device* Shared(const std::string& name, std::string* error, const BootOptions& o = {},
               bool fresh = false);
// Ends the shared device and waits (bounded) until its programs are gone;
// the next Shared boots anew.
void EndShared();

}  // namespace journey
