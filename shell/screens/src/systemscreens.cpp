#include "shell/systemscreens.h"

#include <cstring>

#include "peg/pegmessage.h"
#include "screenports.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shelldropdown.h"
#include "shell/shellguiengine.h"
#include "shell/shellkeyboard.h"
#include "shell/shellpathsfile.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "shell/unitinfo.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"

namespace {

using screenports::Call;

constexpr int kCloseResult = 1003;
constexpr uint16_t kScroll1 = 26, kScroll2 = 27;

SystemScreenPorts& Ports() {
  static auto* p = new SystemScreenPorts;
  return *p;
}

const WCHAR* Wide(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

// One pointer per screen class, returned by reference so that constructors and Forget can assign
// to it. The newest instance of a class overwrites the older one.
template <class T>
T*& CurrentOf() {
  static T* current = nullptr;
  return current;
}

template <class T>
CBaseControl* Make(const ShellControlArgs& a) {
  return new T(a.id, a.rect, a.context, a.children);
}

// True from the construction to the destruction of a text entry screen; the focus key filter reads
// it.
bool g_keyboardOpen = false;

}  // namespace

void SetSystemScreenPorts(SystemScreenPorts ports) { Ports() = std::move(ports); }

// The number joined here is the layout's control class, not the screen number: the about screen is
// class 27 here but passes screen 36 in its constructor.
void RegisterSystemScreens() {
  ShellControlFactory::JoinClass(27, Make<CAboutScreen>);
  ShellControlFactory::JoinClass(59, Make<CCopyrightScreen>);
  ShellControlFactory::JoinClass(61, Make<CVersionScreen>);
  ShellControlFactory::JoinClass(60, Make<COwnerScreen>);
  ShellControlFactory::JoinClass(29, Make<CTextEntryScreen>);
  ShellControlFactory::JoinClass(45, Make<CDiagnosticsScreen>);
  ShellControlFactory::JoinClass(21, Make<CMemoryMenuScreen>);
  ShellControlFactory::JoinClass(24, Make<CMemoryScreen>);
  ShellControlFactory::JoinClass(25, Make<CCardMemoryScreen>);
  ShellControlFactory::JoinClass(58, Make<CKeypadTestScreen>);
  ShellControlFactory::JoinClass(51, Make<CAudioTestScreen>);
  ShellControlFactory::JoinClass(49, Make<CVideoTestScreen>);
  ShellControlFactory::JoinClass(40, Make<CTimerOptionsScreen>);
  RegisterShellKeyboard();
}

// --- Common -----------------------------------------------------------------

CShellSystemScreen::CShellSystemScreen(uint16_t id, const PegRect& rect,
                                       ovnCNamedObjectMap* context, const LayoutNode* node,
                                       int16_t screenId, WORD)
    : CBaseControl(id, rect, 0, context, node), screenId_(screenId) {
  // The children are loaded while only the base part exists, so virtual calls made from here do
  // not reach a derived screen's overrides. Work on the children that needs the derived class
  // therefore belongs in Initialize.
  if (node) LoadChildren();
}

const char16_t* CShellSystemScreen::Text(uint32_t id) {
  return screenports::TextOf(Ports().text, id);
}

// Closes by number, not by this: the navigator looks up the open screen with screenId_, and that
// screen gets the close signal, which for these screens ends in Common with kCloseResult. With no
// navigator or no such open screen nothing happens and the result is 0. A wrong number in a
// constructor would thus close another screen or none.
int CShellSystemScreen::Close() {
  ShellScreenNavigator* n = ShellScreenNavigator::Current();
  PegThing* open = n ? n->FindOpenScreen(screenId_) : nullptr;
  if (!open) return 0;
  PegMessage close(kShellCloseSignal, open);
  return open->Message(close);
}

// Returns true when the message is dealt with and out holds the result; on false out is untouched
// and the caller goes on to the base class.
bool CShellSystemScreen::Common(const PegMessage& m, int& out) {
  switch (m.type) {
    case kShellCloseSignal:
      Forget();
      ShellScreenNavigator::EndScreen(this, 0);
      out = kCloseResult;
      return true;
    case SHUI_CLOSE:
      out = Close();
      Forget();
      Call(Ports().postToMainScreen, SHUI_CLOSE_SCREENS);
      return true;
    case kKitKey:
      if (m.param != kPegKeyCancel) return false;
      // OnReturn() lets a screen undo its temporary changes first, and can keep the screen open by
      // answering false.
      out = OnReturn() ? Close() : 0;
      return true;
    case kScroll1:
    case kScroll2:
      CBaseControl::Message(m);
      Invalidate();
      out = 0;
      return true;
    default: return false;
  }
}

// Does nothing if the control is missing or not a prompt. The copy style goes on before DataSet so
// that it already holds when the text arrives. Null text empties the label.
void CShellSystemScreen::SetLabel(WORD id, const char16_t* text, WORD font, bool title) {
  auto* p = dynamic_cast<PegPrompt*>(Find(id, true));
  if (!p) return;
  // The texts given are often temporaries: the prompt keeps a copy.
  p->SetStyle(p->Style() | kPegStyleCopyText);
  p->DataSet(Wide(text ? text : u""));
  p->SetFont(font);
  // White on the screens' dark background; labels drawn without their
  // own fill.
  if (!title) p->SetStyle((p->Style() | 128) & ~DWORD{64});
  p->SetColour(kPegColourText, 15);
}

// The lit image is passed twice, so the button shows it when focused too. Null text leaves the
// caption as it is, and a missing control gives null.
CMultiLineText* CShellSystemScreen::SetButton(WORD id, const char* face, const char* lit,
                                              const char16_t* text, WORD font) {
  auto* b = dynamic_cast<CMultiLineText*>(Find(id, true));
  if (!b) return nullptr;
  b->LoadSkin(nullptr, face, lit, nullptr, lit, nullptr, nullptr);
  b->SetFont(font);
  if (text) b->SetText(Wide(text));
  return b;
}

// --- About menu and copyright -------------------------------------------------

namespace {
constexpr WORD kAboutTitle = 762, kModelName = 797, kVersionButton = 761, kCopyrightButton = 760,
               kOwnerButton = 759;
}

CAboutScreen* CAboutScreen::Current() { return CurrentOf<CAboutScreen>(); }
CAboutScreen::CAboutScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                           const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 36) {
  CurrentOf<CAboutScreen>() = this;
}
// Forget must be called from this destructor: in the base class destructor the virtual call would
// no longer reach this class's version.
CAboutScreen::~CAboutScreen() { Forget(); }
void CAboutScreen::Forget() {
  // Only the instance the pointer names may clear it, so an old screen destroyed late does not
  // hide a newer one. A second call, from the destructor after the close signal, changes nothing.
  if (CurrentOf<CAboutScreen>() == this) CurrentOf<CAboutScreen>() = nullptr;
}

