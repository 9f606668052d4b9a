/*
 * Runs the drill-down pages of the music library: each is a list over one query, and a chosen row
 * opens a child page over a narrower query. The row message is posted back to the window as
 * kMvMsgOpenLater, and OnRowChosen then builds the child's query, runs the child modally and
 * passes a finished result upward by ending its own dialog. Subclasses differ in MakeChild, so
 * genres lead to artists, artists to albums and albums to songs. While a child runs, m_child
 * points at it so that a change in this list can refresh the child's subtitle.
 */
#include "musicview/grouplists.h"

#include "musicview/mvstate.h"
#include "musicview/songlist.h"

namespace {

LRESULT Chosen(void* o, WPARAM, LPARAM) {
  // Posted, not called, so that the sender of the row message gets its return before OnRowChosen
  // enters a modal loop.
  PostMessageW(static_cast<GroupListView*>(o)->GetHandle(), kMvMsgOpenLater, 0, 0);
  return 1;
}
LRESULT OpenLater(void* o, WPARAM, LPARAM) { return static_cast<GroupListView*>(o)->OnRowChosen(); }

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Chosen),
    UI_MAP_MESSAGE(kMvMsgRowChosen2, Chosen),
    UI_MAP_MESSAGE(kMvMsgOpenLater, OpenLater),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap GroupListView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* GroupListView::GetMessageMap() const { return &s_messageMap; }

GroupListView::GroupListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                             const WCHAR* subtitle, UINT titleText, int32_t childKind)
    : MvPage(resources),
      m_manager(manager),
      m_groups(list),
      m_titleText(titleText),
      m_childKind(childKind) {
  // 260 characters plus a terminator fill the 261-element buffers used below. A null subtitle
  // leaves the member empty, and the page then shows its title text there instead.
  if (subtitle) m_subtitleText = std::u16string(subtitle).substr(0, 260);
  m_source = std::make_unique<MvListSource>(list, 1, MvText(resources, 292));
  m_source->onChanged = &GroupListView::Changed;
  m_source->user = this;
}

GroupListView::~GroupListView() {
  // Deleted here, not left to ~MvPage: m_source dies between the two destructors, and the list
  // control still refers to it. Clearing the vector keeps the base class from deleting the
  // controls again.
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
}

LRESULT GroupListView::OnInitDialog() {
  const bool pictures = PlacePage();
  const bool title = MakeTitle(Text(m_titleText)) != nullptr;
  const bool subtitle =
      MakeSubtitle(m_subtitleText.empty() ? Text(m_titleText) : m_subtitleText) != nullptr;
  // The list starts at 29, 81, so a 240 by 320 client area gives 211 by 234 and leaves 5 pixels
  // free at the bottom.
  const int32_t w = m_clientRect.right - m_clientRect.left - 29;
  const int32_t h = m_clientRect.bottom - m_clientRect.top - 86;
  bool made = false;
  if (SimpleList* list = MakePageList(m_source.get(), w, h)) {
    list->SetRowIcon(Picture(1302), Picture(1303));
    m_list = list;
    m_list->SetFocus();
    made = true;
  }
  if (EndOnFailedStart() && !(pictures && title && subtitle && made)) EndDialog(kMvResultFailed);
  if (!EndOnFailedStart()) SetForegroundWindow(m_window);
  return 0;
}

LRESULT GroupListView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(m_titleText).c_str());
  // Only a subtitle standing in for the title follows the language; a text handed over by the
  // parent page stays.
  if (m_subtitle && m_subtitleText.empty()) m_subtitle->SetText(Text(m_titleText).c_str());
  Invalidate(nullptr, FALSE);
  return 0;
}

void GroupListView::SetSubtitle(const std::u16string& text) {
  m_subtitleText = text.substr(0, 260);
  if (m_subtitle) m_subtitle->SetText(m_subtitleText.c_str());
}

void GroupListView::Changed(void* self) {
  auto* view = static_cast<GroupListView*>(self);
  // The source can report a change before OnInitDialog has made the list control, hence the null
  // tests.
  if (!view->m_groups || !view->m_list || !view->m_list->List()) return;
  const int32_t current = view->m_groups->GetCurrent();
  view->m_list->List()->SetSelection(current);
  if (auto* child = dynamic_cast<GroupListView*>(view->m_child); child && current >= 0) {
    WCHAR text[261] = {};
    view->m_source->GetText(current, text, 261);
    child->SetSubtitle(text);
  }
}

LRESULT GroupListView::OnRowChosen() {
  const int32_t row = m_list && m_list->List() ? m_list->List()->GetSelection() : -1;
  if (row < 0 || !m_groups) return 0;
  const auto parent = m_groups->Result();
  // Neither child query is passed the row, only this list's result, so the choice must be recorded
  // before the child list opens.
  m_groups->SetCurrent(row, 0);
  std::unique_ptr<CMediaQuerySource> source(
      m_childKind == kMvKindSongs ? MvSongsQuery(parent, 4) : MvGroupQuery(parent, m_childKind, 1));
  // Over the same library client as this level's list.
  auto child = std::make_unique<PvMediaQueryList>(MvState().client, source.get());
  if (!child->Open()) return 0;
  WCHAR caption[261] = {};
  m_source->GetText(row, caption, 261);
  std::unique_ptr<MvPage> window = MakeChild(child.get(), caption);
  if (!window) return 0;
  m_child = window.get();
  const INT_PTR result = RunChild(window.get());
  m_child = nullptr;
  // The page goes before the query list it points into. On an early return, reverse order of
  // declaration does the same.
  window.reset();
  if (result == kMvResultFinished) EndDialog(kMvResultFinished);
  return 1;
}

std::unique_ptr<MvPage> ArtistListView::MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) {
  return std::make_unique<AlbumListView>(m_resources, m_manager, list, subtitle);
}

std::unique_ptr<MvPage> GenreListView::MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) {
  return std::make_unique<ArtistListView>(m_resources, m_manager, list, subtitle);
}

std::unique_ptr<MvPage> AlbumListView::MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) {
  return std::make_unique<SongListView>(m_resources, m_manager, list, subtitle);
}
