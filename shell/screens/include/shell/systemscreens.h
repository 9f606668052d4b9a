// The shell's about, memory and diagnostics screens: the memory menu
// (35), the about menu (36) with the
// model name, the copyright notice (73), the version screen (71), the
// owner screen (72) whose four texts are typed on the text entry screen
// (38), the diagnostics menu (54) with the keypad (70), audio (60) and
// video (58) tests and the touch test, and the timer options (49). Each
// lives for its modal run, keeps its open instance in `Current`, closes on
// Return and follows the close protocol of the main screen. What they do
// to the shell goes through one set of ports. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ovncontainers.h"
#include "ui/basecontrol.h"

class ShellDataFile;
class UnitInfo;
class CMultiLineText;
class CShellDropDownList;

struct SystemScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  std::function<const UnitInfo*()> unit;
  // The shell's window in front and shown.
  std::function<void()> bringShellToFront;
  // Folding push to the main screen.
  std::function<void(uint16_t code)> postToMainScreen;
  std::function<int(int16_t screen)> runScreen;
  // The loudspeaker at a percentage, and back at the stored volume (0
  // when muted).
  std::function<void(uint32_t percent)> setVolumePercent;
  std::function<void()> applyStoredVolume;
  std::function<void(uint32_t percent)> setBacklightPercent;
  std::function<void()> applyStoredBrightness;
  std::function<void()> playTada;
  // The system's touch calibration (returns when done), then the shell
  // window in front with its owned windows.
  std::function<void()> touchCalibrate;
  std::function<void()> shellToFrontWithOwned;
  // The message box (title, text, kind); its answer.
  std::function<int32_t(uint32_t title, uint32_t text, int32_t kind)> messageBox;
  // Whether the storage manager lists a memory card; formats the first
  // store with the card's attribute (false when there is none).
  std::function<bool()> hasCard;
  std::function<bool()> formatCard;
  // Window message 0x6BC to the media application's window, when it has
  // one.
  std::function<void()> tellMediaCardFormatted;
  // Total and free bytes of the internal disk or the card; false when not
  // known (the values stay 0).
  std::function<bool(bool card, uint64_t& total, uint64_t& free)> space;
  // Megabytes one kind of the paths file's lists (map, user, photo,
  // video, music: 0-4) takes on the disk or the card.
  std::function<uint32_t(bool card, int kind)> usageMB;
};

void SetSystemScreenPorts(SystemScreenPorts ports);
// Joins the classes of every screen here (and the text input dialog) to
// the shell's control factory.
void RegisterSystemScreens();

// What every screen here shares: its screen id, labels and buttons set up
// from shell texts, the close signal, the close protocol, Return and the
// scroll redraw.
class CShellSystemScreen : public CBaseControl {
 public:
  CShellSystemScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                     const LayoutNode* node, int16_t screenId, WORD font = 42);
  // Delivers the close signal to the open screen of this screen's id.
  int Close();
  int16_t ScreenId() const { return screenId_; }

 protected:
  // The shared handling; true when `m` was handled, its result in `out`.
  bool Common(const PegMessage& m, int& out);
  // Before the close: Return's own action (true: the screen closes).
  virtual bool OnReturn() { return true; }
  virtual void Forget() = 0;  // `Current` to null
  static const char16_t* Text(uint32_t id);
  void SetLabel(WORD id, const char16_t* text, WORD font, bool title);
  CMultiLineText* SetButton(WORD id, const char* face, const char* lit, const char16_t* text,
                            WORD font);

 private:
  int16_t screenId_;
};

class CAboutScreen : public CShellSystemScreen {
 public:
  static CAboutScreen* Current();
  CAboutScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
               const LayoutNode* node);
  ~CAboutScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 protected:
  void Forget() override;
};

class CCopyrightScreen : public CShellSystemScreen {
 public:
  static CCopyrightScreen* Current();
  CCopyrightScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CCopyrightScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 protected:
  void Forget() override;
};

// "XX.YY" for a missing version, "07/xx/xx" for a missing date; units
// whose serial begins "0139" have no multimedia row.
class CVersionScreen : public CShellSystemScreen {
 public:
  static CVersionScreen* Current();
  CVersionScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                 const LayoutNode* node);
  ~CVersionScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 protected:
  void Forget() override;
};

// The record the owner screen hands the text entry screen under key 11 of
// the shell's named-object map. Texts hold at most 127 characters.
class ShellTextEntryRequest : public ovnCNamedObjectKey {
 public:
  static constexpr int32_t kKey = 11;
  static constexpr size_t kChars = 128;
  ShellTextEntryRequest() : ovnCNamedObjectKey(kKey, "") {}
  ~ShellTextEntryRequest() override { Clear(); }
  void Clear();
  void Set(const char16_t* title, const char16_t* initialText, const char16_t* text, int32_t mode);
  char16_t title[kChars] = {};
  char16_t text[kChars] = {};
  char16_t initialText[kChars] = {};
  int32_t mode = 0;
};