bool CAboutScreen::Initialize() {
  SetLabel(kAboutTitle, Text(1000), kShellFontTitle, true);
  const UnitInfo* unit = Ports().unit ? Ports().unit() : nullptr;
  SetLabel(kModelName, unit && unit->modelName_ ? unit->modelName_->c_str() : u"", kShellFontButton,
           false);
  SetButton(kVersionButton, "b_Button8.bmp", "b_Button8_h.bmp", Text(1089), kShellFontButton);
  SetButton(kCopyrightButton, "b_Button8.bmp", "b_Button8_h.bmp", Text(1012), kShellFontButton);
  SetButton(kOwnerButton, "b_Button8.bmp", "b_Button8_h.bmp", Text(1041), kShellFontButton);
  return true;
}

int CAboutScreen::Message(const PegMessage& m) {
  int out = 0;
  if (Common(m, out)) return out;
  const int16_t run = m.type == ShellClickSignal(kVersionButton)     ? 71
                      : m.type == ShellClickSignal(kCopyrightButton) ? 73
                      : m.type == ShellClickSignal(kOwnerButton)     ? 72
                                                                     : 0;
  if (run) {
    Call(Ports().runScreen, run);
    return 0;
  }
  if (m.type == kKitCurrent) Call(Ports().bringShellToFront);
  return CBaseControl::Message(m);
}

CCopyrightScreen* CCopyrightScreen::Current() { return CurrentOf<CCopyrightScreen>(); }
CCopyrightScreen::CCopyrightScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 73) {
  CurrentOf<CCopyrightScreen>() = this;
}
CCopyrightScreen::~CCopyrightScreen() { Forget(); }
void CCopyrightScreen::Forget() {
  if (CurrentOf<CCopyrightScreen>() == this) CurrentOf<CCopyrightScreen>() = nullptr;
}

bool CCopyrightScreen::Initialize() {
  SetLabel(763, Text(1012), kShellFontTitle, true);
  if (auto* box = dynamic_cast<CFramedTextBox*>(Find(329, true))) {
    box->SetFont(kShellFontLabel);
    box->SetText(Wide(Text(1013)));
  }
  return true;
}

int CCopyrightScreen::Message(const PegMessage& m) {
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Version ------------------------------------------------------------------

namespace {

std::u16string VersionOrMark(const std::optional<std::u16string>& v) {
  return v && !v->empty() ? *v : u"XX.YY";
}
std::u16string DateOrMark(const std::optional<std::u16string>& d) {
  return d && !d->empty() ? *d : u"07/xx/xx";
}
// With version "2.10" and no date the row reads "2.10, 07/xx/xx"; with neither it reads "XX.YY,
// 07/xx/xx". An empty text counts as missing.
std::u16string Row(const std::optional<std::u16string>& version,
                   const std::optional<std::u16string>& date) {
  return VersionOrMark(version) + u", " + DateOrMark(date);
}

}  // namespace

CVersionScreen* CVersionScreen::Current() { return CurrentOf<CVersionScreen>(); }
CVersionScreen::CVersionScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                               const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 71) {
  CurrentOf<CVersionScreen>() = this;
}
CVersionScreen::~CVersionScreen() { Forget(); }
void CVersionScreen::Forget() {
  if (CurrentOf<CVersionScreen>() == this) CurrentOf<CVersionScreen>() = nullptr;
}

bool CVersionScreen::Initialize() {
  const UnitInfo* u = Ports().unit ? Ports().unit() : nullptr;
  static const UnitInfo kNone{UnitPlatform{}};
  if (!u) u = &kNone;
  SetLabel(784, Text(1089), kShellFontTitle, true);
  const struct {
    WORD id;
    uint32_t text;
  } labels[] = {{793, 1059}, {783, 1025}, {781, 1058}, {779, 1060}, {777, 1035}};
  for (const auto& l : labels) SetLabel(l.id, Text(l.text), kShellFontLabel, false);
  SetLabel(732, u->serial_ ? u->serial_->c_str() : u"", kShellFontSmall, false);
  // Row() returns a temporary that lives only to the end of this statement; SetLabel's copy style
  // is what lets the prompt keep the text.
  SetLabel(782, Row(u->firmwareVersion_, u->firmwareDate_).c_str(), kShellFontSmall, false);
  SetLabel(780, Row(u->shellVersion_, u->shellDate_).c_str(), kShellFontSmall, false);
  // A receiver version without its date stands alone.
  const bool gpsAlone =
      u->gpsVersion_ && !u->gpsVersion_->empty() && (!u->gpsDate_ || u->gpsDate_->empty());
  // A version "3.2" without a date shows as "3.2" here, not as "3.2, 07/xx/xx".
  SetLabel(778, (gpsAlone ? *u->gpsVersion_ : Row(u->gpsVersion_, u->gpsDate_)).c_str(),
           kShellFontSmall, false);
  // These units show no media row. Label 777 and value 776 are taken out of their parent before
  // being deleted, so the parent keeps no pointer to them, and the early return skips filling 776.
  if (u->IsSerial0139()) {
    for (WORD id : {WORD{777}, WORD{776}})
      if (PegThing* t = Find(id, true)) {
        if (PegThing* p = t->Parent()) p->Remove(t, false);
        delete t;
      }
    return true;
  }
  SetLabel(776, Row(u->mediaVersion_, u->mediaDate_).c_str(), kShellFontSmall, false);
  return true;
}

