// The rename dialog: a new name for a media file typed into an edit line
// (on the on-screen keyboard), checked before the dialog closes: not
// empty, no folder separators, ".." or reserved characters, whatever put
// the text there, and no existing file of the new path. Renaming the file
// and its record is the caller's work.
#pragma once

#include <memory>

#include "media/uidialogs.h"
#include "photoview/keyboard.h"
#include "photoview/simpleedit.h"

constexpr UINT kNameTextTitle = 335;
constexpr UINT kNameTextEmpty = 330;
constexpr UINT kNameTextExists = 530;
constexpr int32_t kNameLimit = 64;
// The characters the edit line does not take.
constexpr WCHAR kNameRefused[] = u"/\\:*?<>\"|";

// 0 with the name (leading blanks skipped) and the new path: the old
// path's folder, the name and the extension of the old file name (none
// when the file name has no dot). Else the text to show: 330 for an
// empty or invalid name, 530 when a file of the new path exists.
UINT PvCheckNewName(const WCHAR* text, const WCHAR* oldPath, WCHAR* name, WCHAR* newPath,
                    int32_t size);

// The other view libraries run the same dialog as MediaNameDialog
// (initial name, path, resource module).
class FileNameDlg : public SimpleDialog {
 public:
  FileNameDlg(const WCHAR* name, const WCHAR* oldPath, HINSTANCE resources);
  ~FileNameDlg() override;

  LRESULT OnInitDialog() override;
  LRESULT OnOk() override;
  LRESULT OnCancel() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  // The arrows and Enter move and type on the keyboard.
  void OnUpKeyDown() override { ToKeyboard(38); }
  void OnDownKeyDown() override { ToKeyboard(40); }
  void OnLeftKeyDown() override { ToKeyboard(37); }
  void OnRightKeyDown() override { ToKeyboard(39); }
  void OnEnterKeyDown() override { ToKeyboard(13); }

  // The new name after a result of 1.
  const WCHAR* Name() const { return m_name; }
  SimpleEdit* EditLine() const { return m_edit.get(); }
  SimpleKeyBoard* Keyboard() const { return m_keyboard.get(); }

 protected:
  // The kit's message box (title 148); tests answer here.
  virtual void Tell(UINT text);

 private:
  void ToKeyboard(WPARAM key);
  WCHAR m_name[260] = {};
  WCHAR m_oldPath[260] = {};
  UiBitmap* m_images[6] = {};
  UiBitmap* m_masks[6] = {};
  std::unique_ptr<SimpleLabel> m_title;
  std::unique_ptr<SimpleEdit> m_edit;
  RECT m_client{};
  HINSTANCE m_resources;
  std::unique_ptr<SimpleKeyBoard> m_keyboard;
};

using MediaNameDialog = FileNameDlg;