// The title and value of the entry under way; null between entries.
struct ShellPendingText {
  std::u16string title, value;
};
std::unique_ptr<ShellPendingText>& PendingTextEntry();
// The named-object map of the shell's screens.
ovnCNamedObjectMap& ShellScreenObjects();
// Set exactly while the text entry screen exists.
bool ShellKeyboardOpen();
// The shell's screens are columns of controls: while the keyboard is closed
// only up and down move the focus among them, left and right go on to the
// screen; the keyboard's grid takes all four.
void InstallShellKeyFilter();

class CTextEntryScreen : public CShellSystemScreen {
 public:
  static CTextEntryScreen* Current();
  CTextEntryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CTextEntryScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  // The keyboard's text becomes the pending entry's value (nothing
  // without one).
  void StoreText();

 protected:
  void Forget() override;
};

// Name 1, address 2, phone 3 (digits and "+()-" only, else text 1043) and
// e-mail 49, saved when the screen hides.
class COwnerScreen : public CShellSystemScreen {
 public:
  static COwnerScreen* Current();
  COwnerScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
               const LayoutNode* node);
  ~COwnerScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Edit(WORD button);

 protected:
  void Forget() override;
};

// View Usage (44), Clear Memory and Restore Factory Settings (each after
// a question, then done by the main screen once the menu closed) and
// Format SD Card (after a question; the menu stays).
class CMemoryMenuScreen : public CShellSystemScreen {
 public:
  static CMemoryMenuScreen* Current();
  CMemoryMenuScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                    const LayoutNode* node);
  ~CMemoryMenuScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  bool AskClearMemory();
  bool AskRestoreFactory();
  void FormatCard();

 protected:
  void Forget() override;
};

// How the internal disk (44) or the card (67) is used: the used share as
// a percentage and ten segments, free and total megabytes and the five
// kinds of data; the tabs (and right/left, Goto) switch between them.
class CMemoryUsageScreen : public CShellSystemScreen {
 public:
  CMemoryUsageScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                     const LayoutNode* node, bool card);
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  // The segments kept for a used share.
  static int Segments(int percent) { return (percent + 5) / 10; }

 private:
  WORD Id(WORD internalId) const;
  int SwitchTo(int16_t screen);
  bool card_;
  bool cardPresent_ = false;
};

class CMemoryScreen : public CMemoryUsageScreen {
 public:
  static CMemoryScreen* Current();
  CMemoryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                const LayoutNode* node);
  ~CMemoryScreen() override;

 protected:
  void Forget() override;
};

class CCardMemoryScreen : public CMemoryUsageScreen {
 public:
  static CCardMemoryScreen* Current();
  CCardMemoryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                    const LayoutNode* node);
  ~CCardMemoryScreen() override;

 protected:
  void Forget() override;
};

class CDiagnosticsScreen : public CShellSystemScreen {
 public:
  static CDiagnosticsScreen* Current();
  CDiagnosticsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                     const LayoutNode* node);
  ~CDiagnosticsScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void RunTouchTest();

 protected:
  void Forget() override;
};

// Ten keys in turn; Return twice in a row jumps to the last step.
class CKeypadTestScreen : public CShellSystemScreen {
 public:
  static CKeypadTestScreen* Current();
  CKeypadTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                    const LayoutNode* node);
  ~CKeypadTestScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  static constexpr DWORD kActiveStyle = 0x80000000, kActiveStatus = 1028;
  void ShowStep();
  bool CheckKey(SHORT key);
  int Step() const { return step_; }

 private:
  void Mark(bool on);
  int step_ = 0;
  bool returnPressed_ = false;

 protected:
  void Forget() override;
};

// "tada" at 25, 50, 75 and 100 % one second apart (timer 104).
class CAudioTestScreen : public CShellSystemScreen {
 public:
  static CAudioTestScreen* Current();
  CAudioTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CAudioTestScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  static constexpr WORD kTimer = 104;
  int Steps() const { return step_; }

 protected:
  void Forget() override;
  bool OnReturn() override;

 private:
  void StepOnce();
  int step_ = 0;
  PegThing* lit_[4] = {};
  bool shown_[4] = {};
};

// Two pictures, then the backlight at 20-100 %, one step a second (timer
// 103); closes itself after seven seconds with the stored level back.
class CVideoTestScreen : public CShellSystemScreen {
 public:
  static CVideoTestScreen* Current();
  CVideoTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CVideoTestScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  static constexpr WORD kTimer = 103;
  int Step() const { return step_; }

 protected:
  void Forget() override;
  bool OnReturn() override;

 private:
  void StepOnce();
  int step_ = 0;
  bool done_ = false;
};

// Three drop-down lists, one open at a time; nothing stored.
class CTimerOptionsScreen : public CShellSystemScreen {
 public:
  static CTimerOptionsScreen* Current();
  CTimerOptionsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                      const LayoutNode* node);
  ~CTimerOptionsScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  CShellDropDownList* List(int i) const { return lists_[i].get(); }

 private:
  std::unique_ptr<CShellDropDownList> lists_[3];

 protected:
  void Forget() override;
};