int CVersionScreen::Message(const PegMessage& m) {
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Text entry -----------------------------------------------------------------

void ShellTextEntryRequest::Clear() {
  title[0] = text[0] = initialText[0] = 0;
  mode = 0;
}

void ShellTextEntryRequest::Set(const char16_t* t, const char16_t* initial, const char16_t* value,
                                int32_t m) {
  // Copies at most kChars - 1 characters and always ends the text, so each target must have room
  // for kChars. A longer text is cut without notice, and null gives an empty text.
  auto copy = [](char16_t* to, const char16_t* from) {
    size_t n = 0;
    for (; from && from[n] && n + 1 < kChars; ++n) to[n] = from[n];
    to[n] = 0;
  };
  copy(title, t);
  copy(initialText, initial);
  copy(text, value);
  mode = m;
}

// Holds the edit in progress: COwnerScreen::Edit fills it, CTextEntryScreen::StoreText replaces
// the value and Edit takes it back. Null means that nobody waits for a text.
std::unique_ptr<ShellPendingText>& PendingTextEntry() {
  static auto* pending = new std::unique_ptr<ShellPendingText>;
  return *pending;
}

ovnCNamedObjectMap& ShellScreenObjects() {
  static auto* map = new ovnCNamedObjectMap;
  return *map;
}

bool ShellKeyboardOpen() { return g_keyboardOpen; }

// The filter answers false only for left and right while no text entry screen is up. It reads the
// flag at each key, so installing it once is enough.
void InstallShellKeyFilter() {
  PegWindow::SetFocusKeyFilter(
      [](SHORT key) { return g_keyboardOpen || (key != kPegKeyLeft && key != kPegKeyRight); });
}

namespace {
constexpr WORD kDialog = 351, kEntryCancel = 354;

ShellTextEntryRequest* FindRequest() {
  return dynamic_cast<ShellTextEntryRequest*>(
      ShellScreenObjects().Find(ShellTextEntryRequest::kKey, ""));
}
}  // namespace

CTextEntryScreen* CTextEntryScreen::Current() { return CurrentOf<CTextEntryScreen>(); }
CTextEntryScreen::CTextEntryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 38) {
  g_keyboardOpen = true;
  CurrentOf<CTextEntryScreen>() = this;
}
// The flag falls here and not in Forget, so the key filter keeps its open state until the screen
// is really gone.
CTextEntryScreen::~CTextEntryScreen() {
  g_keyboardOpen = false;
  Forget();
}
void CTextEntryScreen::Forget() {
  if (CurrentOf<CTextEntryScreen>() == this) CurrentOf<CTextEntryScreen>() = nullptr;
}

bool CTextEntryScreen::Initialize() {
  auto* dialog = dynamic_cast<CTextInputDialog*>(Find(kDialog, true));
  const ShellTextEntryRequest* request = FindRequest();
  if (dialog && request) {
    dialog->SetPrompt(request->title);
    if (dialog->Keyboard()) dialog->Keyboard()->SetEntry(request->text, u"");
  }
  return true;
}

void CTextEntryScreen::StoreText() {
  std::unique_ptr<ShellPendingText>& pending = PendingTextEntry();
  if (!pending) return;
  auto* dialog = dynamic_cast<CTextInputDialog*>(Find(kDialog, true));
  // With an edit waiting but no keyboard found, the value becomes empty rather than staying at the
  // old text.
  pending->value = dialog && dialog->Keyboard() ? dialog->Keyboard()->Entry().text : u"";
}

int CTextEntryScreen::Message(const PegMessage& m) {
  if (m.type == CTextInputDialog::kDoneMessage) {
    // Only a done message with 101 stores the text. Any other ending leaves the pending value as
    // Edit set it, which is the old text, so Edit then writes back what was there.
    if (m.param == 101) StoreText();
    return Close();
  }
  if (m.type == ShellClickSignal(kEntryCancel)) return Close();
  if (m.type == kKitHide || m.type == 14) {
    CBaseControl::Message(m);
    return 2;
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Owner ------------------------------------------------------------------------

namespace {

// Ties a button to the settings item it edits, the text id of the keyboard's title and the
// button's two pictures. Initialize, Edit and Message all walk the table of these, so a field's
// ids are kept in one place.
struct OwnerField {
  WORD button;
  uint32_t item;
  uint32_t keyboardTitle;
  const char* face;
  const char* lit;
};
constexpr OwnerField kOwnerFields[] = {
    {771, kSetOwnerName, 1021, "b_InputButton1.bmp", "b_InputButton1_h.bmp"},
    {769, kSetOwnerAddress, 1019, "b_InputButton2.bmp", "b_InputButton2_h.bmp"},
    {767, kSetOwnerPhone, 1022, "b_InputButton1.bmp", "b_InputButton1_h.bmp"},
    {765, kSetOwnerEmail, 1020, "b_InputButton1.bmp", "b_InputButton1_h.bmp"},
};

// An empty text passes, so a number can be cleared; a space does not. "555-0100" is accepted and
// "555 0100" refused.
bool IsPhoneNumber(const std::u16string& s) {
  for (char16_t c : s)
    if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'(' || c == u')' || c == u'-'))
      return false;
  return true;
}

std::u16string StoredText(uint32_t item) {
  std::u16string t;
  if (Ports().store) Ports().store->GetText(item, t);
  return t;
}

}  // namespace

COwnerScreen* COwnerScreen::Current() { return CurrentOf<COwnerScreen>(); }
COwnerScreen::COwnerScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                           const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 72) {
  CurrentOf<COwnerScreen>() = this;
}
COwnerScreen::~COwnerScreen() {
  // The kit hides a modal run's frame, not its screen: the screen's end
  // is where its texts are written.
  if (Ports().store) Ports().store->Save();
  Forget();
}
void COwnerScreen::Forget() {
  if (CurrentOf<COwnerScreen>() == this) CurrentOf<COwnerScreen>() = nullptr;
}

