#include "photolistdlg.h"

#include "media/mediaquery.h"

namespace {

LRESULT Init(void* o, WPARAM, LPARAM) { return static_cast<PhotoListDlg*>(o)->OnInitDialog(); }
LRESULT Activated(void* o, WPARAM w, LPARAM) {
  return static_cast<PhotoListDlg*>(o)->OnThumbActivated(w);
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kPvMsgThumbActivated, Activated),
    UI_MAP_LAST,
};

constexpr int32_t kSortByDate = 1;
constexpr int32_t kPhotos = 1;

}  // namespace

const UiMessageMap PhotoListDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PhotoListDlg::GetMessageMap() const { return &s_messageMap; }

PhotoListDlg::PhotoListDlg(intptr_t spare, CMediaLibClient* library, ThumbEngineClient* engine,
                           void*, void*)
    : m_spare(spare), m_library(library), m_engine(engine) {}

PhotoListDlg::~PhotoListDlg() {
  // The grid leaves the model, the model its list, the list the library.
  m_grid.reset();
  m_model.reset();
  m_list.reset();
  m_source.reset();
}

LRESULT PhotoListDlg::OnInitDialog() {
  MoveWindow(m_window, 0, 0, 240, 320, FALSE);
  SetText(u"PhotoListDlg");
  m_source = std::make_unique<MediaRecordQuerySource>(nullptr, kPhotos, kQueryMedia, 0, nullptr,
                                                      nullptr, kSortByDate);
  m_list = std::make_unique<PvMediaQueryList>(m_library, m_source.get());
  if (m_library) m_list->Open();
  m_model = std::make_unique<PhotoListModel>(m_engine, m_list.get());
  m_grid = std::make_unique<ThumbnailView>(m_model.get(), nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  m_grid->SetBackColor(0x00201818);
  if (m_grid->Create(m_window, nullptr, 0, 0, 240, 320)) m_grid->SetFocus();
  return 0;
}

LRESULT PhotoListDlg::OnThumbActivated(WPARAM) { return 1; }
