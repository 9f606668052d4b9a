/*
 * Passes the notices of the inner list on to the parent window, with this control as their sender,
 * so the parent deals with one control and never sees the inner list.
 */
#include "musicview/simplelist.h"

#include "media/sys.h"

namespace {

template <UINT Message>
LRESULT ForwardTo(void* o, WPARAM w, LPARAM l) {
  // A handler receives just the two parameters, so the message number is built in as a template
  // argument.
  return static_cast<SimpleList*>(o)->Forward(Message, w, l);
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(kTransMsgSelection, ForwardTo<kTransMsgSelection>),
    UI_MAP_MESSAGE(kTransMsgClicked, ForwardTo<kTransMsgClicked>),
    UI_MAP_MESSAGE(kTransMsgRight, ForwardTo<kTransMsgRight>),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap SimpleList::s_messageMap = {&SimpleCheckList::s_messageMap, kRows};
const UiMessageMap* SimpleList::GetMessageMap() const { return &s_messageMap; }

void SimpleList::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"SimpleList"); }

LRESULT SimpleList::Forward(UINT message, WPARAM row, LPARAM sender) {
  // Only its own inner list's notices, and with this window as sender.
  if (reinterpret_cast<TransCheckList*>(sender) != List()) return 0;
  return SendMessageW(GetParent(), message, row, reinterpret_cast<LPARAM>(this));
}

void SimpleList::SetRowIcon(UiBitmap* icon, UiBitmap* mask) {
  // Without an inner list the icons are dropped, not kept for later.
  if (!List()) return;
  List()->SetItemIcon(icon, mask);
  Redraw();
}