bool COwnerScreen::Initialize() {
  SetLabel(799, Text(1041), kShellFontTitle, true);
  const struct {
    WORD id;
    uint32_t text;
  } labels[] = {{772, 1037}, {770, 1001}, {768, 1042}, {766, 1018}};
  for (const auto& l : labels) SetLabel(l.id, Text(l.text), kShellFontLabel, false);
  for (const OwnerField& f : kOwnerFields)
    SetButton(f.button, f.face, f.lit, StoredText(f.item).c_str(), kShellFontButton);
  return true;
}

// Runs the text entry screen on one field and stores the outcome. Both shared objects are prepared
// before the run and emptied after it. The result is read as soon as runScreen returns, so that
// port must block until the entry screen has closed.
void COwnerScreen::Edit(WORD button) {
  const OwnerField* field = nullptr;
  for (const OwnerField& f : kOwnerFields)
    if (f.button == button) field = &f;
  if (!field) return;
  const std::u16string current = StoredText(field->item);
  const char16_t* title = Text(field->keyboardTitle);
  PendingTextEntry() = std::make_unique<ShellPendingText>(ShellPendingText{title, current});
  auto* request = new ShellTextEntryRequest;
  request->Set(title, current.c_str(), current.c_str(), 2);
  ovnCNamedObjectMap& map = ShellScreenObjects();
  map.Erase(ShellTextEntryRequest::kKey, "");
  // The map owns the request once Insert succeeds; on failure it is still ours to delete. The
  // erase before it clears a request left under the same key.
  if (!map.Insert(request)) delete request;
  Call(Ports().runScreen, int16_t{38});
  map.Erase(ShellTextEntryRequest::kKey, "");
  // Moving it out leaves the shared pointer null, so a later text entry run without an Edit stores
  // nothing.
  std::unique_ptr<ShellPendingText> pending = std::move(PendingTextEntry());
  if (!pending) return;
  if (field->item == kSetOwnerPhone && !IsPhoneNumber(pending->value)) {
    if (Ports().messageBox) Ports().messageBox(1080, 1043, 2);
    return;
  }
  if (auto* b = dynamic_cast<CMultiLineText*>(Find(button, true))) {
    b->SetText(Wide(pending->value.c_str()));
    b->Invalidate();
  }
  // This hands the value to the store; Save follows when the screen is hidden and when it is
  // destroyed.
  if (Ports().store) Ports().store->SetText(field->item, pending->value.c_str());
}

