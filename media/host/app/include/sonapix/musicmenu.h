// The music menu (music, audiobooks, recordings, music settings), the
// music settings dialog (shuffle, repeat, equaliser) and the equaliser's
// choice. The choices live in "\hdd\user\Setting.ini" and go to the bound
// player at once.
#pragma once

#include <cstdint>

#include "media/medialibclient.h"
#include "media/uidialogs.h"

constexpr const char16_t* kSettingsFile = u"\\hdd\\user\\Setting.ini";

// The current shuffle, repeat and equaliser values, loaded by the settings
// dialog each time it opens.
struct MusicSettings {
  int32_t shuffle = 0;
  int32_t repeat = 2;
  int32_t eqMode = 0;
};
MusicSettings& CurrentMusicSettings();
// Reads the three keys (defaults 0, 2, 0; a mode outside the list is reset
// to 0 in the file); 0 when the file cannot be opened.
int32_t LoadMusicSettings(MusicSettings* settings);
// One key of "MusicSetting" written; 0 when the file cannot be opened.
int32_t StoreMusicSetting(const WCHAR* key, int32_t value);
// "EnableAudioBook" of "FunctionSetting" (1, then written, when missing).
int32_t ReadEnableAudioBook();
// The equaliser's list: index to mode, and each mode's text (407 for a
// mode outside it).
int32_t EqualizerMode(int32_t index);
int32_t EqualizerText(int32_t mode);
int32_t RepeatText(int32_t repeat);

class MusicMenuDialog : public SimpleDialog, public IMediaLibListener {
 public:
  enum : int32_t { kMusic, kAudiobooks, kRecordings, kSettings, kCount };
  MusicMenuDialog();
  ~MusicMenuDialog() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM control);
  void RefreshButtons();

  void OnChange(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient* client, int32_t argument, const MediaLibEvent* event) override;

  SimpleBmpButton* Button(int32_t which) const { return m_buttons[which]; }
  static const UiMessageMap s_messageMap;

 private:
  void LoadTexts(HINSTANCE module);
  // 1 when the library left the whole suite (the menu has ended).
  int32_t RunLibrary(int32_t which);

  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_subtitle = nullptr;
  SimpleBmpButton* m_buttons[kCount] = {};
  UiBitmap* m_bitmaps[6] = {};
  uint32_t m_counts[kMediaCountWords] = {};
  int32_t m_listening = 0;
};

class MusicSettingsDialog : public SimpleDialog {
 public:
  enum : int32_t { kShuffle, kRepeat, kEqualizer, kCount };
  ~MusicSettingsDialog() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM control);

  SimpleBmpButton* Button(int32_t which) const { return m_buttons[which]; }
  static const UiMessageMap s_messageMap;

 private:
  void LoadTexts(HINSTANCE module);
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_labels[kCount] = {};
  SimpleBmpButton* m_buttons[kCount] = {};
  UiBitmap* m_bitmaps[6] = {};
};

class EqualizerDialog : public SimpleDialog {
 public:
  ~EqualizerDialog() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM control);
  // Sets the player's equaliser, stores the mode and ends the dialog.
  LRESULT Commit();

  SimpleBmpButton* Item(int32_t index) const { return m_items[index]; }
  static const UiMessageMap s_messageMap;

 private:
  SimpleLabel* m_title = nullptr;
  SimpleBmpButton* m_items[5] = {};
  UiBitmap* m_bitmaps[6] = {};
};
