// The page with the details of the song being played: cover, name,
// artist, album and year, and a table of duration, track, genre, size,
// format and channels. Library values are read by record id through the
// play view's list; the duration and size come from the player's media
// information record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/uichecklist.h"
#include "musicview/mvpage.h"
#include "musicview/mvservices.h"
#include "photoview/propertypanel.h"

// The player's 40-byte record: duration at byte 24, size at byte 28.
struct MvMediaInfo {
  uint32_t durationMs = 0;
  uint32_t sizeBytes = 0;
};
MvMediaInfo MvMediaInfoOf(const void* record);

// The texts of the page.
struct SongInfoTexts {
  std::u16string name, artist, album, year;
  std::vector<std::pair<std::u16string, std::u16string>> rows;  // six
};
SongInfoTexts MvSongInfoTexts(CMediaQueryList* list, int32_t id, HINSTANCE resources,
                              const MvMediaInfo& info);

class SongInfoView : public MvPage {
 public:
  SongInfoView(CMediaQueryList* list, int32_t id, HINSTANCE resources, const UiBitmap* cover,
               const void* mediaInfo);
  ~SongInfoView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnOk() override { return End(1); }
  LRESULT OnCancel() override { return End(2); }
  void OnBackKeyDown() override { End(1); }
  void OnCardRemoved(int32_t) override { End(2); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton() { return End(1); }
  const SongInfoTexts& Texts() const { return m_texts; }
  bool ShowsCover() const { return m_fitted != nullptr; }
  // The table of the six pairs (a child window); null until made.
  PropertyPanel* Panel() const { return m_panel; }

  static const UiMessageMap s_messageMap;

 private:
  LRESULT End(INT_PTR result) {
    EndDialog(result);
    return 0;
  }
  void Build();
  void Drop();
  CMediaQueryList* m_list;
  int32_t m_id;
  const UiBitmap* m_cover;
  MvMediaInfo m_info;
  SongInfoTexts m_texts;
  UiBitmap* m_fitted = nullptr;
  SimpleLabel* m_coverLabel = nullptr;
  PropertyPanel* m_panel = nullptr;  // one of the controls
};
