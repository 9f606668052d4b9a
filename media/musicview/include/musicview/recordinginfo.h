// The information window of one voice recording: its title on a button
// that renames the recording, the place where it was made and a table of
// duration, track, genre, size, format and channels, then a back button.
// Every control but the table is windowless, drawn into the page's one
// buffer; the table is the view libraries' property panel, a child window
// that holds the key focus, scrolls its rows and passes the other keys
// on. The place is the record's own until the navigation program answers
// with the item the recording belongs to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "musicview/mvbufferpage.h"
#include "photoview/propertypanel.h"
#include "photoview/pvquerylist.h"

// "%03d°%02d'%02d\"" of |v| within +-limit, else empty.
std::u16string MvDegreesValue(int32_t v, int32_t limit);

// The place on a button: latitude above, longitude below, each its
// hemisphere word left and its value right.
class PositionBox : public TransButton {
 public:
  PositionBox(HINSTANCE resources, UiBitmap* const* images, HWND owner, int32_t x, int32_t y,
              int32_t width, int32_t height, uint16_t* pixels, HDC dc, int32_t bufferWidth,
              int32_t bufferHeight);
  // 1/3600 degree; out of range is "no value" under the word for west or
  // south.
  void SetPosition(int32_t latitude, int32_t longitude);
  void DrawContent() override;
  void SetResources(HINSTANCE resources) { m_resources = resources; }

  std::u16string m_latWord, m_latValue, m_lonWord, m_lonValue;

 private:
  HINSTANCE m_resources;
};

class RecordingInfoView : public MvBufferPage {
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
    PressFocused();
    return 1;
  }
  void OnBackKeyDown() override { EndDialog(1); }
  void OnEnterKeyDown() override { PressFocused(); }
  void OnLeftKeyDown() override { MoveFocus(-1); }
  void OnUpKeyDown() override { MoveFocus(-1); }
  void OnRightKeyDown() override { MoveFocus(1); }
  void OnDownKeyDown() override { MoveFocus(1); }
  void OnCardRemoved(int32_t) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  LRESULT OnPen(UINT message, int32_t x, int32_t y) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnItemAnswer(LPARAM record);
  LRESULT OnClicked(LPARAM button);

  // The name dialog, then the file and its record renamed; a failure is
  // told in an error box.
  void RenameRecording();
  // The rename after the dialog: 0 when done, else the text reported.
  uint32_t ApplyRename(const std::u16string& name);
  // Latitude and longitude in 1/3600 degree.
  void SetPosition(int32_t latitude, int32_t longitude);

  std::u16string TitleText() const;
  std::u16string LatitudeHemisphere() const { return m_box ? m_box->m_latWord : u""; }
  std::u16string LatitudeValue() const { return m_box ? m_box->m_latValue : u""; }
  std::u16string LongitudeHemisphere() const { return m_box ? m_box->m_lonWord : u""; }
  std::u16string LongitudeValue() const { return m_box ? m_box->m_lonValue : u""; }
  // "name: value" of each row of the table, read from the panel.
  std::vector<std::u16string> Rows() const;
  PropertyPanel* Panel() const { return m_panel.get(); }
  // 0 the title button, 1 the back button.
  int32_t FocusIndex() const { return m_focus; }

  static const UiMessageMap s_messageMap;

 private:
  bool Build();
  void Drop();
  void Fill();
  // The keys go to the table again after a window over this one.
  void FocusPanel();
  void MoveFocus(int32_t step);
  void PressFocused();

  PvMediaQueryList* m_list;
  int32_t m_id;
  uint32_t m_duration = 0, m_size = 0;
  int32_t m_latitude = 651600, m_longitude = 651600;
  TransButton* m_name = nullptr;
  PositionBox* m_box = nullptr;
  std::unique_ptr<PropertyPanel> m_panel;
  TransButton* m_back = nullptr;
  int32_t m_focus = 1;
};
