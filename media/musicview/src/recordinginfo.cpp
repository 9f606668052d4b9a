#include "musicview/recordinginfo.h"

#include <cstring>

#include "media/sys.h"
#include "musicview/mvlists.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/recordings.h"
#include "musicview/songops.h"
#include "photoview/filenamedlg.h"

namespace {

using Info = RecordingInfoView;
LRESULT InfoInit(void* o, WPARAM, LPARAM) { return static_cast<Info*>(o)->OnInitDialog(); }
LRESULT InfoAnswer(void* o, WPARAM, LPARAM l) { return static_cast<Info*>(o)->OnItemAnswer(l); }
LRESULT InfoPen(void* o, WPARAM, LPARAM l) {
  auto* view = static_cast<Info*>(o);
  // A tap on the title renames the recording.
  const int32_t x = int16_t(LOWORD(l)), y = int16_t(HIWORD(l));
  if (x >= 5 && x < 191 && y >= 69 && y < 102)
    PostMessageW(view->GetHandle(), kMvMsgOpenLater, 0, 0);
  return 0;
}
LRESULT InfoRename(void* o, WPARAM, LPARAM) {
  static_cast<Info*>(o)->RenameRecording();
  return 0;
}

const UiMessageMapRow kInfoRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InfoInit),
    UI_MAP_MESSAGE(WM_COPYDATA, InfoAnswer),
    UI_MAP_MESSAGE(WM_LBUTTONUP, InfoPen),
    UI_MAP_MESSAGE(kMvMsgOpenLater, InfoRename),
    UI_MAP_LAST,
};

int32_t InfoInt(PvMediaQueryList* list, int32_t id, uint32_t property, int32_t fallback) {
  int32_t v = 0, size = 4;
  return list && list->GetItemValue(id, 1, property, &v, &size) ? v : fallback;
}

std::u16string Printed(const char16_t* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  WCHAR text[64] = {};
  SysSwprintf(text, 64, format, a, b, c);
  return text;
}

}  // namespace

std::u16string MvDegreesValue(int32_t v, int32_t limit) {
  if (v < -limit || v > limit) return {};
  const int32_t a = v < 0 ? -v : v;
  WCHAR text[32] = {};
  SysSwprintf(text, 32, u"%03d%c%02d'%02d\"", a / 3600, WCHAR(176), a / 60 - (a / 3600) * 60,
              a % 60);
  return text;
}

const UiMessageMap RecordingInfoView::s_messageMap = {&SimpleDialog::s_messageMap, kInfoRows};
const UiMessageMap* RecordingInfoView::GetMessageMap() const { return &s_messageMap; }

RecordingInfoView::RecordingInfoView(PvMediaQueryList* list, int32_t id, HINSTANCE resources,
                                     const void* info)
    : MvPage(resources), m_list(list), m_id(id) {
  if (info) {
    const auto* bytes = static_cast<const uint8_t*>(info);
    std::memcpy(&m_duration, bytes + 24, 4);
    std::memcpy(&m_size, bytes + 28, 4);
  }
}

RecordingInfoView::~RecordingInfoView() {
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
}

SimpleLabel* RecordingInfoView::Line(int32_t x, int32_t y, int32_t w, int32_t points, int32_t bold,
                                     COLORREF colour) {
  auto* label = new SimpleLabel(Picture(1342), 0);
  if (!label->Create(m_window, m_resources, x, y, w, 20)) {
    delete label;
    return nullptr;
  }
  label->SetFont(points, colour, kUiFontFace, bold, 0, DT_VCENTER | DT_LEFT);
  AddControl(label);
  return label;
}

LRESULT RecordingInfoView::OnInitDialog() {
  if (!PlacePage() || !MakeTitle(Text(136))) return 0;
  m_name = Line(5, 69, 230, 20, 1, 0xFFFFFF);
  SimpleLabel* where = Line(5, 99, 100, 12, 1, 0xFFFFFF);
  m_latLine = Line(10, 119, 220, 15, 1, 0xFFFFFF);
  m_lonLine = Line(10, 139, 220, 15, 1, 0xFFFFFF);
  SimpleLabel* details = Line(5, 158, 100, 12, 1, 0xFFFFFF);
  if (!m_name || !where || !m_latLine || !m_lonLine || !details) return 0;
  where->SetText(Text(305).c_str());
  details->SetText(Text(307).c_str());
  for (int32_t i = 0; i < 6; ++i) {
    SimpleLabel* row = Line(5, 178 + i * 18, 230, 12, 1, 0xFFFFFF);
    if (!row) return 0;
    m_rowLines.push_back(row);
  }
  Fill();
  return 1;
}

