/*
 * Shows the details of one recording on a page with a name button, a box for its place, a table of
 * properties and a back button. OnInitDialog loads the pictures, makes the drawing buffer, lets
 * Build create the controls and then has Fill read the values by id from a list the caller owns.
 * Duration and size come from a byte block copied in the constructor. The place is first taken
 * from the record and replaced when WM_COPYDATA brings a readable answer. A language change runs
 * Drop, Build and Fill again. Renaming starts from a posted message and goes through ApplyRename.
 */
#include "musicview/recordinginfo.h"

#include <cstring>

#include "media/sys.h"
#include "musicview/mvlists.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/recordings.h"
#include "musicview/songops.h"
#include "photoview/filenamedlg.h"

namespace {

using Info = RecordingInfoView;
// The void pointer is turned back into UiWindow before the downcast, so the compiler can apply an
// offset if the view has other bases.
LRESULT InfoInit(void* o, WPARAM, LPARAM) {
  return static_cast<Info*>(static_cast<UiWindow*>(o))->OnInitDialog();
}
LRESULT InfoAnswer(void* o, WPARAM, LPARAM l) {
  return static_cast<Info*>(static_cast<UiWindow*>(o))->OnItemAnswer(l);
}
LRESULT InfoClicked(void* o, WPARAM, LPARAM l) {
  return static_cast<Info*>(static_cast<UiWindow*>(o))->OnClicked(l);
}
LRESULT InfoRename(void* o, WPARAM, LPARAM) {
  static_cast<Info*>(static_cast<UiWindow*>(o))->RenameRecording();
  return 0;
}

const UiMessageMapRow kInfoRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InfoInit),
    UI_MAP_MESSAGE(WM_COPYDATA, InfoAnswer),
    UI_MAP_MESSAGE(kPvMsgButtonClicked, InfoClicked),
    UI_MAP_MESSAGE(kMvMsgOpenLater, InfoRename),
    UI_MAP_LAST,
};

// Every picture the window loads; all must be there.
constexpr int32_t kInfoPictures[] = {1342, 1245, 1364, 1368, 1031, 1032, 1033, 1034, 1035, 1036,
                                     1037, 1038, 1149, 1150, 1151, 1152, 1306, 1307, 1243, 1244,
                                     1241, 1242, 1175, 1176, 1177, 1178, 1179, 1180, 1235, 1236};

// The 1 marks the first argument as a record id; code that holds a row number passes 0 instead. A
// null list or a failed read gives the fallback, so the caller chooses what a missing value looks
// like.
int32_t InfoInt(PvMediaQueryList* list, int32_t id, uint32_t property, int32_t fallback) {
  int32_t v = 0, size = 4;
  return list && list->GetItemValue(id, 1, property, &v, &size) ? v : fallback;
}

std::u16string Printed(const char16_t* format, int32_t a) {
  WCHAR text[64] = {};
  SysSwprintf(text, 64, format, a);
  return text;
}

UiBitmap* Pic(int32_t id) {
  UiBitmap* p = nullptr;
  return UiLoadResBitmap(id, &p, 16) ? p : nullptr;
}

}  // namespace

// Splits seconds of arc into degrees, minutes and seconds and drops the sign, which the caller
// shows by a word. For 45296 it takes 45296 / 3600 = 12 degrees, 754 - 720 = 34 minutes and 45296
// % 60 = 56 seconds. A value beyond the limit gives an empty string.
std::u16string MvDegreesValue(int32_t v, int32_t limit) {
  if (v < -limit || v > limit) return {};
  const int32_t a = v < 0 ? -v : v;
  WCHAR text[32] = {};
  SysSwprintf(text, 32, u"%03d%c%02d'%02d\"", a / 3600, WCHAR(176), a / 60 - (a / 3600) * 60,
              a % 60);
  return text;
}

// ---- the place box ----------------------------------------------------------------

PositionBox::PositionBox(HINSTANCE resources, UiBitmap* const* i, HWND owner, int32_t x, int32_t y,
                         int32_t width, int32_t height, uint16_t* pixels, HDC dc,
                         int32_t bufferWidth, int32_t bufferHeight)
    : TransButton(i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7], owner, x, y, width, height,
                  pixels, dc, bufferWidth, bufferHeight),
      m_resources(resources) {}

