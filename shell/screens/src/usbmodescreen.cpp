#include "shell/usbmodescreen.h"

#include <iterator>

#include "peg/pegmessage.h"
#include "screenports.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"

namespace {

constexpr uint16_t kClass = 26;
constexpr uint16_t kModeLabel = 322, kOptionLabel = 324, kBaudLabel = 812;
constexpr uint16_t kTabFrame = 708, kOtherTab = 709, kUsbTab = 710;
constexpr int16_t kOtherScreen = 69;
constexpr DWORD kStatus400 = 0x400, kStatus404 = 0x404, kStyleTop = 0x80000000u;

struct ListDef {
  uint16_t button, header, footer;
  std::vector<uint16_t> items;
};
const ListDef kLists[3] = {
    {323, 713, 718, {714, 715, 716, 717}},
    {325, 719, 724, {720, 721, 722, 723}},
    {813, 814, 820, {815, 816, 817, 818, 819}},
};
constexpr uint32_t kModeTexts[] = {1030, 1038, 1039, 1052};
constexpr uint32_t kOptionTexts[] = {1070, 1085, 1086, 1087};
const char16_t* const kBaudTexts[] = {u"4800,8,N,1", u"9600,8,N,1", u"19200,8,N,1", u"57600,8,N,1",
                                      u"115200,8,N,1"};

CUsbModeScreen* g_current = nullptr;

UsbModeScreenPorts& Ports() {
  static auto* p = new UsbModeScreenPorts;
  return *p;
}

using screenports::Call;

const char16_t* Text(uint32_t id) { return screenports::TextOf(Ports().text, id); }

const char16_t* ChoiceText(int list, uint32_t index) {
  switch (list) {
    case 0: return index < std::size(kModeTexts) ? Text(kModeTexts[index]) : u"";
    case 1: return index < std::size(kOptionTexts) ? Text(kOptionTexts[index]) : u"";
    default: return index < std::size(kBaudTexts) ? kBaudTexts[index] : u"";
  }
}

CBaseControl* Make(const ShellControlArgs& a) {
  return new CUsbModeScreen(a.id, a.rect, a.context, a.children);
}

CMultiLineText* Button(PegThing* screen, uint16_t id) {
  return dynamic_cast<CMultiLineText*>(screen->Find(id, true));
}

void Face(CMultiLineText* b, const char* normal, const char* lit) {
  if (b) b->LoadSkin(nullptr, normal, lit, nullptr, lit, nullptr, nullptr);
}

void SetText(CMultiLineText* b, const char16_t* text) {
  if (!b) return;
  b->SetFont(kShellFontButton);
  b->SetText(reinterpret_cast<const WCHAR*>(text));
}

}  // namespace

CUsbModeScreen* CUsbModeScreen::Current() { return g_current; }
void CUsbModeScreen::SetPorts(UsbModeScreenPorts ports) { Ports() = std::move(ports); }
void CUsbModeScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CUsbModeScreen::CUsbModeScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  g_current = this;
  if (node) LoadChildren();
}

CUsbModeScreen::~CUsbModeScreen() {
  // The frame of a modal run is hidden, not its screen: its end is its hiding.
  if (!saved_) Save();
  for (Held& h : held_)
    if (h.thing && !h.thing->Parent()) delete h.thing;
  if (g_current == this) g_current = nullptr;
}

void CUsbModeScreen::Show(uint16_t id, bool shown) {
  for (Held& h : held_) {
    if (h.id != id || !h.thing) continue;
    if (shown && !h.thing->Parent()) {
      Add(h.thing);
      h.thing->Invalidate();
    } else if (!shown && h.thing->Parent()) {
      h.thing->Parent()->Remove(h.thing, true);
    }
    return;
  }
}

bool CUsbModeScreen::Initialize() {
  auto label = [this](uint16_t id, const char16_t* text) {
    if (auto* p = dynamic_cast<PegPrompt*>(Find(id, true))) {
      p->DataSet(reinterpret_cast<const WCHAR*>(text));
      p->SetFont(kShellFontLabel);
      p->SetColour(kPegColourText, 15);
    }
  };
  label(kModeLabel, Text(1083));
  label(kOptionLabel, Text(1040));
  label(kBaudLabel, u"Baud Rate");
  Face(Button(this, kTabFrame), "b_TabWindow.bmp", nullptr);
  Face(Button(this, kUsbTab), "b_USB_h.bmp", nullptr);
  // Every row and list control is held so that it can leave and come back.
  for (uint16_t id : {kOptionLabel, kBaudLabel})
    if (PegThing* t = Find(id, true)) held_.push_back({id, t});
  ShellDataFile* store = Ports().store;
  const uint32_t ids[3] = {kSetUsbMode, kSetNmeaOption, kSetBaudRate};
  for (int l = 0; l < 3; ++l) {
    const ListDef& d = kLists[l];
    uint32_t v = 0;
    if (store) store->Get(ids[l], v);
    choice_[l] = v;
    CMultiLineText* b = Button(this, d.button);
    Face(b, "b_DropDownMenu2.bmp", "b_DropDownMenu2_h.bmp");
    SetText(b, ChoiceText(l, v));
    if (b) held_.push_back({d.button, b});
    Face(Button(this, d.header), "b_DDMenuHeader2A.bmp", nullptr);
    Face(Button(this, d.footer), "b_DropDownFooter2A.bmp", nullptr);
    for (size_t i = 0; i < d.items.size(); ++i) {
      CMultiLineText* item = Button(this, d.items[i]);
      Face(item, "b_DDMenuList2.bmp", nullptr);
      SetText(item, ChoiceText(l, static_cast<uint32_t>(i)));
    }
    for (uint16_t id : d.items)
      if (PegThing* t = Find(id, true)) held_.push_back({id, t});
    for (uint16_t id : {d.header, d.footer})
      if (PegThing* t = Find(id, true)) held_.push_back({id, t});
  }
  for (const ListDef& d : kLists) {
    for (uint16_t id : d.items) Show(id, false);
    Show(d.header, false);
    Show(d.footer, false);
  }
  ShowRows();
  if (PegThing* tab = Find(kUsbTab, true)) tab->RemoveStatus(kStatus400);
  return true;
}

