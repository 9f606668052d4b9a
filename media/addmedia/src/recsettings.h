// The recorder's settings dialog: the record limit mode in a choice box
// (one minute, or the free space), accepted with the back key (1); 2 when
// its pictures or controls cannot be made.
#pragma once

#include <cstdint>

#include "media/uicontrols.h"
#include "media/uidialogs.h"
#include "photoview/combobox.h"

class RecordSettingDlg : public SimpleDialog {
 public:
  explicit RecordSettingDlg(int32_t mode) : m_choice(mode) {}
  ~RecordSettingDlg() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  void OnBackKeyDown() override;
  LRESULT OnCancel() override {
    OnBackKeyDown();
    return 0;
  }

  int32_t Choice() const { return m_choice; }
  SimpleCombobox* Box() const { return m_box; }

 private:
  void DeleteControls();

  int32_t m_choice;
  RECT m_client{};
  static constexpr int32_t kImages = 12;
  UiBitmap* m_images[kImages] = {};
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_hint = nullptr;
  SimpleCombobox* m_box = nullptr;
};
