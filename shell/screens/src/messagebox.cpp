#include "shell/messagebox.h"

#include "peg/pegmessage.h"
#include "peg/pegwidgets.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"

namespace {

constexpr uint16_t kClass = 56;
constexpr uint16_t kTitle = 639, kOkOfTwo = 640, kCancel = 641, kOkAlone = 642;
constexpr uint16_t kLowerText = 795, kUpperText = 643;
constexpr uint32_t kDefaultThreshold = 10;
constexpr DWORD kStyleWrap = 1024, kStyleFrame = 256;

CMessageScreen* g_current = nullptr;

MessageBoxPorts& Ports() {
  static auto* p = new MessageBoxPorts;
  return *p;
}

CBaseControl* Make(const ShellControlArgs& a) {
  return new CMessageScreen(a.id, a.rect, a.context, a.children);
}

void RemoveChild(PegThing* screen, uint16_t id) {
  if (PegThing* c = screen->Find(id, true)) {
    if (PegThing* parent = c->Parent()) parent->Remove(c, false);
    delete c;
  }
}

}  // namespace

std::u16string SentencesOnTheirLines(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == u'.' && i > 0 && text[i - 1] >= u'a' && text[i - 1] <= u'z' &&
        i + 1 < text.size() && text[i + 1] >= u'A' && text[i + 1] <= u'Z')
      out += u'\n';
  }
  return out;
}

namespace {

void SetBoxText(PegThing* box, const std::u16string& text) {
  auto* t = dynamic_cast<CFramedTextBox*>(box);
  if (!t) return;
  t->SetFont(kShellFontLabel);
  t->SetStyle((t->Style() | kStyleWrap) & ~kStyleFrame);
  // Some of the shell's texts run one sentence into the next ("Low.We"):
  // each sentence starts a line, as the box's wrap cannot break there.
  const std::u16string shown = SentencesOnTheirLines(text);
  t->SetText(reinterpret_cast<const WCHAR*>(shown.c_str()));
  t->RemoveStatus(kStyleWrap);
}

// The normal face, and the one shown pressed or focused.
void SetFaces(PegThing* screen, uint16_t id, const char* normal, const char* lit) {
  if (auto* b = dynamic_cast<CMultiLineText*>(screen->Find(id, true)))
    b->LoadSkin(nullptr, normal, lit, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

CMessageScreen* CMessageScreen::Current() { return g_current; }
void CMessageScreen::SetPorts(MessageBoxPorts ports) { Ports() = std::move(ports); }
ShellMessageBoxArgs& CMessageScreen::Args() {
  static auto* a = new ShellMessageBoxArgs;
  return *a;
}
void CMessageScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CMessageScreen::CMessageScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  g_current = this;  // before the children
  if (node) LoadChildren();
}

CMessageScreen::~CMessageScreen() {
  if (Args().option) KillTimer(kCountdownTimer);
  if (g_current == this) g_current = nullptr;
}

bool CMessageScreen::Initialize() {
  const ShellMessageBoxArgs& a = Args();
  if (a.hasText) {
    // The layout starts the text box inside the title's band, which is
    // drawn over it and cut the first line: the text starts below it.
    PegThing* box = Find(kUpperText, true);
    PegThing* title = Find(kTitle, true);
    if (box && title && box->Rect().top <= title->Rect().bottom)
      box->Shift(0, title->Rect().bottom + 1 - box->Rect().top);
    SetBoxText(box, a.text);
  } else
    RemoveChild(this, kUpperText);
  if (auto* title = dynamic_cast<PegPrompt*>(Find(kTitle, true))) {
    title->DataSet(reinterpret_cast<const WCHAR*>(a.hasTitle ? a.title.c_str() : u""));
    title->SetFont(kShellFontTitle);
    title->SetColour(kPegColourText, 15);
  }
  if (a.kind == 2) {
    SetFaces(this, kOkAlone, "b_Ok2.bmp", "b_Ok2_h.bmp");
    for (uint16_t id : {kOkOfTwo, kCancel, kLowerText}) RemoveChild(this, id);
  } else if (a.kind == 4) {
    for (uint16_t id : {kOkOfTwo, kCancel, kOkAlone, kUpperText}) RemoveChild(this, id);
    SetBoxText(Find(kLowerText, true), a.hasText ? a.text : u"");
  } else {
    SetFaces(this, kOkOfTwo, "b_PopUpOK.bmp", "b_PopUpOK_h.bmp");
    SetFaces(this, kCancel, "b_PopUpCancel.bmp", "b_PopUpCancel_h.bmp");
    for (uint16_t id : {kOkAlone, kLowerText}) RemoveChild(this, id);
  }
  if (a.option) {
    countdown_ = 5;
    SetTimer(kCountdownTimer, 10, 10);
  }
  return true;
}

int CMessageScreen::Answer(int32_t answer) {
  g_current = nullptr;
  Args().result = answer;
  // The close signal ends the screen's run.
  PegMessage close(kShellCloseSignal, this);
  return Message(close);
}

int CMessageScreen::CountdownStep(const PegMessage& m) {
  --countdown_;
  if (Ports().onExternalPower && Ports().onExternalPower()) return Answer(1);
  uint32_t threshold = kDefaultThreshold;
  if (Ports().store) Ports().store->Get(kSetCriticalBattery, threshold);
  const int32_t level = Ports().batteryLevel ? Ports().batteryLevel() : -1;
  if (level != -1 && level > static_cast<int32_t>(threshold)) return Answer(1);
  if (countdown_ == 0) return Answer(0);
  return CBaseControl::Message(m);
}

int CMessageScreen::Message(const PegMessage& m) {
  const ShellMessageBoxArgs& a = Args();
  if (m.type == ShellClickSignal(kOkOfTwo)) return Answer(0);
  if (m.type == ShellClickSignal(kCancel)) return Answer(1);
  if (m.type == ShellClickSignal(kOkAlone)) return Answer(a.option ? 1 : 0);
  switch (m.type) {
    case kShellCloseSignal: ShellScreenNavigator::EndScreen(this, 0); return 0;
    case SHUI_CLOSE: {
      const int r = Answer(1);
      if (Ports().postToMainScreen) Ports().postToMainScreen(SHUI_CLOSE_SCREENS);
      return r;
    }
    case kKitTimer:
      if (a.option && static_cast<uint16_t>(m.param) == kCountdownTimer) return CountdownStep(m);
      return CBaseControl::Message(m);
    case kKitKey:
      if (m.param == kPegKeyCancel) return Answer(a.option ? 0 : 1);
      if (a.kind != 2 && (m.param == kPegKeyRight || m.param == kPegKeyLeft)) {
        if (PegThing* b = Find(m.param == kPegKeyRight ? kOkOfTwo : kCancel, true))
          if (PegThing* p = Presentation())
            static_cast<PegPresentationManager*>(p)->SetCurrentThing(b);
      }
      return CBaseControl::Message(m);
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}

int32_t ShowShellMessageBox(const char16_t* title, const char16_t* text, int32_t kind,
                            int32_t option) {
  ShellMessageBoxArgs& a = CMessageScreen::Args();
  a.hasTitle = title != nullptr;
  a.title = title ? title : u"";
  a.hasText = text != nullptr;
  a.text = text ? text : u"";
  a.kind = kind;
  a.option = option;
  a.result = 0;
  if (ShellScreenNavigator* n = ShellScreenNavigator::Current()) n->RunScreen(kScreenMessageBox);
  return a.result;
}
