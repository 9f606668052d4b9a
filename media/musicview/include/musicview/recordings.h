// The voice recordings' windows of the music library: the recording list
// (sorted by date, name or distance from the navigation program's
// position; one, the marked or all deleted), the recording play view with
// the place a recording was made, and the helpers they share: reading the
// navigation program's position answers, the position texts and renaming
// a recording's file with its record.
#pragma once

#include "musicview/playview.h"

#include <cstdint>
#include <memory>
#include <string>

#include "ce/winuser.h"
#include "musicview/mvlists.h"
#include "musicview/mvpage.h"
#include "photoview/combobox.h"

class CMediaLibClient;
class TuneshelfNavLink;

// 1/3600 degree; the values a recording without a stored place reads.
constexpr int32_t kMvNoLatitude = 327600;
constexpr int32_t kMvNoLongitude = 651600;
constexpr int32_t kMvSortName = 1;
constexpr int32_t kMvSortDate = 2;
constexpr int32_t kMvSortDistance = 5;
constexpr UINT kMvMsgApplyDistance = 1325;
constexpr UINT kMvMsgMoveFocus = 2025;
constexpr WCHAR kMvRecordingPlayTitle[] = u"LmxRecordingPlayView000000";

// The navigation program's answers: 200 the position (48 bytes), 203 the
// item of a recording (704 bytes); both begin with latitude and longitude
// in degrees. True with the place in 1/3600 degree only for a record of
// exactly that code and size whose two values are numbers on the globe.
bool MvReadPlace(const COPYDATASTRUCT* record, ULONG_PTR code, int32_t* latitude,
                 int32_t* longitude);
// "N 090°00'00\"" within +-324000 (S below 0), else empty.
std::u16string MvLatitudeText(int32_t latitude);
// "E 180°00'00\"" within +-648000 (W below 0), else empty.
std::u16string MvLongitudeText(int32_t longitude);

// A name the user typed can become a file name: not empty, within 255
// characters with the folder's path, no separator or reserved character,
// not "." or "..", no trailing dot or space.
bool MvValidFileName(const std::u16string& name, size_t folderChars);
// Renames a recording (record id) to `name` keeping its folder and
// extension: the file is moved and then the record's path and title; a
// record that cannot follow moves the file back. 0 when done, else the
// text to report: 328 the file is missing, 329 the name or the move
// failed, 509 the card is read-only.
uint32_t MvRenameRecording(PvMediaQueryList* list, int32_t id, const std::u16string& name);

// The recording list; ends with 0 on back.
class RecordingListView : public MvPage {
 public:
  RecordingListView(HINSTANCE resources, SysCompMgr* manager, CMediaLibClient* library,
                    int32_t initial);
  ~RecordingListView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(0);
    return 1;
  }
  void OnBackKeyDown() override { EndDialog(0); }
  void OnKey1Down() override { OptionsMenu(); }
  void OnCardRemoved(int32_t) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;

  LRESULT OnRowChosen();
  LRESULT OnSortChanged();
  LRESULT OnPosition(LPARAM record);
  LRESULT OnApplyDistance();
  LRESULT OnSortClosed();
  LRESULT OnSortOpening();
  LRESULT OnMoveFocus(LPARAM control);
  LRESULT OnTimer(WPARAM id);
  void OptionsMenu();
  void SetMarking(bool on);
  void DeleteCurrent();
  void DeleteMarked();
  void DeleteAll();

  SimpleCheckList* List() const { return m_list; }
  SimpleCombobox* SortBox() const { return m_sort; }
  PvMediaQueryList* Recordings() const { return m_records.get(); }
  bool Marking() const { return m_marking; }
  int32_t Latitude() const { return m_latitude; }
  int32_t Longitude() const { return m_longitude; }
  int32_t SortOrder() const { return m_sortOrder; }
  // The library's position provider while the window lives.
  static int32_t LocationCallback(int32_t* longitude, int32_t* latitude, RecordingListView* w);

  static const UiMessageMap s_messageMap;

 private:
  void Rerun(int32_t sort);
  int32_t SortValue();
  int32_t Ask(UINT question);
  // 1 when the file went (or was not there); reports its own failure.
  bool DeleteFile(int32_t row, const std::u16string& path);
  void Provide(bool on);

  SysCompMgr* m_manager;
  CMediaLibClient* m_library;
  int32_t m_initial;
  int32_t m_latitude = kMvNoLatitude, m_longitude = kMvNoLongitude;
  int32_t m_sortOrder = kMvSortDate;
  bool m_marking = false;
  bool m_providing = false;
  std::unique_ptr<CMediaQuerySource> m_query;
  std::unique_ptr<PvMediaQueryList> m_records;
  std::unique_ptr<MvListSource> m_source;
  SimpleCheckList* m_list = nullptr;
  SimpleCombobox* m_sort = nullptr;
  SimpleLabel* m_info = nullptr;
};

// The play view of a recording, the music play view's twin: the same
// transport, seek bar, times, volume and shuffle indicator over the
// binding's recording list, with the recording's title, date and place
// (latitude, longitude, altitude) where the music view shows artist and
// album, and the fallback picture where it shows a cover. Asks the
// navigation program for the recording's item (203) after each change
// and, from the options menu, to show it (202) or to take over (1225).
class RecordingPlayView : public MusicPlayView {
 public:
  RecordingPlayView(HINSTANCE resources, SysCompMgr* manager, int32_t startIndex, int32_t startPos);
  ~RecordingPlayView() override;

  // The down key opens no list here.
  void OnDownKeyDown() override {}
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnItemAnswer(LPARAM record);
  void OptionsMenu() override;
  // Hands the navigation link's current view back to the window under
  // this one.
  void OnListFinished() override;
  // Latitude and longitude in 1/3600 degree, altitude in metres.
  void ShowPlace(double latitude, double longitude, double altitude, bool withAltitude);
  // The information window of the current recording.
  void Information();

  std::u16string TitleText() const;
  std::u16string DateText() const;
  std::u16string LatitudeText() const;
  std::u16string LongitudeText() const;
  std::u16string AltitudeText() const;
  int32_t CurrentId() const { return m_id; }

  static const UiMessageMap s_messageMap;

 protected:
  CMediaQueryList* PlayList() override;
  void StartList(int32_t index) override;
  const WCHAR* ViewTitle() const override;
  bool ReadsCovers() const override { return false; }
  bool MakeControls() override;
  void DrawExtras() override;
  void UpdateSong() override;
  void UpdateCounter() override;
  int32_t BarBandTop() const override { return 232 - 15; }

 private:
  int32_t m_id = -1;
  TransLabel* m_longitude = nullptr;
  TransLabel* m_altitude = nullptr;
};

// The counter's text: index and count around the separator, broken over
// lines as the numbers grow.
std::u16string MvRecordingCounterText(int32_t index, int32_t count,
                                      const std::u16string& separator);

// The call's navigation link; null without one.
TuneshelfNavLink* MvNavLink();