int COwnerScreen::Message(const PegMessage& m) {
  for (const OwnerField& f : kOwnerFields)
    if (m.type == ShellClickSignal(f.button)) {
      Edit(f.button);
      return 0;
    }
  if (m.type == kKitHide) {
    if (Ports().store) Ports().store->Save();
    return CBaseControl::Message(m);
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Memory menu ------------------------------------------------------------------

namespace {
constexpr WORD kUsageButton = 279, kClearButton = 280, kFactoryButton = 281, kFormatButton = 282;
constexpr uint32_t kWarning = 1080;
}  // namespace

CMemoryMenuScreen* CMemoryMenuScreen::Current() { return CurrentOf<CMemoryMenuScreen>(); }
CMemoryMenuScreen::CMemoryMenuScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                     const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 35) {
  CurrentOf<CMemoryMenuScreen>() = this;
}
CMemoryMenuScreen::~CMemoryMenuScreen() { Forget(); }
void CMemoryMenuScreen::Forget() {
  if (CurrentOf<CMemoryMenuScreen>() == this) CurrentOf<CMemoryMenuScreen>() = nullptr;
}

bool CMemoryMenuScreen::Initialize() {
  SetLabel(801, Text(1033), kShellFontTitle, true);
  const struct {
    WORD id;
    uint32_t text;
  } buttons[] = {
      {kUsageButton, 1091}, {kClearButton, 1006}, {kFactoryButton, 1056}, {kFormatButton, 1027}};
  for (const auto& b : buttons)
    SetButton(b.id, "b_Button8.bmp", "b_Button8_h.bmp", Text(b.text), kShellFontButton);
  // An unset hasCard counts as no card. The button leaves its parent before the delete, so the
  // parent keeps no pointer to it.
  if (!Ports().hasCard || !Ports().hasCard())
    if (PegThing* format = Find(kFormatButton, true)) {
      if (PegThing* p = format->Parent()) p->Remove(format, false);
      delete format;
    }
  return true;
}

namespace {
// The warning box with `text`; true on OK (answer 0).
bool Confirmed(uint32_t text) {
  // Without a message box the answer is no, so nothing is cleared, restored or formatted unasked.
  return Ports().messageBox && Ports().messageBox(kWarning, text, 1) == 0;
}
}  // namespace

// Only posts the request; the clearing is left to the main screen. True tells Message to close the
// menu, while a refusal leaves it open.
bool CMemoryMenuScreen::AskClearMemory() {
  if (!Confirmed(1007)) return false;
  Call(Ports().postToMainScreen, SHUI_CLEAR_MEMORY);
  return true;
}

bool CMemoryMenuScreen::AskRestoreFactory() {
  if (!Confirmed(1055)) return false;
  Call(Ports().postToMainScreen, SHUI_RESTORE_FACTORY);
  return true;
}

void CMemoryMenuScreen::FormatCard() {
  if (!Confirmed(1026)) return;
  if (!Ports().formatCard || !Ports().formatCard()) return;
  Call(Ports().tellMediaCardFormatted);
}

int CMemoryMenuScreen::Message(const PegMessage& m) {
  if (m.type == ShellClickSignal(kUsageButton)) {
    Call(Ports().runScreen, int16_t{44});
    return 0;
  }
  if (m.type == ShellClickSignal(kClearButton)) return AskClearMemory() ? Close() : 0;
  if (m.type == ShellClickSignal(kFactoryButton)) return AskRestoreFactory() ? Close() : 0;
  if (m.type == ShellClickSignal(kFormatButton)) {
    FormatCard();
    return 0;
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Memory usage ---------------------------------------------------------------------

namespace {
constexpr WORD kUsageTitle = 284, kUsagePercent = 286, kUsageFree = 287, kUsageTotal = 289;
constexpr WORD kUsageValues = 291, kUsageBar = 285, kCardTab = 660, kInternalTab = 661;
constexpr WORD kTabFrame = 662, kFirstSegment = 663;
constexpr SHORT kKeyRight = 609, kKeyLeft = 608, kKeyGoto = 31;
// Map, user, photos, music, recordings as the screen lists them, by the
// paths file's kinds (map, user, photo, video, music).
constexpr int kUsageKinds[5] = {0, 1, 2, 4, 3};
// In step with kUsageKinds: row i takes its label from here and its figure from the kind there, so
// row 3, text 1036, asks for kind 4.
constexpr uint32_t kUsageLabels[5] = {1032, 1084, 1044, 1036, 1054};

// The format must take exactly one %llu. The longest number has 20 digits, so with " MB" and the
// end mark it needs 24 of the 32 characters. The result is widened character by character, which
// suits plain ASCII only.
std::u16string Format(const char* format, uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
  return std::u16string(text, text + std::strlen(text));
}
}  // namespace

CMemoryUsageScreen::CMemoryUsageScreen(uint16_t id, const PegRect& rect,
                                       ovnCNamedObjectMap* context, const LayoutNode* node,
                                       bool card)
    : CShellSystemScreen(id, rect, context, node, card ? 67 : 44), card_(card) {
  // Read once: a card put in or taken out later does not change the tabs or rows of this screen.
  cardPresent_ = Ports().hasCard && Ports().hasCard();
}

// The card screen's ids: the texts 392 on, the tabs and segments 33 on.
WORD CMemoryUsageScreen::Id(WORD internalId) const {
  if (!card_) return internalId;
  if (internalId == kCardTab) return 693;
  if (internalId == kInternalTab) return 694;
  // Texts 284 to 300 become 676 to 692, just below the tabs 693 and 694, and 662 to 672 become 695
  // to 705, so the ranges do not meet.
  return static_cast<WORD>(internalId >= kTabFrame ? internalId + 33 : internalId + 392);
}

bool CMemoryUsageScreen::Initialize() {
  SetLabel(Id(kUsageTitle), Text(card_ ? 1057 : 1034), kShellFontSmall, false);
  SetLabel(Id(288), Text(1061), kShellFontSmall, false);
  SetLabel(Id(290), Text(1077), kShellFontSmall, false);
  // Values and labels alternate from 291: row 0 has value 291 and label 292, row 4 has 299 and
  // 300. The "0 MB" stays on the card screen when there is no card.
  for (int i = 0; i < 5; ++i) {
    SetLabel(Id(static_cast<WORD>(kUsageValues + 2 * i + 1)), Text(kUsageLabels[i]),
             kShellFontSmall, false);
    SetLabel(Id(static_cast<WORD>(kUsageValues + 2 * i)), u"0 MB", kShellFontLabel, false);
  }
  // Takes the internal screen's id and maps it itself, so callers must not pass an id that went
  // through Id() already. One image for every state keeps these parts from lighting up.
  auto face = [&](WORD id, const char* image) {
    if (auto* b = dynamic_cast<CMultiLineText*>(Find(Id(id), true)))
      b->LoadSkin(nullptr, image, image, nullptr, image, nullptr, nullptr);
  };
  face(kTabFrame, "b_TabWindow.bmp");
  face(kInternalTab, card_ ? "b_MemoryInfo.bmp" : "b_MemoryInfo_h.bmp");
  face(kCardTab, card_ ? "b_SDCard_h.bmp" : "b_SDCard.bmp");
  face(kUsageBar, "b_ProgBarBknd.bmp");
  for (WORD i = 0; i < 10; ++i) face(static_cast<WORD>(kFirstSegment + i), "b_ProgBar.bmp");

  uint64_t total = 0, free = 0;
  if (Ports().space) Ports().space(card_, total, free);
  // Whole megabytes, rounded down. With 1000 MB in all and 250 free the use is 750 * 100 / 1000 =
  // 75 percent. Capping free at the total keeps the unsigned difference from wrapping, and a total
  // under 1 MB gives 0 instead of a division by zero.
  const uint64_t totalMB = total / 1048576, freeMB = free / 1048576;
  const int percent =
      totalMB ? static_cast<int>((totalMB - std::min(freeMB, totalMB)) * 100 / totalMB) : 0;
  SetLabel(Id(kUsagePercent), Format("%llu%%", static_cast<uint64_t>(percent)).c_str(),
           kShellFontLabel, false);
  SetLabel(Id(kUsageFree), Format("%llu MB", freeMB).c_str(), kShellFontLabel, false);
  SetLabel(Id(kUsageTotal), Format("%llu MB", totalMB).c_str(), kShellFontLabel, false);
  // The layout brings all ten segments; those from Segments(percent) on are removed, so the ones
  // left form the bar.
  for (int i = Segments(percent); i < 10; ++i)
    if (PegThing* seg = Find(Id(static_cast<WORD>(kFirstSegment + i)), true)) {
      if (PegThing* p = seg->Parent()) p->Remove(seg, false);
      delete seg;
    }
  // The card's lists count only with a card.
  if (!card_ || cardPresent_)
    for (int i = 0; i < 5; ++i) {
      const uint32_t mb = Ports().usageMB ? Ports().usageMB(card_, kUsageKinds[i]) : 0;
      SetLabel(Id(static_cast<WORD>(kUsageValues + 2 * i)), Format("%llu MB", mb).c_str(),
               kShellFontLabel, false);
    }
  return true;
}

int CMemoryUsageScreen::SwitchTo(int16_t screen) {
  // This run ends once the other screen, run from here, has closed.
  Close();
  Call(Ports().runScreen, screen);
  return 0;
}

int CMemoryUsageScreen::Message(const PegMessage& m) {
  // The keys and the tab clicks do the same. toCard needs the card seen at construction, and card_
  // keeps the two directions from being true together.
  const bool toCard = !card_ && cardPresent_ &&
                      ((m.type == kKitKey && (m.param == kKeyRight || m.param == kKeyGoto)) ||
                       m.type == ShellClickSignal(kCardTab));
  const bool toInternal =
      card_ && ((m.type == kKitKey && (m.param == kKeyLeft || m.param == kKeyGoto)) ||
                m.type == ShellClickSignal(694));
  if (toCard) return SwitchTo(67);
  if (toInternal) return SwitchTo(44);
  // Without a card these keys are swallowed here instead of going on to the base class.
  if (m.type == kKitKey && !card_ && (m.param == kKeyRight || m.param == kKeyGoto)) return 0;
  if (!card_ && m.type == kKitCurrent) Call(Ports().bringShellToFront);
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

CMemoryScreen* CMemoryScreen::Current() { return CurrentOf<CMemoryScreen>(); }
CMemoryScreen::CMemoryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                             const LayoutNode* node)
    : CMemoryUsageScreen(id, rect, context, node, false) {
  CurrentOf<CMemoryScreen>() = this;
}
CMemoryScreen::~CMemoryScreen() { Forget(); }
void CMemoryScreen::Forget() {
  if (CurrentOf<CMemoryScreen>() == this) CurrentOf<CMemoryScreen>() = nullptr;
}

CCardMemoryScreen* CCardMemoryScreen::Current() { return CurrentOf<CCardMemoryScreen>(); }
CCardMemoryScreen::CCardMemoryScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                     const LayoutNode* node)
    : CMemoryUsageScreen(id, rect, context, node, true) {
  CurrentOf<CCardMemoryScreen>() = this;
}
CCardMemoryScreen::~CCardMemoryScreen() { Forget(); }
void CCardMemoryScreen::Forget() {
  if (CurrentOf<CCardMemoryScreen>() == this) CurrentOf<CCardMemoryScreen>() = nullptr;
}

// --- Diagnostics --------------------------------------------------------------------

namespace {
constexpr WORD kAudioButton = 497, kTouchButton = 498, kVideoButton = 499, kKeypadButton = 791;
}

CDiagnosticsScreen* CDiagnosticsScreen::Current() { return CurrentOf<CDiagnosticsScreen>(); }
CDiagnosticsScreen::CDiagnosticsScreen(uint16_t id, const PegRect& rect,
                                       ovnCNamedObjectMap* context, const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 54) {
  CurrentOf<CDiagnosticsScreen>() = this;
}
CDiagnosticsScreen::~CDiagnosticsScreen() { Forget(); }
void CDiagnosticsScreen::Forget() {
  if (CurrentOf<CDiagnosticsScreen>() == this) CurrentOf<CDiagnosticsScreen>() = nullptr;
}

bool CDiagnosticsScreen::Initialize() {
  SetLabel(597, Text(1017), kShellFontTitle, true);
  const struct {
    WORD id;
    uint32_t text;
  } buttons[] = {
      {kAudioButton, 1002}, {kTouchButton, 1082}, {kVideoButton, 1090}, {kKeypadButton, 1028}};
  for (const auto& b : buttons)
    SetButton(b.id, "b_Button8.bmp", "b_Button8_h.bmp", Text(b.text), kShellFontButton);
  return true;
}

void CDiagnosticsScreen::RunTouchTest() {
  // Stays alive until the function returns, so it also covers bringing the shell back to the front
  // and returning the focus to the button.
  CTouchCalibrationGuard marker;
  Call(Ports().touchCalibrate);
  Call(Ports().shellToFrontWithOwned);
  if (PegPresentationManager* p = Presentation())
    if (PegThing* b = Find(kTouchButton, true)) p->SetCurrentThing(b);
}

// Runs screens 60, 58 and 70, the numbers of the audio, video and keypad tests; the touch test is
// a port call and not a screen.
int CDiagnosticsScreen::Message(const PegMessage& m) {
  if (m.type == ShellClickSignal(kAudioButton)) {
    Call(Ports().runScreen, int16_t{60});
    return 0;
  }
  if (m.type == ShellClickSignal(kTouchButton)) {
    RunTouchTest();
    return 0;
  }
  if (m.type == ShellClickSignal(kVideoButton)) {
    Call(Ports().runScreen, int16_t{58});
    return 0;
  }
  if (m.type == ShellClickSignal(kKeypadButton)) {
    Call(Ports().runScreen, int16_t{70});
    return 0;
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Keypad test ------------------------------------------------------------------------

namespace {

// One step: the key's name, the button that lights up for it and the key code that passes it. The
// last row holds key 3, which Message takes as the end, so a new step must go in above it and the
// fixed index 9 in CheckKey must follow.
struct KeypadStep {
  uint32_t text;
  WORD button;
  SHORT key;
};
constexpr KeypadStep kKeypadSteps[10] = {
    {1078, 751, 606}, {1067, 753, 608}, {1074, 754, 609}, {1065, 755, 607}, {1063, 752, 2},
    {1095, 750, 5},   {1094, 749, 6},   {1066, 756, 31},  {1068, 757, 30},  {1073, 758, 3}};

}  // namespace

CKeypadTestScreen* CKeypadTestScreen::Current() { return CurrentOf<CKeypadTestScreen>(); }
CKeypadTestScreen::CKeypadTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                     const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 70) {
  CurrentOf<CKeypadTestScreen>() = this;
}
CKeypadTestScreen::~CKeypadTestScreen() { Forget(); }
void CKeypadTestScreen::Forget() {
  if (CurrentOf<CKeypadTestScreen>() == this) CurrentOf<CKeypadTestScreen>() = nullptr;
}

bool CKeypadTestScreen::Initialize() {
  SetLabel(800, Text(1028), kShellFontTitle, true);
  if (auto* p = dynamic_cast<PegPrompt*>(Find(748, true))) {
    p->SetFont(kShellFontLabel);
    p->SetStyle((p->Style() | 128) & ~DWORD{64});
  }
  for (const KeypadStep& s : kKeypadSteps) {
    const bool small = s.button == 749 || s.button == 750 || s.button == 758;
    SetButton(s.button, small ? "b_Button3.bmp" : "b_Button8.bmp",
              small ? "b_Button3_h.bmp" : "b_Button8_h.bmp", Text(s.text), kShellFontLabel);
  }
  ShowStep();
  return true;
}

void CKeypadTestScreen::Mark(bool on) {
  PegThing* b = Find(kKeypadSteps[step_].button, true);
  if (!b) return;
  if (on) {
    b->SetStyle(b->Style() | kActiveStyle);
    b->AddStatus(kActiveStatus);
  } else {
    b->SetStyle(b->Style() & ~kActiveStyle);
    b->RemoveStatus(kActiveStatus);
  }
  b->Invalidate();
}

void CKeypadTestScreen::ShowStep() {
  // "Press %s" with the key's name; a translation without "%s" gets the
  // name after it.
  std::u16string prompt = Text(1053);
  const std::u16string name = Text(kKeypadSteps[step_].text);
  const size_t at = prompt.find(u"%s");
  if (at == std::u16string::npos)
    prompt += u" " + name;
  else
    prompt.replace(at, 2, name);
  if (auto* p = dynamic_cast<PegPrompt*>(Find(748, true))) {
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(Wide(prompt.c_str()));
    p->Invalidate();
  }
  Mark(true);
  if (PegPresentationManager* pm = Presentation())
    if (PegThing* b = Find(kKeypadSteps[step_].button, true)) pm->SetCurrentThing(b);
}

// Before the last step, key 3 twice in a row ends the test: the first press only sets the flag,
// the second jumps to step 9, whose key makes Message close the screen. Any other key clears the
// flag, so 3, 5, 3 does not end it. At step 9 a single 3 is the key asked for.
bool CKeypadTestScreen::CheckKey(SHORT key) {
  if (key == 3) {
    if (returnPressed_) {
      step_ = 9;
      return true;
    }
    returnPressed_ = true;
  } else {
    returnPressed_ = false;
  }
  if (key != kKeypadSteps[step_].key) return false;
  Mark(false);
  return true;
}

int CKeypadTestScreen::Message(const PegMessage& m) {
  // Every key is consumed here, so the cancel key handling in Common is not reached. The last step
  // is tested before the increment, which keeps step_ within the ten rows.
  if (m.type == kKitKey) {
    if (CheckKey(m.param)) {
      if (kKeypadSteps[step_].key == 3) return Close();
      ++step_;
      ShowStep();
    }
    return 0;
  }
  // Any of the ten buttons will do, not just the lit one. Only step 4 asks for key 2, so a tap
  // moves on from there to step 5 and cannot pass the last row; elsewhere it only clears the
  // return flag.
  for (const KeypadStep& s : kKeypadSteps)
    if (m.type == ShellClickSignal(s.button)) {
      // A tap counts as the centre key.
      if (CheckKey(2)) {
        ++step_;
        ShowStep();
      }
      return 0;
    }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Audio test ------------------------------------------------------------------------

CAudioTestScreen* CAudioTestScreen::Current() { return CurrentOf<CAudioTestScreen>(); }
CAudioTestScreen::CAudioTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 60) {
  CurrentOf<CAudioTestScreen>() = this;
}

CAudioTestScreen::~CAudioTestScreen() {
  Forget();
  KillTimer(kTimer);
  // Initialize took the lit buttons out of the screen, so those never added back have no parent to
  // delete them. The shown ones belong to the screen again and must not be deleted here. A missing
  // button is null, which delete accepts.
  for (int i = 0; i < 4; ++i)
    if (!shown_[i]) delete lit_[i];
}

void CAudioTestScreen::Forget() {
  if (CurrentOf<CAudioTestScreen>() == this) CurrentOf<CAudioTestScreen>() = nullptr;
}

bool CAudioTestScreen::Initialize() {
  SetTimer(kTimer, 10, 10);
  SetLabel(566, Text(1002), kShellFontTitle, true);
  // Its fourth face is the normal one: focused, it does not light up.
  auto* ok = dynamic_cast<CMultiLineText*>(Find(790, true));
  if (ok) ok->LoadSkin(nullptr, "b_Ok2.bmp", "b_Ok2_h.bmp", nullptr, "b_Ok2.bmp", nullptr, nullptr);
  // For n = 1 the normal picture is control 567 and the lit one 786. The lit ones get their skins
  // now but are detached, so that StepOnce can add one per tick.
  for (int n = 1; n <= 4; ++n) {
    const std::string face = "b_Audio" + std::to_string(n) + ".bmp";
    const std::string lit = "b_Audio" + std::to_string(n) + "_h.bmp";
    if (auto* b = dynamic_cast<CMultiLineText*>(Find(static_cast<WORD>(566 + n), true)))
      b->LoadSkin(nullptr, face.c_str(), nullptr, nullptr, face.c_str(), nullptr, nullptr);
    if (auto* b = dynamic_cast<CMultiLineText*>(Find(static_cast<WORD>(785 + n), true))) {
      b->LoadSkin(nullptr, lit.c_str(), nullptr, nullptr, lit.c_str(), nullptr, nullptr);
      if (PegThing* p = b->Parent()) p->Remove(b, false);
      lit_[n - 1] = b;
    }
  }
  if (PegPresentationManager* pm = Presentation(); pm && ok) pm->SetCurrentThing(ok);
  return true;
}

// Ticks 1 to 4 set 25, 50, 75 and 100 percent, show the next lit picture and play the sound, which
// comes after the volume so that it is heard at the new level. Tick 5 only stops the timer; the
// screen stays until it is closed.
void CAudioTestScreen::StepOnce() {
  ++step_;
  if (step_ > 4) {
    KillTimer(kTimer);
  } else {
    Call(Ports().setVolumePercent, static_cast<uint32_t>(step_ * 25));
    if (PegThing* lit = lit_[step_ - 1]) {
      Add(lit, false);
      shown_[step_ - 1] = true;
    }
    if (PegPresentationManager* pm = Presentation())
      if (PegThing* ok = Find(790, true)) pm->SetCurrentThing(ok);
    Call(Ports().playTada);
  }
  Invalidate();
}

// Common calls this for the cancel key, which thus restores the stored volume just as the OK
// button does.
bool CAudioTestScreen::OnReturn() {
  Call(Ports().applyStoredVolume);
  return true;
}

int CAudioTestScreen::Message(const PegMessage& m) {
  if (m.type == kKitTimer && static_cast<WORD>(m.param) == kTimer) {
    StepOnce();
    return 0;
  }
  if (m.type == ShellClickSignal(573) || m.type == ShellClickSignal(790)) {
    Call(Ports().applyStoredVolume);
    return Close();
  }
  // Closed from outside during the test: the speaker must not stay at a
  // test level the settings do not hold.
  if (m.type == SHUI_CLOSE && step_ > 0) Call(Ports().applyStoredVolume);
  if (m.type == kKitHide) return 0;
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Video test ------------------------------------------------------------------------

CVideoTestScreen* CVideoTestScreen::Current() { return CurrentOf<CVideoTestScreen>(); }
CVideoTestScreen::CVideoTestScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 58, 0) {
  CurrentOf<CVideoTestScreen>() = this;
}
CVideoTestScreen::~CVideoTestScreen() {
  KillTimer(kTimer);
  Forget();
}
void CVideoTestScreen::Forget() {
  if (CurrentOf<CVideoTestScreen>() == this) CurrentOf<CVideoTestScreen>() = nullptr;
}

bool CVideoTestScreen::Initialize() {
  SetTimer(kTimer, 10, 10);
  StepOnce();
  return true;
}

void CVideoTestScreen::StepOnce() {
  if (done_) return;
  // The steps run 1, 2, 6 to 10, 11. Steps 1 and 2 show the pictures; step 6 sets (6 - 5) * 20 =
  // 20 percent backlight and step 10 sets 100, with the second picture still up; step 11 restores
  // the stored brightness and closes.
  step_ = step_ == 2 ? 6 : step_ + 1;
  if (step_ <= 2) {
    const char* picture = step_ == 1 ? "VideoTest1.bmp" : "VideoTest2.bmp";
    if (auto* b = dynamic_cast<CMultiLineText*>(Find(564, true)))
      b->LoadSkin(nullptr, picture, picture, nullptr, picture, nullptr, nullptr);
  } else if (step_ <= 10) {
    Call(Ports().setBacklightPercent, static_cast<uint32_t>((step_ - 5) * 20));
  }
  Invalidate();
  if (step_ >= 11) {
    done_ = true;
    KillTimer(kTimer);
    Call(Ports().applyStoredBrightness);
    Close();
  }
}

bool CVideoTestScreen::OnReturn() {
  // Set first, so a tick still on its way finds StepOnce doing nothing and cannot change the
  // restored brightness.
  done_ = true;
  KillTimer(kTimer);
  Call(Ports().applyStoredBrightness);
  return true;
}

int CVideoTestScreen::Message(const PegMessage& m) {
  if (m.type == kKitTimer && static_cast<WORD>(m.param) == kTimer) {
    StepOnce();
    return 0;
  }
  if (m.type == kKitHide) return 0;
  // Closed from outside during the backlight steps: the stored level again.
  if (m.type == SHUI_CLOSE && step_ >= 6 && !done_) {
    done_ = true;
    KillTimer(kTimer);
    Call(Ports().applyStoredBrightness);
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}

// --- Timer options ------------------------------------------------------------------------

namespace {
constexpr DWORD kListEnabled = 0x400;
}

CTimerOptionsScreen* CTimerOptionsScreen::Current() { return CurrentOf<CTimerOptionsScreen>(); }
CTimerOptionsScreen::CTimerOptionsScreen(uint16_t id, const PegRect& rect,
                                         ovnCNamedObjectMap* context, const LayoutNode* node)
    : CShellSystemScreen(id, rect, context, node, 49) {
  CurrentOf<CTimerOptionsScreen>() = this;
  const PegRect places[3] = {{3, 91, 228, 124}, {3, 144, 228, 177}, {3, 193, 228, 226}};
  for (int i = 0; i < 3; ++i) {
    lists_[i] = std::make_unique<CShellDropDownList>();
    const CShellDropDownList::Place place{this, kShellFontButton, places[i]};
    // The element type picks the Create overload: finished strings for the first list, numbers for
    // the other two.
    if (i == 0)
      lists_[i]->Create(std::vector<std::u16string>{u"Off", u"5 min.", u"15 min.", u"60 min."},
                        place);
    else
      lists_[i]->Create(std::vector<WORD>{1072, 1070}, place);
  }
}

CTimerOptionsScreen::~CTimerOptionsScreen() {
  // Last made, first destroyed, while the screen they were placed in is still complete.
  for (int i = 2; i >= 0; --i) lists_[i].reset();
  Forget();
}
void CTimerOptionsScreen::Forget() {
  if (CurrentOf<CTimerOptionsScreen>() == this) CurrentOf<CTimerOptionsScreen>() = nullptr;
}

bool CTimerOptionsScreen::Initialize() { return true; }

int CTimerOptionsScreen::Message(const PegMessage& m) {
  for (int i = 0; i < 3; ++i) {
    // A list answers true when the signal was its own. While it is open the other two main buttons
    // lose kListEnabled, and they get it back when it closes: with list 0 open, lists 1 and 2 are
    // without it.
    if (!lists_[i]->OnSignal(m.type)) continue;
    const bool open = lists_[i]->IsOpen();
    for (int j = 0; j < 3; ++j) {
      if (j == i) continue;
      CMultiLineText* b = lists_[j]->MainButton();
      if (!b) continue;
      if (open)
        b->RemoveStatus(kListEnabled);
      else
        b->AddStatus(kListEnabled);
    }
    return 0;
  }
  int out = 0;
  if (Common(m, out)) return out;
  return CBaseControl::Message(m);
}