void CUsbModeScreen::ShowRows() {
  const uint32_t mode = choice_[kModeList];
  const bool nmea = mode == 1 || mode == 2;
  Show(kOptionLabel, nmea);
  Show(kLists[kOptionList].button, nmea);
  Show(kBaudLabel, mode == 2);
  Show(kLists[kBaudList].button, mode == 2);
}

void CUsbModeScreen::CloseLists() {
  for (int l = 0; l < 3; ++l) {
    if (!open_[l]) continue;
    open_[l] = false;
    for (uint16_t id : kLists[l].items) Show(id, false);
    Show(kLists[l].header, false);
    Show(kLists[l].footer, false);
    if (l == kOptionList)
      for (int other : {kModeList, kBaudList})
        if (PegThing* b = Find(kLists[other].button, true)) {
          b->SetStyle(b->Style() | kStyleTop);
          b->AddStatus(kStatus404);
          if (b->IsVisible()) b->Invalidate();
        }
  }
}

void CUsbModeScreen::Toggle(int list) {
  for (int l = 0; l < 3; ++l)
    if (l != list)
      if (PegThing* b = Find(kLists[l].button, true)) b->RemoveStatus(kStatus400);
  const bool wasOpen = open_[list];
  CloseLists();
  if (wasOpen) return;
  const ListDef& d = kLists[list];
  for (uint16_t id : d.items) Show(id, true);
  Show(d.header, true);
  Show(d.footer, true);
  for (uint16_t id : d.items)
    if (CMultiLineText* item = Button(this, id))
      item->LoadSkin(nullptr, "b_DDMenuList2.bmp", "b_DDMenuList2_h.bmp", nullptr,
                     "b_DDMenuList2_h.bmp", nullptr, nullptr);
  open_[list] = true;
  if (choice_[list] < d.items.size())
    if (PegThing* current = Find(d.items[choice_[list]], true))
      if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(current);
}

void CUsbModeScreen::Choose(int list, uint32_t index) {
  if (list == kModeList && index == 0) {
    choice_[kModeList] = 0;
    Close();
    return;
  }
  for (int l = 0; l < 3; ++l)
    if (l != list)
      if (PegThing* b = Find(kLists[l].button, true)) b->AddStatus(kStatus400);
  CMultiLineText* button = Button(this, kLists[list].button);
  SetText(button, ChoiceText(list, index));
  CloseLists();
  choice_[list] = index;
  if (list == kModeList) ShowRows();
  if (button)
    if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(button);
  Invalidate();
}

void CUsbModeScreen::Save() {
  saved_ = true;
  ShellDataFile* store = Ports().store;
  if (!store) return;
  uint32_t old = 0;
  store->Get(kSetUsbMode, old);
  store->Set<uint32_t>(kSetUsbMode, choice_[kModeList]);
  store->Set<uint32_t>(kSetNmeaOption, choice_[kOptionList]);
  store->Set<uint32_t>(kSetBaudRate, choice_[kBaudList]);
  store->Save();
  Call(Ports().programSerialPort);
  const bool cable = Ports().onExternalPower && Ports().onExternalPower();
  if (choice_[kModeList] == 0 && old != 0 && cable) {
    Call(Ports().postToMainScreen, SHUI_SHOW_PC_CONNECT);
    return;
  }
  if (!cable) return;
  Call(Ports().applyUsbMode);
}

int CUsbModeScreen::Close() {
  g_current = nullptr;
  PegMessage close(kShellCloseSignal, this);
  return Message(close);
}

int CUsbModeScreen::Message(const PegMessage& m) {
  for (int l = 0; l < 3; ++l) {
    if (m.type == ShellClickSignal(kLists[l].button)) {
      Toggle(l);
      return 0;
    }
    const std::vector<uint16_t>& items = kLists[l].items;
    for (size_t i = 0; i < items.size(); ++i)
      if (m.type == ShellClickSignal(items[i])) {
        Choose(l, static_cast<uint32_t>(i));
        return 0;
      }
  }
  if (m.type == ShellClickSignal(kOtherTab)) {
    Save();
    Close();
    Call(Ports().runScreen, kOtherScreen);
    return 0;
  }
  switch (m.type) {
    case kShellCloseSignal:
      if (!saved_) Save();
      ShellScreenNavigator::EndScreen(this, 0);
      return 0;
    case kKitKey:
      if (m.param == kPegKeyCancel) return Close();
      return CBaseControl::Message(m);
    case kKitHide:
      if (!saved_) Save();
      return CBaseControl::Message(m);
    case 10: CloseLists(); return CBaseControl::Message(m);
    case kKitCurrent: Call(Ports().bringShellToFront); return CBaseControl::Message(m);
    case SHUI_CLOSE: {
      const int r = Close();
      Call(Ports().postToMainScreen, SHUI_CLOSE_SCREENS);
      return r;
    }
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}