void RecordingInfoView::Fill() {
  m_name->SetText(MvValueText(m_list, m_id, 0xDC44).c_str());
  m_rows.clear();
  m_rows.emplace_back(Text(251), MvDurationText(m_duration));
  m_rows.emplace_back(Text(256), Printed(u"%d", InfoInt(m_list, m_id, 0xDC8B, 0)));
  m_rows.emplace_back(Text(253), MvValueText(m_list, m_id, 0xDC8C));
  m_rows.emplace_back(Text(252), MvSizeText(m_size));
  WCHAR path[261] = {};
  const std::u16string format =
      m_list && m_list->GetItemText(m_id, 1, path, 261) ? MvFormatOf(path) : std::u16string();
  m_rows.emplace_back(Text(254), format.empty() ? Text(292) : format);
  m_rows.emplace_back(Text(255), u"Stereo");
  for (size_t i = 0; i < m_rows.size() && i < m_rowLines.size(); ++i)
    m_rowLines[i]->SetText((m_rows[i].first + u"  " + m_rows[i].second).c_str());
  SetPosition(InfoInt(m_list, m_id, 0xFF04, 327600), InfoInt(m_list, m_id, 0xFF03, 651600));
  // The navigation program answers with the item the recording belongs to.
  MvNavRequest(m_window, kTsNavItemPosition, m_id, nullptr);
}

void RecordingInfoView::SetPosition(int32_t latitude, int32_t longitude) {
  m_latitude = latitude;
  m_longitude = longitude;
  ShowPosition();
}

void RecordingInfoView::ShowPosition() {
  const bool lonShown = m_longitude >= -648000 && m_longitude <= 648000;
  const bool latShown = m_latitude >= -324000 && m_latitude <= 324000;
  m_lonWord = Text(lonShown && m_longitude >= 0 ? 331 : 332);
  m_lonValue = MvDegreesValue(m_longitude, 648000);
  m_latWord = Text(latShown && m_latitude >= 0 ? 334 : 333);
  m_latValue = MvDegreesValue(m_latitude, 324000);
  if (m_latLine) m_latLine->SetText((m_latWord + u" " + m_latValue).c_str());
  if (m_lonLine) m_lonLine->SetText((m_lonWord + u" " + m_lonValue).c_str());
}

LRESULT RecordingInfoView::OnItemAnswer(LPARAM record) {
  int32_t lat = 0, lon = 0;
  if (MvReadPlace(reinterpret_cast<const COPYDATASTRUCT*>(record), 203, &lat, &lon))
    SetPosition(lat, lon);
  return 0;
}

void RecordingInfoView::OnCardRemoved(int32_t) {
  // This window and every one opened after it close.
  PostMessageW(m_window, kUiMsgCloseDialogs, 0, 0);
}

LRESULT RecordingInfoView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(136).c_str());
  if (m_name) Fill();
  return 0;
}

void RecordingInfoView::RenameRecording() {
  const std::u16string title = MvValueText(m_list, m_id, 0xDC44);
  WCHAR path[261] = {};
  if (title.empty() || !m_list || !m_list->GetItemText(m_id, 1, path, 261)) return;
  FileNameDlg dialog(title.c_str(), path, m_resources);
  if (RunChild(&dialog) != 1) return;
  const uint32_t failure = ApplyRename(dialog.Name());
  if (failure)
    UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(failure).c_str(), 0, 16);
}

uint32_t RecordingInfoView::ApplyRename(const std::u16string& name) {
  const uint32_t failure = MvRenameRecording(m_list, m_id, name);
  if (!failure && m_name) m_name->SetText(MvValueText(m_list, m_id, 0xDC44).c_str());
  return failure;
}

std::u16string RecordingInfoView::TitleText() const { return m_name ? m_name->Text() : u""; }

std::vector<std::u16string> RecordingInfoView::Rows() const {
  std::vector<std::u16string> out;
  for (const auto& r : m_rows) out.push_back(r.first + u": " + r.second);
  return out;
}
