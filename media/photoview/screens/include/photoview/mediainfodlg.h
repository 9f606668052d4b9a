// The media information screen: the shown photo's or video's name (on a
// button that renames the file), where it was taken, and a panel of its
// date, size, type and depth or duration, over the picture the photo view
// showed; the map button hands the item to the navigation program.
#pragma once

#include <memory>

#include "media/uidialogs.h"
#include "photoview/propertypanel.h"
#include "photoview/pvdelete.h"
#include "photoview/pvlibrary.h"
#include "photoview/pvquerylist.h"
#include "photoview/transbutton.h"

// The record the photo view hands over: eleven int32.
struct PvMediaInfo {
  int32_t format, width, height, formatValue, bitsPerPixel, fileSize, spare1, spare2, duration,
      videoValue, shownValue;
};
static_assert(sizeof(PvMediaInfo) == 44);

constexpr uint32_t kPropLatitude = 0xFF04;   // 1/3600 degree
constexpr uint32_t kPropLongitude = 0xFF03;  // 1/3600 degree
constexpr int32_t kNoLatitude = 327600, kNoLongitude = 651600;
constexpr int32_t kNavRequestShowOnMap = 209;

// "0KB", "%dKB" of the kilobytes, "%d.%dM" above 1048575 bytes.
void PvSizeText(int32_t bytes, WCHAR* out, int32_t size);
// "%02d:%02d" below an hour, "%02d:%02d:%02d" from an hour on.
void PvDurationText(int32_t ms, WCHAR* out, int32_t size);
// "DDD°MM'SS"" of |v| (1/3600 degree); false outside the range (the text
// is then empty).
bool PvCoordinateText(int32_t v, int32_t limit, WCHAR* out, int32_t size);

// Gives the item's file the new name (folder and extension of the old
// file name kept) and its record the new path; the file goes back when the
// record cannot follow. 0, or the text to show: 328 file gone, 509 card
// read-only, 329 cannot rename.
UINT PvRenameMedia(PvMediaQueryList* list, int32_t index, const WCHAR* name);

class CoordLabel : public TransButton {
 public:
  using TransButton::TransButton;
  // Both in 1/3600 degree; hemisphere texts 331/332 and 334/333.
  void SetPosition(HINSTANCE resources, int32_t latitude, int32_t longitude);
  int32_t Paint() override;
  const WCHAR* LatitudeText() const { return m_latitude; }
  const WCHAR* LongitudeText() const { return m_longitude; }
  const WCHAR* LatitudeSide() const { return m_latitudeSide; }
  const WCHAR* LongitudeSide() const { return m_longitudeSide; }

 private:
  WCHAR m_latitudeSide[20] = {}, m_latitude[50] = {};
  WCHAR m_longitudeSide[20] = {}, m_longitude[50] = {};
};

class MediaInfoDlg : public SimpleDialog {
 public:
  MediaInfoDlg(PvMediaQueryList* list, int32_t index, HINSTANCE resources, UiBitmap* preview,
               const PvMediaInfo& info, int32_t isImage);
  ~MediaInfoDlg() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  // The buffer covers the whole client: nothing to erase under it.
  LRESULT OnEraseBackground() override { return 1; }
  void OnUpKeyDown() override { MoveFocus(-1); }
  void OnLeftKeyDown() override { MoveFocus(-1); }
  void OnDownKeyDown() override { MoveFocus(1); }
  void OnRightKeyDown() override { MoveFocus(1); }
  void OnEnterKeyDown() override;
  void OnBackKeyDown() override { EndDialog(1); }
  LRESULT OnOk() override {
    OnEnterKeyDown();
    return 0;
  }
  LRESULT OnCancel() override {
    EndDialog(1);
    return 0;
  }
  void OnCardRemoved(int32_t) override { CloseFromHere(); }

  void Rename();
  CoordLabel* Coordinates() const { return m_coord.get(); }
  PropertyPanel* Panel() const { return m_panel.get(); }
  TransButton* MapButton() const { return m_map.get(); }
  TransLabel* PositionCaption() const { return m_positionCaption.get(); }
  TransLabel* DetailsCaption() const { return m_detailsCaption.get(); }
  // The line height of the captions' font, in pixels.
  int32_t CaptionLineHeight() const;
  TransButton* NameButton() const { return m_name.get(); }
  TransButton* BackButton() const { return m_back.get(); }
  TransButton* Focused() const;

 protected:
  // The rename dialog's run: 1 with the new name.
  virtual INT_PTR RunRename(WCHAR* name, const WCHAR* path);
  virtual void Tell(UINT text);

 private:
  void CreateControls();
  void FillTexts();
  void Compose();
  void MoveFocus(int32_t step);
  void Clicked(TransButton* button);
  UiBitmap* Bitmap(int32_t id) const;
  LRESULT OnCopyData(WPARAM sender, LPARAM data);

  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_old = nullptr;
  uint16_t* m_pixels = nullptr;
  RECT m_client{};
  PvMediaQueryList* m_list;
  int32_t m_index;
  HINSTANCE m_resources;
  UiBitmap* m_preview;
  UiBitmap* m_bitmaps[25] = {};
  std::unique_ptr<TransLabel> m_title, m_positionCaption, m_detailsCaption;
  std::unique_ptr<TransButton> m_name, m_map, m_back;
  std::unique_ptr<CoordLabel> m_coord;
  std::unique_ptr<PropertyPanel> m_panel;
  PvMediaInfo m_info;
  int32_t m_isImage;
  int32_t m_ownPosition = 0;  // the photo's own position is valid
  TransButton* m_ring[3] = {};
  int32_t m_focus = 2;
  std::u16string m_rowNames[6], m_rowValues[6];
};
