// The information window of one voice recording: its title (Enter or a
// tap on it renames the recording), the place where it was made and a
// table of duration, track, genre, size, format and channels. The place
// is the record's own until the navigation program answers with the
// item the recording belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "musicview/mvpage.h"
#include "photoview/pvquerylist.h"

// "%03d°%02d'%02d\"" of |v| within +-limit, else empty.
std::u16string MvDegreesValue(int32_t v, int32_t limit);

class RecordingInfoView : public MvPage {
 public:
  // `info`: the player's 40-byte record of the file (duration in ms at
  // byte 24, size in bytes at 28), or null.
  RecordingInfoView(PvMediaQueryList* list, int32_t id, HINSTANCE resources, const void* info);
  ~RecordingInfoView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(1);
    return 1;
  }
  LRESULT OnOk() override {
    RenameRecording();
    return 1;
  }
  void OnBackKeyDown() override { EndDialog(1); }
  void OnEnterKeyDown() override { RenameRecording(); }
  void OnCardRemoved(int32_t) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnItemAnswer(LPARAM record);

  // The name dialog, then the file and its record renamed; a failure is
  // told in an error box.
  void RenameRecording();
  // The rename after the dialog: 0 when done, else the text reported.
  uint32_t ApplyRename(const std::u16string& name);
  // Latitude and longitude in 1/3600 degree.
  void SetPosition(int32_t latitude, int32_t longitude);

  std::u16string TitleText() const;
  const std::u16string& LatitudeHemisphere() const { return m_latWord; }
  const std::u16string& LatitudeValue() const { return m_latValue; }
  const std::u16string& LongitudeHemisphere() const { return m_lonWord; }
  const std::u16string& LongitudeValue() const { return m_lonValue; }
  // "name: value" of each row of the table.
  std::vector<std::u16string> Rows() const;

  static const UiMessageMap s_messageMap;

 private:
  SimpleLabel* Line(int32_t x, int32_t y, int32_t w, int32_t points, int32_t bold, COLORREF colour);
  void Fill();
  void ShowPosition();

  PvMediaQueryList* m_list;
  int32_t m_id;
  uint32_t m_duration = 0, m_size = 0;
  int32_t m_latitude = 651600, m_longitude = 651600;
  std::u16string m_latWord, m_latValue, m_lonWord, m_lonValue;
  std::vector<std::pair<std::u16string, std::u16string>> m_rows;
  SimpleLabel* m_name = nullptr;
  SimpleLabel* m_latLine = nullptr;
  SimpleLabel* m_lonLine = nullptr;
  std::vector<SimpleLabel*> m_rowLines;
};