// A value out of range gets the same word as a negative one, 332 or 333, but an empty number. The
// limits are 180 and 90 degrees times 3600.
void PositionBox::SetPosition(int32_t latitude, int32_t longitude) {
  const bool lonShown = longitude >= -648000 && longitude <= 648000;
  const bool latShown = latitude >= -324000 && latitude <= 324000;
  m_lonWord = MvText(m_resources, lonShown && longitude >= 0 ? 331 : 332);
  m_lonValue = MvDegreesValue(longitude, 648000);
  m_latWord = MvText(m_resources, latShown && latitude >= 0 ? 334 : 333);
  m_latValue = MvDegreesValue(latitude, 324000);
}

void PositionBox::DrawContent() {
  if (!m_dc) return;
  HGDIOBJ oldFont = m_font ? SelectObject(m_dc, m_font) : nullptr;
  const COLORREF oldColour = SetTextColor(m_dc, m_textColour);
  const int32_t middle = (m_top + m_bottom) / 2;
  RECT upper{m_left + 8, m_top + 2, m_right - 8, middle - 1};
  RECT lower{m_left + 8, middle + 1, m_right - 8, m_bottom - 2};
  // Word and value share one rectangle: 0x806 adds right alignment to 0x804, so the word stands at
  // the left edge and the value at the right.
  DrawTextW(m_dc, m_latWord.c_str(), -1, &upper, 0x804);
  DrawTextW(m_dc, m_latValue.c_str(), -1, &upper, 0x806);
  DrawTextW(m_dc, m_lonWord.c_str(), -1, &lower, 0x804);
  DrawTextW(m_dc, m_lonValue.c_str(), -1, &lower, 0x806);
  // The page's other controls draw with the same device context, so colour and font are put back.
  SetTextColor(m_dc, oldColour);
  if (oldFont) SelectObject(m_dc, oldFont);
}

// ---- the window ---------------------------------------------------------------------

const UiMessageMap RecordingInfoView::s_messageMap = {&MvBufferPage::s_messageMap, kInfoRows};
const UiMessageMap* RecordingInfoView::GetMessageMap() const { return &s_messageMap; }

RecordingInfoView::RecordingInfoView(PvMediaQueryList* list, int32_t id, HINSTANCE resources,
                                     const void* info)
    : MvBufferPage(resources), m_list(list), m_id(id) {
  // The block must hold at least 32 bytes. They are copied with memcpy because a plain byte
  // pointer promises no alignment; without a block both members keep their initial values.
  if (info) {
    const auto* bytes = static_cast<const uint8_t*>(info);
    std::memcpy(&m_duration, bytes + 24, 4);
    std::memcpy(&m_size, bytes + 28, 4);
  }
}

RecordingInfoView::~RecordingInfoView() {
  // The controls hold pointers to the pictures, so they go before the pictures are released.
  Drop();
  for (int32_t id : kInfoPictures) UiReleaseResBitmap(id, 16);
}

LRESULT RecordingInfoView::OnInitDialog() {
  PlacePage();
  for (int32_t id : kInfoPictures)
    if (!Pic(id)) return 0;
  // The buffer comes first because Build hands its pixels and device context to the controls as
  // they are constructed.
  if (!MakeBuffer() || !Build()) return 0;
  Fill();
  RedrawAll();
  return 1;
}

