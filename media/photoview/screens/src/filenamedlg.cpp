/*
 * Checks a typed file name against the rules for a rename and runs the modal screen that asks for
 * it. PvCheckNewName does the judging and builds the full target path without touching a file;
 * OnOk calls it and keeps the dialog open while it refuses. WM_INITDIALOG loads the pictures first
 * and then builds title, edit field and keyboard, in that order, because each later part uses an
 * earlier one. The dialog ends with 1 once m_name holds an accepted name, and with 2 on cancel or
 * when a part cannot be built.
 */
#include "photoview/filenamedlg.h"

#include "media/sys.h"
#include "media/sysfile.h"
#include "photoview/pvlibrary.h"

namespace {

// Images and masks are paired by index, and an id of 0 marks a slot without a picture that loading
// skips.
constexpr int32_t kImageIds[6] = {1342, 1245, 1237, 0, 1031, 1032};
constexpr int32_t kMaskIds[6] = {0, 0, 1238, 0, 1034, 1033};

std::u16string Text(HINSTANCE module, UINT id) {
  WCHAR buffer[261] = {};
  LoadStringW(module, id, buffer, 261);
  return buffer;
}

}  // namespace

// Returns 0 or the string id of the refusal. With oldPath "\Photos\a.jpg" and text "b", folder is
// 8 and extension 4, so newPath becomes "\Photos\b.jpg" and name stays "b". The size covers
// newPath only; name must hold kNameLimit characters and a terminator.
UINT PvCheckNewName(const WCHAR* text, const WCHAR* oldPath, WCHAR* name, WCHAR* newPath,
                    int32_t size) {
  if (!text || !oldPath || !name || !newPath || size <= 0) return kNameTextEmpty;
  while (*text == u' ') ++text;
  if (!*text) return kNameTextEmpty;
  // Checked here as well: a pasted or programmatic text passes no key
  // filter, and a separator or ".." would move the file out of its folder.
  for (const WCHAR* c = text; *c; ++c) {
    if (*c < 0x20) return kNameTextEmpty;
    for (const WCHAR* r = kNameRefused; *r; ++r)
      if (*c == *r) return kNameTextEmpty;
    if (c[0] == u'.' && c[1] == u'.') return kNameTextEmpty;
  }
  const size_t length = SysWcsLen(text);
  if (length >= size_t(kNameLimit) + 1) return kNameTextEmpty;
  const WCHAR* slash = SysWcsRChr(oldPath, u'\\');
  const size_t folder = slash ? size_t(slash - oldPath) + 1 : 0;
  // The extension comes from the file name, never from a dot in a folder.
  const WCHAR* dot = SysWcsRChr(oldPath + folder, u'.');
  const size_t extension = dot ? SysWcsLen(dot) : 0;
  // Tested before the first write, with one place for the terminator: 8 + 1 + 4 + 1 needs a size
  // of 14.
  if (folder + length + extension + 1 > size_t(size)) return kNameTextEmpty;
  SysWcsCopy(name, text);
  SysWcsNCopy(newPath, oldPath, folder);
  newPath[folder] = 0;
  SysWcsCat(newPath, text);
  if (dot) SysWcsCat(newPath, dot);
  // An unchanged name is refused here too, as the old file itself is found. Both outputs are
  // already filled by then.
  if (SysFileExists(newPath)) return kNameTextExists;
  return 0;
}

FileNameDlg::FileNameDlg(const WCHAR* name, const WCHAR* oldPath, HINSTANCE resources)
    : m_resources(resources) {
  if (name) SysWcsNCopy(m_name, name, 259);
  if (oldPath) SysWcsNCopy(m_oldPath, oldPath, 259);
}

