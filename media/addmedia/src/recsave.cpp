// The add-media build's save window and the name dialog both builds use.
#include "recsave.h"

#include "addmedia.h"
#include "media/sys.h"
#include "media/sysfile.h"

namespace {

constexpr int32_t kSaveImageIds[10] = {1342, 1245, 1120, 1121, 1119, 1122, 1032, 1033, 1031, 1034};
constexpr int32_t kNameImageIds[4] = {1342, 1245, 1237, 1238};
constexpr UINT kSaveFormatLeft = 4, kSaveFormatCentre = 5;

bool SaveHasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

std::u16string RecordingButtonText(const std::u16string& name) {
  return name.size() > 26 ? name.substr(0, 23) + u"..." : name;
}

void RecorderSaveFailed(HWND owner) {
  const std::u16string caption = AddMediaText(148);
  const std::u16string text = AddMediaText(155) + AddMediaText(148);
  UiShowMessageDialog(owner, AddMedia().resources, caption.c_str(), text.c_str(), 0, 0);
}

// ---- RecordingNameDlg -------------------------------------------------------------------

RecordingNameDlg::RecordingNameDlg(const std::u16string& name, HINSTANCE resources)
    : m_name(name), m_resources(resources) {}

RecordingNameDlg::~RecordingNameDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  delete m_keyboard;
  delete m_edit;
  delete m_title;
  for (int32_t i = 0; i < 4; ++i)
    if (m_images[i]) UiReleaseResBitmap(kNameImageIds[i], 16);
}

LRESULT RecordingNameDlg::OnInitDialog() {
  UiReleaseCapture();  // the pen, from the opener's button
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  for (int32_t i = 0; i < 4; ++i) {
    if (UiLoadResBitmap(kNameImageIds[i], &m_images[i], 16) != 1) {
      EndDialog(0);
      return 0;
    }
  }
  m_title = new SimpleLabel(m_images[0], 0);
  if (!m_title->Create(m_window, m_resources, 0, 23, 240, 22)) {
    EndDialog(0);
    return 0;
  }
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kSaveFormatLeft);
  m_title->SetMargins(0, 10, 0, 0);
  m_title->SetImage(m_images[1], nullptr, 0);
  m_title->SetText(AddMediaText(161).c_str());
  m_edit = new SimpleEdit(m_images[0], m_images[2], m_images[3], 0, 0);
  const UiBitmap* frame = m_images[2];
  const bool sized = SaveHasPixels(frame) && frame->width > 1;
  if (!m_edit->Create(m_window, m_resources, 3, 70,
                      sized ? frame->width : (m_client.right - m_client.left) - 6,
                      sized ? frame->height : 33)) {
    EndDialog(0);
    return 0;
  }
  m_edit->SetText(m_name.c_str());
  m_edit->SetLimit(kRecNameLimit);
  m_edit->SetRefusedChars(kRecNameRefused);
  m_edit->SetFont(15, 0, kUiFontFace, 1, 0, kSaveFormatLeft);
  m_keyboard = new SimpleKeyBoard(m_images[0]);
  m_keyboard->SetTarget(m_edit->GetHandle());
  if (!m_keyboard->Create(m_window, m_resources, 0, 130, 240, 190)) {
    EndDialog(0);
    return 0;
  }
  m_edit->SetFocus();
  return 0;
}

int32_t RecordingNameDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT* result) {
  if (message == WM_INITDIALOG) {
    SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    *result = OnInitDialog();
    return 1;
  }
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}

void RecordingNameDlg::ToKeyboard(WPARAM key) {
  if (m_keyboard && m_keyboard->IsValid())
    SendMessageW(m_keyboard->GetHandle(), WM_KEYDOWN, key, 0);
}

LRESULT RecordingNameDlg::OnOk() {
  WCHAR text[261] = {};
  if (m_edit) m_edit->GetText(text, 260);
  const WCHAR* start = text;
  while (*start == u' ') ++start;
  auto tell = [&](int32_t message) {
    AddMediaMessage(m_window, 148, message, 0);
    if (m_edit) m_edit->SetFocus();
  };
  if (!*start) {
    tell(249);
    return 0;
  }
  m_name = start;
  // The edit line refuses the separators as they are typed; a pasted or
  // set text passes no filter, so the rule is checked again here before
  // the name can become a path.
  if (!IsValidRecordingName(m_name)) {
    tell(249);
    return 0;
  }
  if (SysFileExists(RecordingPath(m_name).c_str())) {
    tell(530);
    return 0;
  }
  EndDialog(1);
  return 0;
}

LRESULT RecordingNameDlg::OnCancel() {
  EndDialog(0);
  return 0;
}

LRESULT RecordingNameDlg::OnLanguageChanged(LPARAM resources) {
  m_resources = reinterpret_cast<HINSTANCE>(resources);
  AddMedia().resources = m_resources;
  if (m_title) m_title->SetText(AddMediaText(161).c_str());
  if (m_keyboard) m_keyboard->SetResourceModule(m_resources);
  return 0;
}

// ---- SaveRecordingWnd -------------------------------------------------------------------

SaveRecordingWnd::~SaveRecordingWnd() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  DeleteControls();
  for (int32_t i = 0; i < 10; ++i)
    if (m_images[i]) UiReleaseResBitmap(kSaveImageIds[i], 16);
}