bool RecordingInfoView::Build() {
  UiBitmap* bar = Pic(1245);
  TransLabel* title = MakeLabel(0, 23, bar ? bar->width : m_width, bar ? bar->height : 22, 15,
                                0xFFFFFF, 1, bar, nullptr);
  title->SetText(Text(136).c_str());
  UiBitmap* frame = Pic(1031);
  m_name = new TransButton(Pic(1032), Pic(1033), Pic(1031), Pic(1034), Pic(1031), Pic(1034),
                           Pic(1032), Pic(1033), m_window, 5, 69, frame ? frame->width : 186,
                           frame ? frame->height : 33, m_pixels, m_dc, m_width, m_height);
  AddControl(m_name);
  HFONT big = UiCreateFont(m_dc, kUiFontFace, 1, 20, 0);
  // The page owns its fonts through m_fonts until Drop. A font that could not be made is not
  // stored, so no null handle is deleted there.
  if (big) m_fonts.push_back(big);
  m_name->SetFont(big, DT_VCENTER | DT_LEFT);
  m_name->SetTextColour(0);
  m_name->SetMargins(0, 5, 5, 0);
  TransLabel* where = MakeLabel(5, 99, 100, 20, 12, 0xFFFFFF, 1, nullptr, nullptr);
  where->SetText(Text(305).c_str());
  UiBitmap* boxImage = Pic(1035);
  UiBitmap* const images[8] = {Pic(1036), Pic(1037), Pic(1035), Pic(1038),
                               Pic(1035), Pic(1038), Pic(1036), Pic(1037)};
  // The place box is for display: MoveFocus and OnPen deal with the name and back buttons and pass
  // it by.
  m_box = new PositionBox(m_resources, images, m_window, 5, 119, boxImage ? boxImage->width : 152,
                          boxImage ? boxImage->height : 41, m_pixels, m_dc, m_width, m_height);
  AddControl(m_box);
  HFONT boxFont = UiCreateFont(m_dc, kUiFontFace, 1, 15, 0);
  if (boxFont) m_fonts.push_back(boxFont);
  m_box->SetFont(boxFont, DT_VCENTER | DT_LEFT);
  m_box->SetTextColour(0);
  TransLabel* details = MakeLabel(5, 158, 100, 20, 12, 0xFFFFFF, 1, nullptr, nullptr);
  details->SetText(Text(307).c_str());
  // The table is a child window over the page's background picture.
  UiBitmap* row = Pic(1243);
  m_panel = std::make_unique<PropertyPanel>(row, Pic(1244), Pic(1342), nullptr);
  m_panel->SetScrollBarImages(Pic(1364), Pic(1368));
  if (!m_panel->Create(m_window, m_resources, 5, 178, (row ? row->width : 225) + 10,
                       row ? row->height : 70)) {
    // The pointer is cleared so that later tests of m_panel skip a table that has no window.
    m_panel.reset();
    return false;
  }
  m_panel->SetFont(12, 0, kUiFontFace, 1, 0, DT_VCENTER);
  m_panel->SetTitleFont(13, 0, kUiFontFace, 1, 0, DT_VCENTER);
  m_panel->SetFocus();
  UiBitmap* backImage = Pic(1149);
  m_back =
      new TransButton(Pic(1150), Pic(1151), Pic(1149), Pic(1152), Pic(1149), Pic(1152), Pic(1150),
                      Pic(1151), m_window, 125, 285, backImage ? backImage->width : 96,
                      backImage ? backImage->height : 35, m_pixels, m_dc, m_width, m_height);
  m_back->SetIcon(Pic(1306), Pic(1307), 0);
  AddControl(m_back);
  // Focus 0 is the name button and 1 the back button. The states set below must agree with this
  // number, as MoveFocus counts on from it.
  m_focus = 1;
  m_name->SetState(0);
  m_back->SetState(1);
  return true;
}

// Frees what Build made, in order of use: the table and controls first, then the fonts they were
// given. The pointers are cleared because messages may arrive before the next Build, and so a
// second call finds nothing left to free.
void RecordingInfoView::Drop() {
  m_panel.reset();
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
  for (HFONT f : m_fonts) DeleteObject(f);
  m_fonts.clear();
  m_name = nullptr, m_box = nullptr, m_back = nullptr;
}

void RecordingInfoView::Fill() {
  m_name->SetText(MvValueText(m_list, m_id, 0xDC44).c_str());
  WCHAR path[261] = {};
  const std::u16string format =
      m_list && m_list->GetItemText(m_id, 1, path, 261) ? MvFormatOf(path) : std::u16string();
  // The panel copies the pairs; they are its own from here on.
  const std::pair<std::u16string, std::u16string> rows[] = {
      {Text(251), MvDurationText(m_duration)},
      {Text(256), Printed(u"%d", InfoInt(m_list, m_id, 0xDC8B, 0))},
      {Text(253), MvValueText(m_list, m_id, 0xDC8C)},
      {Text(252), MvSizeText(m_size)},
      {Text(254), format.empty() ? Text(292) : format},
      {Text(255), u"Stereo"},
  };
  // These arrays point into the strings of rows, which must therefore live until AddRows returns.
  // The count of 6 has to follow any change to that table.
  const WCHAR* names[6] = {};
  const WCHAR* values[6] = {};
  for (size_t i = 0; i < 6; ++i)
    names[i] = rows[i].first.c_str(), values[i] = rows[i].second.c_str();
  if (m_panel) m_panel->AddRows(names, values, 6);
  // The fallbacks are 91 and 181 degrees in seconds, one degree past the limits, so a record
  // without a place leaves the box's numbers empty. Latitude goes first here, though its property
  // number is the higher one.
  SetPosition(InfoInt(m_list, m_id, 0xFF04, 327600), InfoInt(m_list, m_id, 0xFF03, 651600));
  // The navigation program answers with the item the recording belongs to.
  MvNavRequest(m_window, kTsNavItemPosition, m_id, nullptr);
}

void RecordingInfoView::SetPosition(int32_t latitude, int32_t longitude) {
  m_latitude = latitude;
  m_longitude = longitude;
  if (m_box) m_box->SetPosition(latitude, longitude);
  RedrawAll();
}

