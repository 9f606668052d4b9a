// The save window of the add-media build ("SaveRecording"): the proposed
// name on a button that opens the name dialog, Save (the take becomes
// the recording, joins the media library, the navigation program is asked
// for its position (1325) and given the file (205): 1001) and Discard
// (1002). A failed save keeps the window and the take and says so.
//
// The name dialog (RecordingNameDlg, shared by both builds): an edit line
// of at most 64 characters with the on-screen keyboard; OK ends with 1
// only for a valid name that is not taken (leading blanks dropped), Cancel
// with 0, a card removal with 2. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "media/uicontrols.h"
#include "media/uidialogs.h"
#include "photoview/keyboard.h"
#include "photoview/simpleedit.h"
#include "rectake.h"

// The characters the edit line refuses.
constexpr const WCHAR* kRecNameRefused = u"/\\:*?<>\"|";

// The name button's text: at most 26 characters, a longer name as its
// first 23 and "...".
std::u16string RecordingButtonText(const std::u16string& name);
// The shared message of a failed save: caption 148, texts 155 and 148.
void RecorderSaveFailed(HWND owner);

class RecordingNameDlg : public SimpleDialog {
 public:
  RecordingNameDlg(const std::u16string& name, HINSTANCE resources);
  ~RecordingNameDlg() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnOk() override;
  LRESULT OnCancel() override;
  void OnBackKeyDown() override { EndDialog(0); }
  void OnUpKeyDown() override { ToKeyboard(38); }
  void OnDownKeyDown() override { ToKeyboard(40); }
  void OnLeftKeyDown() override { ToKeyboard(37); }
  void OnRightKeyDown() override { ToKeyboard(39); }
  void OnEnterKeyDown() override { ToKeyboard(13); }
  void OnCardRemoved(int32_t) override { EndDialog(2); }
  LRESULT OnLanguageChanged(LPARAM resources) override;

  const std::u16string& Name() const { return m_name; }
  SimpleEdit* Edit() const { return m_edit; }

 private:
  void ToKeyboard(WPARAM key);

  std::u16string m_name;
  HINSTANCE m_resources;
  RECT m_client{};
  UiBitmap* m_images[4] = {};
  SimpleLabel* m_title = nullptr;
  SimpleEdit* m_edit = nullptr;
  SimpleKeyBoard* m_keyboard = nullptr;
};

class SaveRecordingWnd : public SimpleDialog {
 public:
  explicit SaveRecordingWnd(const std::u16string& name) : m_name(name) {}
  ~SaveRecordingWnd() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnCancel() override {
    EndDialog(1002);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(1002); }
  LRESULT OnLanguageChanged(LPARAM resources) override;

  const std::u16string& Name() const { return m_name; }
  bool Saved() const { return m_saved; }
  int32_t ItemId() const { return m_itemId; }

 private:
  void Clicked(LPARAM control);
  void EditName();
  void SaveNow();
  bool Build();
  void DeleteControls();

  std::u16string m_name;
  bool m_saved = false;
  int32_t m_itemId = -1;
  RECT m_client{};
  UiBitmap* m_images[10] = {};
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_hint = nullptr;
  SimpleBmpButton* m_nameButton = nullptr;
  SimpleBmpButton* m_save = nullptr;
  SimpleBmpButton* m_discard = nullptr;
};
