// The View menu.
#include "media/viewmenu.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "navcommon/mediawindow.h"
#include "navcommon/selection.h"
#include "navscreens/navmenus.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"

namespace {

constexpr WORD kMsgFlowEvent = 0x4005;
constexpr SHORT kEventBack = 34;
constexpr SHORT kCloseValue = 3;
constexpr WORD kTitleBar = 1;

MadeControl MakeViewMenu(const ControlArgs& a) {
  return {new CViewMenu(a.id, a.rect, a.node), &InitializeBaseControl};
}

void RegisterViewTexts() {
  static const PegStringEntry kTexts[] = {
      {967, u"View"},     {695, u"Local Info"}, {931, u"Tracks"},   {734, u"Media"},
      {824, u"Profiles"}, {718, u"Maps"},       {884, u"Settings"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

}  // namespace

CViewMenu::CViewMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

bool CViewMenu::CreateChildren() {
  if (!Node() || !LoadChildren()) return false;
  // The title bar is a bitmap button whose frame touches the top row: the
  // kit's move to the right from Local Info would land on it, and the
  // focus would leave the buttons.
  if (PegThing* title = Find(kTitleBar, false)) title->RemoveStatus(kPegStatFocusBits);
  if (GetProductVariant() == 1) {
    // This model has no media application: the button looks off.
    if (auto* media = dynamic_cast<PegBitmapButton*>(Find(kMedia, true))) {
      media->SetFace(PegBitmapButton::kDisabled, 125);
      media->SetFace(PegBitmapButton::kNormal, 125);
    }
    if (PegThing* caption = Find(14, true)) caption->SetColour(2, 0);
  }
  return true;
}

bool CViewMenu::Initialize() {
  if (!CreateChildren()) return false;
  // Left, right, up, down: only the moves past an edge; the kit moves the
  // focus inside the grid by itself.
  const uint16_t up = GetProductVariant() == 1 ? kTracks : kMedia;
  m_links[kLocalInfo] = {kProfiles, 0, kSettings, 0};
  m_links[kProfiles] = {0, kLocalInfo, up, 0};
  m_links[kTracks] = {kMaps, 0, 0, 0};
  m_links[kMaps] = {0, kTracks, 0, 0};
  m_links[kMedia] = {kSettings, 0, 0, kProfiles};
  m_links[kSettings] = {0, kMedia, 0, kLocalInfo};
  // The keys start on the first button, as on the other menus.
  PostTakeFocus(this, kLocalInfo);
  return true;
}

int CViewMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: MarkPopup(this); break;
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case kPegMsgCurrent:
    case kPegMsgNotCurrent:
    case kMsgCheckFocus:
      // Covered by another screen without a button used, the menu goes;
      // the focus moving between its buttons keeps it.
      if (PopupFocusMessage(this, m, &m_keepOpen, kLocalInfo)) return 0;
      break;
    case kPegMsgKeyDown:
      if (m.param == 3) {
        if (m.words[0] != kCloseValue) {
          PassToScreen(this, PegMessage(kMsgFlowEvent, this, kEventBack));
          return 0;
        }
        CloseOwnScreen(this);
        return 0;
      }
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight &&
          MoveFocusByLinks(m_links, this, m.param))
        return 0;
      break;
    case PegSignalType(kLocalInfo, kPegSigClicked):
      if (CScreenController* c = GetScreenController())
        if (c->EnsureObjectMap())
          if (CSelectedLocation* place = GetSelectedLocation(*c->GetObjectMap()))
            place->SetToCurrentPosition();
      m_keepOpen = true;
      return PassToScreen(this, m);
    case PegSignalType(kMedia, kPegSigClicked):
      m_keepOpen = true;
      if (FindMediaWindow()) {
        HideNavigationWindow();
        PostMediaAppMessage(kMediaShowViews);
      }
      return 0;
    case PegSignalType(kMaps, kPegSigClicked):
    case PegSignalType(kTracks, kPegSigClicked):
    case PegSignalType(kProfiles, kPegSigClicked):
    case PegSignalType(kSettings, kPegSigClicked): m_keepOpen = true; return PassToScreen(this, m);
    default: break;
  }
  return CBaseControl::Message(m);
}

void JoinViewMenu() {
  RegisterViewTexts();
  ControlFactory::JoinClass(CViewMenu::kClassId, &MakeViewMenu);
}
