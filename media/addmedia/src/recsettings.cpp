// The recorder's settings dialog.
#include "recsettings.h"

#include "addmedia.h"
#include "rectake.h"

namespace {

// Runs the dialog in which the record limit mode is picked. OnInitDialog loads the pictures, then
// builds a title, a hint and a choice box on top of them; a failure at either stage ends the
// dialog with 2. Each box entry carries its mode as item data, and DispatchMessageMap copies it to
// m_choice when the box reports a pick. Nothing is stored here: after the back key ends the
// dialog, the opener reads Choice().
constexpr int32_t kSettingImageIds[12] = {1342, 1245, 1078, 1081, 1079, 1080,
                                          1062, 1063, 1061, 1064, 1274, 1275};
constexpr UINT kSettingFormatLeft = 4;

bool SettingHasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

// The controls were built on the pictures, so they are deleted before the pictures are released.
RecordSettingDlg::~RecordSettingDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  DeleteControls();
  // Loading stops at the first picture that fails, so slots may still be null here; those are
  // skipped.
  for (int32_t i = 0; i < kImages; ++i)
    if (m_images[i]) UiReleaseResBitmap(kSettingImageIds[i], 16);
}

void RecordSettingDlg::DeleteControls() {
  delete m_box;
  delete m_hint;
  delete m_title;
  m_box = nullptr, m_hint = nullptr, m_title = nullptr;
}

LRESULT RecordSettingDlg::OnInitDialog() {
  UiReleaseCapture();  // the pen, from the opener's button
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  for (int32_t i = 0; i < kImages; ++i) {
    if (UiLoadResBitmap(kSettingImageIds[i], &m_images[i], 16) != 1) {
      EndDialog(2);
      return 0;
    }
  }
  HINSTANCE res = AddMedia().resources;
  const UiBitmap* bar = m_images[1];
  // A bar picture without pixels still gives the labels a usable size, 240 by 22.
  const int32_t lw = SettingHasPixels(bar) ? bar->width : 240;
  const int32_t lh = SettingHasPixels(bar) ? bar->height : 22;
  m_title = new SimpleLabel(m_images[0], 0);
  m_hint = new SimpleLabel(m_images[0], 0);
  if (!m_title->Create(m_window, res, 0, 23, lw, lh) ||
      !m_hint->Create(m_window, res, 29, 100, lw, lh)) {
    EndDialog(2);
    return 0;
  }
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kSettingFormatLeft);
  m_title->SetMargins(0, 5, 0, 0);
  m_title->SetImage(m_images[1], nullptr, 0);
  m_title->SetText(AddMediaText(308).c_str());
  m_hint->SetFont(15, 0, kUiFontFace, 1, 0, kSettingFormatLeft);
  m_hint->SetText(AddMediaText(309).c_str());
  UiBitmap** box = &m_images[2];
  m_box = new SimpleCombobox(box[0], box[1], box[2], box[3], box[4], box[5], box[6], box[7], box[8],
                             box[9], m_images[0], 8);
  // The 58 is the left inset of 29 taken twice: a client 480 wide gives a box 422 wide, from 29 to
  // 451.
  if (!m_box->Create(m_window, res, 29, 130, (m_client.right - m_client.left) - 58, 90)) {
    EndDialog(2);
    return 0;
  }
  // The order of the two entries matters: SetCurSel below and OnLanguageChanged address them as 0
  // and 1.
  m_box->AddString(AddMediaText(310).c_str(), kRecLimitMinute);
  m_box->AddString(AddMediaText(311).c_str(), kRecLimitFreeSpace);
  // An unknown mode shows the minute entry, but m_choice keeps the value it came with until
  // something is picked.
  m_box->SetCurSel(m_choice == kRecLimitFreeSpace ? 1 : 0);
  m_box->Show(SW_SHOW);
  m_box->SetFocus();
  return 0;
}

int32_t RecordSettingDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT* result) {
  if (message == WM_INITDIALOG) {
    SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    *result = OnInitDialog();
    return 1;
  }
  if (message == kComboPicked) {
    if (m_box) {
      const int32_t value = m_box->GetItemData(m_box->GetCurSel());
      // Item data that is neither mode leaves the earlier choice standing.
      if (value == kRecLimitMinute || value == kRecLimitFreeSpace) m_choice = value;
    }
    *result = 0;
    return 1;
  }
  if (message == kUiMsgButtonClicked) {
    *result = 0;
    return 1;
  }
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}

void RecordSettingDlg::OnBackKeyDown() { EndDialog(1); }

LRESULT RecordSettingDlg::OnLanguageChanged(LPARAM resources) {
  // AddMediaText loads from this handle, so it is replaced before the texts are read again.
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (m_title) m_title->SetText(AddMediaText(308).c_str());
  if (m_hint) m_hint->SetText(AddMediaText(309).c_str());
  if (m_box) {
    m_box->SetItemText(0, AddMediaText(310).c_str());
    m_box->SetItemText(1, AddMediaText(311).c_str());
  }
  return 0;
}