// The controls were given the bitmaps, so they go before the bitmaps are released. The null tests
// matter after a failed load, when some slots were never filled.
FileNameDlg::~FileNameDlg() {
  m_keyboard.reset();
  m_title.reset();
  m_edit.reset();
  for (int32_t i = 0; i < 6; ++i) {
    if (m_images[i]) UiReleaseResBitmap(kImageIds[i], 16);
    if (m_masks[i]) UiReleaseResBitmap(kMaskIds[i], 16);
  }
  if (PvNavLink* link = PvState().link; link && m_window) link->RemoveWindow(m_window);
}

LRESULT FileNameDlg::OnInitDialog() {
  if (PvNavLink* link = PvState().link) link->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  for (int32_t i = 0; i < 6; ++i) {
    if ((kImageIds[i] && !UiLoadResBitmap(kImageIds[i], &m_images[i], 16)) ||
        (kMaskIds[i] && !UiLoadResBitmap(kMaskIds[i], &m_masks[i], 16))) {
      EndDialog(2);
      return 0;
    }
  }
  m_title = std::make_unique<SimpleLabel>(m_images[0], 0);
  if (!m_title->Create(m_window, m_resources, 0, 23, 240, 22)) {
    EndDialog(2);
    return 0;
  }
  m_title->SetImage(m_images[1], nullptr, 0);
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, 4);
  m_title->SetMargins(10, 0, 0, 0);
  m_title->SetText(Text(m_resources, kNameTextTitle).c_str());

  m_edit = std::make_unique<SimpleEdit>(m_images[0], m_images[2], m_masks[2], 0, 0);
  const UiBitmap* art = m_images[2];
  // Without a usable picture the field falls back to the client width less 3 pixels on each side.
  const bool sized = art && art->pixels;
  if (!m_edit->Create(m_window, m_resources, 3, 70, sized ? art->width : m_client.right - 6,
                      sized ? art->height : 33)) {
    EndDialog(2);
    return 0;
  }
  SetWindowTextW(m_edit->GetHandle(), m_name);
  m_edit->SetLimit(kNameLimit);
  m_edit->SetFont(15, 0, kUiFontFace, 1, 0, 4);
  m_edit->SetRefusedChars(kNameRefused);
  m_edit->SetFocus();

  m_keyboard = std::make_unique<SimpleKeyBoard>(m_images[0]);
  // Needs the edit field's window, which therefore has to exist already.
  m_keyboard->SetTarget(m_edit->GetHandle());
  if (!m_keyboard->Create(m_window, m_resources, 0, 130, 240, 190)) {
    EndDialog(2);
    return 0;
  }
  return 0;
}

void FileNameDlg::ToKeyboard(WPARAM key) {
  if (m_keyboard && m_keyboard->IsValid())
    SendMessageW(m_keyboard->GetHandle(), WM_KEYDOWN, key, 0);
}

void FileNameDlg::Tell(UINT text) {
  UiShowMessageDialog(m_window, m_resources, Text(m_resources, 148).c_str(),
                      Text(m_resources, text).c_str(), 0, 0);
}

// A missing edit field leaves the text empty, which is refused like an empty entry.
LRESULT FileNameDlg::OnOk() {
  WCHAR text[260] = {};
  if (m_edit) m_edit->GetText(text, 260);
  WCHAR name[260] = {}, path[260] = {};
  const UINT refusal = PvCheckNewName(text, m_oldPath, name, path, 260);
  if (refusal) {
    Tell(refusal);
    if (m_edit) m_edit->SetFocus();
    return 0;
  }
  // Stored without leading spaces or extension, and only on acceptance.
  SysWcsCopy(m_name, name);
  EndDialog(1);
  return 0;
}

LRESULT FileNameDlg::OnCancel() {
  EndDialog(2);
  return 0;
}

// The name being typed is left alone.
LRESULT FileNameDlg::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_keyboard) m_keyboard->SetResourceModule(m_resources);
  if (m_title) m_title->SetText(Text(m_resources, kNameTextTitle).c_str());
  return 0;
}

int32_t FileNameDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* result) {
  if (message == WM_INITDIALOG) {
    SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    *result = OnInitDialog();
    return 1;
  }
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}