void SaveRecordingWnd::DeleteControls() {
  for (SimpleBmpButton** b : {&m_nameButton, &m_save, &m_discard}) {
    delete *b;
    *b = nullptr;
  }
  for (SimpleLabel** l : {&m_title, &m_hint}) {
    delete *l;
    *l = nullptr;
  }
}

bool SaveRecordingWnd::Build() {
  for (int32_t i = 0; i < 10; ++i)
    if (!m_images[i] && UiLoadResBitmap(kSaveImageIds[i], &m_images[i], 16) != 1) return false;
  HINSTANCE res = AddMedia().resources;
  UiBitmap* bg = m_images[0];
  m_title = new SimpleLabel(bg, 0);
  if (!m_title->Create(m_window, res, 0, 23, 240, 22)) return false;
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kSaveFormatLeft);
  m_title->SetMargins(0, 10, 0, 0);
  m_title->SetImage(m_images[1], nullptr, 0);
  m_title->SetText(AddMediaText(155).c_str());
  m_hint = new SimpleLabel(bg, 0);
  if (!m_hint->Create(m_window, res, 0, 48, 240, 20)) return false;
  m_hint->SetFont(13, 0, kUiFontFace, 1, 0, kSaveFormatLeft);
  m_hint->SetMargins(0, 8, 0, 0);
  m_hint->SetText(AddMediaText(250).c_str());
  m_nameButton = new SimpleBmpButton(m_images[2], m_images[3], m_images[4], m_images[5], nullptr,
                                     nullptr, bg, 12);
  if (!m_nameButton->Create(m_window, res, 7, 66, 225, 33)) return false;
  m_nameButton->SetFont(13, 0, kUiFontFace, 1, 0, kSaveFormatLeft);
  m_nameButton->SetMargins(0, 5, 0, 0);
  m_nameButton->SetText(RecordingButtonText(m_name).c_str());
  auto text = [&](SimpleBmpButton*& out, int32_t y, int32_t id) {
    out = new SimpleBmpButton(m_images[6], m_images[7], m_images[8], m_images[9], nullptr, nullptr,
                              bg, 12);
    if (!out->Create(m_window, res, 27, y, 186, 33)) return false;
    out->SetFont(15, 0, kUiFontFace, 1, 0, kSaveFormatCentre);
    out->SetText(AddMediaText(id).c_str());
    return true;
  };
  return text(m_save, 142, 313) && text(m_discard, 187, 163);
}

LRESULT SaveRecordingWnd::OnInitDialog() {
  UiReleaseCapture();  // the pen, from the opener's button
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  // A failed set-up leaves the window without its controls; only the back
  // key and Cancel work then.
  if (!Build()) return 0;
  SetText(u"SaveRecording");
  SetForegroundWindow(m_window);
  m_save->SetFocus();
  return 0;
}

int32_t SaveRecordingWnd::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT* result) {
  if (message == WM_INITDIALOG) {
    SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    *result = OnInitDialog();
    return 1;
  }
  if (message == kUiMsgButtonClicked) {
    Clicked(lParam);
    *result = 0;
    return 1;
  }
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}

void SaveRecordingWnd::Clicked(LPARAM control) {
  auto* sender = reinterpret_cast<SimpleBmpButton*>(control);
  if (!sender) return;
  if (sender == m_nameButton)
    EditName();
  else if (sender == m_save)
    SaveNow();
  else if (sender == m_discard)
    EndDialog(1002);
}

void SaveRecordingWnd::EditName() {
  RecordingNameDlg dialog(m_name, AddMedia().resources);
  const INT_PTR result = dialog.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
  if (result == 1 && !dialog.Name().empty()) m_name = dialog.Name();
  if (m_nameButton) m_nameButton->SetText(RecordingButtonText(m_name).c_str());
  if (m_save) m_save->SetFocus();
}

void SaveRecordingWnd::SaveNow() {
  if (m_saved) return;
  const RecSaveResult saved = SaveTakeAs(m_name, &m_itemId);
  if (saved == kRecNameTaken) {
    AddMediaMessage(m_window, 148, 234, 0);
    return;
  }
  if (saved == kRecBadName) {
    AddMediaMessage(m_window, 148, 249, 0);
    return;
  }
  if (!RecSaveDone(saved)) {
    // The take is still temp.aac (or could not be put back, which the
    // same message reports): nothing was attached.
    RecorderSaveFailed(m_window);
    return;
  }
  if (saved == kRecSavedUnmarked) RecorderSaveFailed(m_window);
  m_saved = true;
  AddMediaRequest(m_window, kNavStorePosition, m_itemId);
  AddMediaRequest(m_window, kNavAttachAndFinish, m_itemId);
  EndDialog(1001);
}

LRESULT SaveRecordingWnd::OnLanguageChanged(LPARAM resources) {
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (m_title) m_title->SetText(AddMediaText(155).c_str());
  if (m_hint) m_hint->SetText(AddMediaText(250).c_str());
  if (m_save) m_save->SetText(AddMediaText(313).c_str());
  if (m_discard) m_discard->SetText(AddMediaText(163).c_str());
  return 0;
}
