// The recorder view library's save window ("LmxSaveRecordingWnd000000"):
// the proposed name on a button that opens the name dialog and three
// actions, each saving the take first while it is not saved: Play (asks
// the navigation program for its position (1325), then plays the new
// recording in the music view library through "Tuneshelf.dll"'s
// fnRecording and ends with 1003, or 4096 when that answered 4096), Show
// item (201) and Show place (1325, 202), after which the window stays.
// The back key ends it with 1003 once saved, else 0; a card removal with
// 2. A failed save keeps the take and says so. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "media/uicontrols.h"
#include "media/uidialogs.h"

class VoxdeckNavLink;
// The link of the running call (null without one).
VoxdeckNavLink*& VoxdeckLink();

class VoxdeckSaveWnd : public SimpleDialog {
 public:
  explicit VoxdeckSaveWnd(const std::u16string& name) : m_name(name) {}
  ~VoxdeckSaveWnd() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnBackKeyDown() override { EndDialog(m_saved ? 1003 : 0); }
  LRESULT OnCancel() override {
    OnBackKeyDown();
    return 0;
  }
  void OnCardRemoved(int32_t) override;
  LRESULT OnLanguageChanged(LPARAM resources) override;

  const std::u16string& Name() const { return m_name; }
  bool Saved() const { return m_saved; }
  int32_t ItemId() const { return m_itemId; }

 private:
  void Clicked(LPARAM control);
  void EditName();
  // True once the take is saved (now or before).
  bool SaveStep();
  void PlayRecording();
  bool Build();
  void DeleteControls();

  std::u16string m_name;
  bool m_saved = false;
  int32_t m_itemId = -1;
  bool m_outside = true;  // cleared while fnRecording runs
  RECT m_client{};
  UiBitmap* m_images[10] = {};
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_hint = nullptr;
  SimpleBmpButton* m_nameButton = nullptr;
  SimpleBmpButton* m_actions[3] = {};
};