// An answer with another code, a wrong size or an impossible place is ignored, and the place from
// the record stays.
LRESULT RecordingInfoView::OnItemAnswer(LPARAM record) {
  int32_t lat = 0, lon = 0;
  if (MvReadPlace(reinterpret_cast<const COPYDATASTRUCT*>(record), 203, &lat, &lon))
    SetPosition(lat, lon);
  return 0;
}

void RecordingInfoView::MoveFocus(int32_t step) {
  const int32_t next = m_focus + step;
  // Focus stops at the ends and does not wrap: from 1, a step of 1 would give 2 and is dropped.
  if (next < 0 || next > 1 || !m_name || !m_back) return;
  m_focus = next;
  m_name->SetState(m_focus == 0);
  m_back->SetState(m_focus == 1);
  RedrawAll();
}

// The rename is posted, not called, so the key handling returns before a dialog with its own
// message loop opens.
void RecordingInfoView::PressFocused() {
  if (m_focus == 0)
    PostMessageW(m_window, kMvMsgOpenLater, 0, 0);
  else
    EndDialog(1);
}

LRESULT RecordingInfoView::OnClicked(LPARAM button) {
  if (button == reinterpret_cast<LPARAM>(m_name))
    PostMessageW(m_window, kMvMsgOpenLater, 0, 0);
  else if (button == reinterpret_cast<LPARAM>(m_back))
    EndDialog(1);
  return 0;
}

LRESULT RecordingInfoView::OnPen(UINT message, int32_t x, int32_t y) {
  if (message == WM_LBUTTONDOWN) {
    for (int32_t i = 0; i < 2; ++i) {
      TransButton* b = i == 0 ? m_name : m_back;
      if (b && b->HandlePenDown(x, y)) {
        // Pen down moves the focus to the button that took it; the button's action is left to
        // OnClicked.
        m_focus = i;
        m_name->SetState(i == 0);
        m_back->SetState(i == 1);
        RedrawAll();
        return 0;
      }
    }
  } else if (message == WM_LBUTTONUP) {
    if (m_name && m_name->HandlePenUp(x, y)) return 0;
    if (m_back) m_back->HandlePenUp(x, y);
  }
  return 0;
}

void RecordingInfoView::OnCardRemoved(int32_t) {
  // This window and every one opened after it close.
  PostMessageW(m_window, kUiMsgCloseDialogs, 0, 0);
}

LRESULT RecordingInfoView::OnLanguageChanged(LPARAM module) {
  // The new module must be in place before Build and Fill, which read their texts from it. The
  // rebuild also puts the focus back on the back button and asks for the place again.
  m_resources = reinterpret_cast<HINSTANCE>(module);
  Drop();
  if (!m_pixels || !Build()) return 0;
  m_box->SetResources(m_resources);
  Fill();
  RedrawAll();
  return 0;
}

void RecordingInfoView::RenameRecording() {
  const std::u16string title = MvValueText(m_list, m_id, 0xDC44);
  WCHAR path[261] = {};
  if (title.empty() || !m_list || !m_list->GetItemText(m_id, 1, path, 261)) return;
  FileNameDlg dialog(title.c_str(), path, m_resources);
  const INT_PTR result = RunChild(&dialog);
  FocusPanel();
  if (result != 1) return;
  // The result is 0 or the id of the text that explains the failure, so it goes straight into the
  // message.
  const uint32_t failure = ApplyRename(dialog.Name());
  if (failure) {
    UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(failure).c_str(), 0, 16);
    FocusPanel();
  }
}

void RecordingInfoView::FocusPanel() {
  // The window can be closed while a dialog runs over it, so both handles are checked before the
  // focus is moved.
  if (m_panel && m_panel->IsValid() && IsWindow(m_window)) m_panel->SetFocus();
}

uint32_t RecordingInfoView::ApplyRename(const std::u16string& name) {
  const uint32_t failure = MvRenameRecording(m_list, m_id, name);
  if (!failure && m_name) {
    // The title is read back from the list instead of taken from the argument, so the button shows
    // what was really stored.
    m_name->SetText(MvValueText(m_list, m_id, 0xDC44).c_str());
    RedrawAll();
  }
  return failure;
}

std::u16string RecordingInfoView::TitleText() const { return m_name ? m_name->Text() : u""; }

std::vector<std::u16string> RecordingInfoView::Rows() const {
  std::vector<std::u16string> out;
  for (int32_t i = 0; m_panel && i < m_panel->Count(); ++i)
    out.push_back(m_panel->Name(i) + u": " + m_panel->Value(i));
  return out;
}
