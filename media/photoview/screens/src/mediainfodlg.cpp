// The media information screen. Its controls are windowless and draw into
// one back buffer over the photo view's picture; the property panel is
// the one child window.
#include "photoview/mediainfodlg.h"

#include <algorithm>
#include <cstring>

#include "ce/cardmount.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/gdijournal.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/uitext.h"
#include "photoview/filenamedlg.h"
#include "photoview/pvdate.h"

namespace {

// Bitmap() finds a picture by its id, so the order is free, but m_bitmaps is filled by the same
// index and the loops count 25 entries.
constexpr int32_t kBitmapIds[25] = {1245, 1364, 1368, 1243, 1031, 1032, 1149, 1150, 1175,
                                    1178, 1176, 1035, 1036, 1306, 1244, 1034, 1033, 1152,
                                    1151, 1180, 1179, 1177, 1038, 1037, 1307};
// Arc seconds: 180 x 3600 for longitude and 90 x 3600 for latitude.
constexpr int32_t kLongitudeLimit = 648000, kLatitudeLimit = 324000;

std::u16string ResText(HINSTANCE module, UINT id) {
  WCHAR buffer[261] = {};
  LoadStringW(module, id, buffer, 261);
  return buffer;
}

}  // namespace

// Divisions cut off and never round up: 1572864 bytes give 1536 KB, whose rest of 512 makes the
// digit 5, so "1.5M". A file of 1 to 1023 bytes shows as "0KB".
void PvSizeText(int32_t bytes, WCHAR* out, int32_t size) {
  if (!out || size <= 0) return;
  if (bytes <= 0)
    SysSwprintf(out, size_t(size), u"0KB");
  else if (bytes > 1048575)
    SysSwprintf(out, size_t(size), u"%d.%dM", bytes / 1048576, (bytes / 1024) % 1024 * 10 / 1024);
  else
    SysSwprintf(out, size_t(size), u"%dKB", bytes / 1024);
}

// 3725000 ms are 3725 seconds and give "01:02:05"; below an hour the hours are left out, so 59999
// ms give "00:59". Negative durations count as zero.
void PvDurationText(int32_t ms, WCHAR* out, int32_t size) {
  if (!out || size <= 0) return;
  const int32_t seconds = ms < 0 ? 0 : ms / 1000;
  if (seconds >= 3600)
    SysSwprintf(out, size_t(size), u"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  else
    SysSwprintf(out, size_t(size), u"%02d:%02d", seconds / 60, seconds % 60);
}

// Splits arc seconds into degrees, minutes and seconds: 45296 gives 012, 34 and 56. The sign is
// dropped, since the caller shows the side of the equator or meridian as a text of its own. Out of
// range, which includes the "no position" values, the text is empty and the result false.
bool PvCoordinateText(int32_t v, int32_t limit, WCHAR* out, int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (v < -limit || v > limit) return false;
  const int32_t a = v < 0 ? -v : v;
  SysSwprintf(out, size_t(size), u"%03d%c%02d'%02d\"", a / 3600, WCHAR(176),
              a / 60 - (a / 3600) * 60, a % 60);
  return true;
}

// Returns 0 or the id of the text to show. The file is moved first and the list record follows, so
// that a failed move leaves the record untouched.
UINT PvRenameMedia(PvMediaQueryList* list, int32_t index, const WCHAR* name) {
  WCHAR path[260] = {};
  if (!list || !list->GetItemText(index, 0, path, 260) || !SysFileExists(path)) return 328;
  WCHAR checked[260] = {}, target[260] = {};
  if (PvCheckNewName(name, path, checked, target, 260) != 0) return 329;
  if (!MoveFileW(path, target)) {
    // Read at once, before another call can replace the error. A write-protected card gets its own
    // text, 509; other failures share 329.
    const DWORD error = GetLastError();
    return error == ERROR_WRITE_PROTECT || ce::card_read_only() ? 509 : 329;
  }
  if (!list->SetItemFileName(index, 0, target)) {
    // The record could not follow: the file keeps its old name.
    MoveFileW(target, path);
    return 329;
  }
  return 0;
}

// Only stores the texts; the caller has to compose the screen for them to show. Zero counts as the
// positive side, while an invalid value takes the same side text as a negative one and has no
// digits.
void CoordLabel::SetPosition(HINSTANCE resources, int32_t latitude, int32_t longitude) {
  const bool lonOk = PvCoordinateText(longitude, kLongitudeLimit, m_longitude, 50);
  SysWcsNCopy(m_longitudeSide, ResText(resources, !lonOk || longitude < 0 ? 332 : 331).c_str(), 19);
  const bool latOk = PvCoordinateText(latitude, kLatitudeLimit, m_latitude, 50);
  SysWcsNCopy(m_latitudeSide, ResText(resources, !latOk || latitude < 0 ? 333 : 334).c_str(), 19);
}

// Draws two rows over the button picture, latitude above longitude, each with its side text and
// its digits in the same band. With m_top 119 and m_bottom 160, mid is 139 and the rows span 121
// to 138 and 140 to 158.
int32_t CoordLabel::Paint() {
  TransButton::Paint();
  if (!m_dc) return 0;
  HGDIOBJ old = m_font ? SelectObject(m_dc, m_font) : nullptr;
  const COLORREF previous = SetTextColor(m_dc, m_textColour);
  const int32_t mid = (m_top + m_bottom) / 2;
  RECT a{m_left + 8, m_top + 2, m_right, mid - 1};
  DrawTextW(m_dc, m_latitudeSide, -1, &a, 0x804);
  RECT b{m_left + 8, m_top + 2, m_right - 8, mid - 1};
  DrawTextW(m_dc, m_latitude, -1, &b, 0x806);
  RECT c{m_left + 8, mid + 1, m_right, m_bottom - 2};
  DrawTextW(m_dc, m_longitudeSide, -1, &c, 0x804);
  RECT d{m_left + 8, mid + 1, m_right - 8, m_bottom - 2};
  DrawTextW(m_dc, m_longitude, -1, &d, 0x806);
  // The other controls draw through the same device context, so colour and font are put back.
  SetTextColor(m_dc, previous);
  if (old) SelectObject(m_dc, old);
  return 1;
}

// The list and preview pointers are kept as given and are not freed by the destructor, so both
// must outlive the dialog.
MediaInfoDlg::MediaInfoDlg(PvMediaQueryList* list, int32_t index, HINSTANCE resources,
                           UiBitmap* preview, const PvMediaInfo& info, int32_t isImage)
    : m_list(list),
      m_index(index),
      m_resources(resources),
      m_preview(preview),
      m_info(info),
      m_isImage(isImage) {}

// The controls hold the buffer's pixels and device context and so are destroyed first. The section
// is then selected out, by putting back m_old, before it is deleted, because GDI does not delete a
// bitmap that is still selected.
MediaInfoDlg::~MediaInfoDlg() {
  if (PvNavLink* link = PvState().link; link && m_window) link->RemoveWindow(m_window);
  m_panel.reset();
  m_title.reset(), m_positionCaption.reset(), m_detailsCaption.reset();
  m_name.reset(), m_map.reset(), m_back.reset(), m_coord.reset();
  if (m_memDC) {
    ce::text_journal_bind(m_memDC, nullptr);
    SelectObject(m_memDC, m_old);
    DeleteDC(m_memDC);
  }
  if (m_section) DeleteObject(m_section);
}

// Null for an id outside the table or a picture that did not load; CreateControls then uses its
// built-in sizes.
UiBitmap* MediaInfoDlg::Bitmap(int32_t id) const {
  for (int32_t i = 0; i < 25; ++i)
    if (kBitmapIds[i] == id) return m_bitmaps[i];
  return nullptr;
}

LRESULT MediaInfoDlg::OnInitDialog() {
  if (PvNavLink* link = PvState().link) link->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  // A picture that fails to load does not stop the screen, unlike in the name dialog.
  for (int32_t i = 0; i < 25; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  HDC dc = GetDC(m_window);
  m_memDC = CreateCompatibleDC(dc);
  ReleaseDC(m_window, dc);
  void* bits = nullptr;
  m_section = UiCreateDibSection(m_memDC, m_client.right, m_client.bottom, 6, DIB_RGB_COLORS,
                                 nullptr, &bits);
  // The controls draw straight into these pixels, so none are created without the section.
  if (m_section) {
    m_pixels = static_cast<uint16_t*>(bits);
    m_old = SelectObject(m_memDC, m_section);
    // The buffer shows in the window: its texts are the window's.
    ce::text_journal_bind(m_memDC, m_window);
    SetBkMode(m_memDC, TRANSPARENT);
    CreateControls();
  }
  return 0;
}

// Lays the screen out from top to bottom, each position depending on the real height of the
// pictures above it. FillTexts writes to the name, map, coordinate and panel controls and must
// follow their creation; Compose comes last, when all controls can be drawn.
void MediaInfoDlg::CreateControls() {
  const int32_t W = m_client.right, H = m_client.bottom;
  // The picture's own size wins; w and h serve when it is missing or has no pixels.
  auto size = [&](int32_t id, int32_t w, int32_t h) {
    const UiBitmap* b = Bitmap(id);
    return b && b->pixels ? SIZE{b->width, b->height} : SIZE{w, h};
  };
  // The pressed pictures are passed a second time as the last pair, and all buttons share the one
  // buffer.
  auto button = [&](int32_t x, int32_t y, SIZE s, UiBitmap* pressed, UiBitmap* pressedMask,
                    UiBitmap* normal, UiBitmap* normalMask, UiBitmap* disabled,
                    UiBitmap* disabledMask) {
    return std::make_unique<TransButton>(pressed, pressedMask, normal, normalMask, disabled,
                                         disabledMask, pressed, pressedMask, m_window, x, y, s.cx,
                                         s.cy, m_pixels, m_memDC, W, H);
  };
  const SIZE t = size(1245, W, 22);
  m_title = std::make_unique<TransLabel>(m_window, 0, 23, t.cx, t.cy, m_pixels, m_memDC, W, H);
  m_title->CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, 4);
  m_title->SetMargins(0, 5, 0, 0);
  m_title->SetIcon(Bitmap(1245), nullptr, 0);
  m_title->SetText(ResText(m_resources, m_isImage ? 266 : 271).c_str());

  m_name = button(39, 69, size(1031, 186, 33), Bitmap(1032), Bitmap(1033), Bitmap(1031),
                  Bitmap(1034), Bitmap(1031), Bitmap(1034));
  m_name->CreateFont(20, 0, kUiFontFace, 1, 0, 4);
  m_name->SetMargins(0, 5, 5, 0);
  m_map = button(5, 69, size(1175, 34, 33), Bitmap(1178), Bitmap(1179), Bitmap(1175), Bitmap(1180),
                 Bitmap(1176), Bitmap(1177));
  // Stays off until FillTexts finds a position in the photo or the navigation program answers.
  m_map->SetEnabled(0);
  // The boxes are drawn over the captions, whose text stands at their foot:
  // each caption is a line high at least and its line starts below the box
  // above it, whatever the pack's pictures and the font's line height (the
  // pack's taller coordinate box hid the top of "Details").
  const int32_t line = CaptionLineHeight();
  const int32_t captionHeight = std::max<int32_t>(20, line);
  // The empty pixels above a caption's text, which the box above may cover. With a line of 14 the
  // room is 6: a coordinate box 41 high at 119 gives 154, so "Details" keeps its usual 158, while
  // one 49 high pushes it to 162 and the panel to 182.
  const int32_t captionRoom = captionHeight - line;
  const int32_t positionTop = std::max<int32_t>(99, 69 + size(1031, 186, 33).cy - captionRoom);
  m_positionCaption = std::make_unique<TransLabel>(m_window, 5, positionTop, 100, captionHeight,
                                                   m_pixels, m_memDC, W, H);
  m_positionCaption->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, 8);
  m_positionCaption->SetText(ResText(m_resources, 305).c_str());
  const SIZE c = size(1035, 152, 41);
  const int32_t coordTop = std::max<int32_t>(119, positionTop + captionHeight);
  m_coord = std::make_unique<CoordLabel>(
      Bitmap(1036), Bitmap(1037), Bitmap(1035), Bitmap(1038), Bitmap(1035), Bitmap(1038),
      Bitmap(1035), Bitmap(1038), m_window, 5, coordTop, c.cx, c.cy, m_pixels, m_memDC, W, H);
  m_coord->CreateFont(15, 0, kUiFontFace, 1, 0, 4);
  const int32_t detailsTop = std::max<int32_t>(158, coordTop + c.cy - captionRoom);
  m_detailsCaption = std::make_unique<TransLabel>(m_window, 5, detailsTop, 100, captionHeight,
                                                  m_pixels, m_memDC, W, H);
  m_detailsCaption->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, 8);
  m_detailsCaption->SetText(ResText(m_resources, 307).c_str());
  const SIZE p = size(1243, 225, 70);
  m_panel = std::make_unique<PropertyPanel>(Bitmap(1243), Bitmap(1244), m_preview, nullptr);
  m_panel->SetScrollBarImages(Bitmap(1364), Bitmap(1368));
  const int32_t panelTop = std::max<int32_t>(178, detailsTop + captionHeight);
  if (m_panel->Create(m_window, m_resources, 5, panelTop, p.cx + 10, p.cy)) {
    m_panel->SetFont(12, 0, kUiFontFace, 1, 0, 4);
    m_panel->SetTitleFont(13, 0, kUiFontFace, 1, 0, 4);
    m_panel->SetFocus();
  }
  FillTexts();
  m_back = button(125, 285, size(1149, 96, 35), Bitmap(1150), Bitmap(1151), Bitmap(1149),
                  Bitmap(1152), Bitmap(1149), Bitmap(1152));
  m_back->SetIcon(Bitmap(1306), Bitmap(1307), 1);
  // The ring follows the screen from the map button through the name to Back, and MoveFocus steps
  // through it by index. Focus starts on Back, and its state has to be set by hand to match
  // m_focus.
  m_ring[0] = m_map.get(), m_ring[1] = m_name.get(), m_ring[2] = m_back.get();
  m_focus = 2;
  m_back->SetState(1);
  Compose();
}

// Measures with the face and size the captions use, so a change to their CreateFont calls belongs
// here too. A result of 0 means the height is unknown.
int32_t MediaInfoDlg::CaptionLineHeight() const {
  if (!m_memDC) return 0;
  HFONT font = UiCreateFont(m_memDC, kUiFontFace, 1, 12, 0);
  if (!font) return 0;
  HGDIOBJ old = SelectObject(m_memDC, font);
  SIZE one{};
  GetTextExtentPoint32W(m_memDC, u"A", 1, &one);
  SelectObject(m_memDC, old);
  DeleteObject(font);
  return one.cy;
}

// Reads the item's data from the list into the controls. What the list cannot tell is asked of the
// navigation program, whose answers arrive later in OnCopyData.
void MediaInfoDlg::FillTexts() {
  WCHAR name[260] = {};
  m_list->GetItemName(m_index, 0, name, 260);
  m_name->SetText(name);

  WCHAR stamp[261] = {};
  // In bytes: 260 characters of two bytes, one fewer than the buffer holds, so the text stays
  // terminated.
  int32_t bytes = 520;
  m_list->GetItemValue(m_index, 0, kPropDateText, stamp, &bytes);
  WCHAR date[64] = {}, time[32] = {};
  MediaDateToDateText(stamp, PV_DATE_LAYOUT, date, 64, nullptr);
  MediaDateToTimeText(stamp, PV_DATE_LAYOUT, time, 32, nullptr);
  const std::u16string when = std::u16string(date) + u" " + time;

  int32_t latitude = kNoLatitude, longitude = kNoLongitude, n = 4;
  // A failed query may have left something in the variable, so the "no position" value is set
  // again.
  if (!m_list->GetItemValue(m_index, 0, kPropLatitude, &latitude, &n)) latitude = kNoLatitude;
  n = 4;
  if (!m_list->GetItemValue(m_index, 0, kPropLongitude, &longitude, &n)) longitude = kNoLongitude;
  m_coord->SetPosition(m_resources, latitude, longitude);
  const int32_t id = m_list->GetItemId(m_index);
  // Tests the range rather than the special values, so damaged coordinates count as no position
  // too.
  const bool placed = longitude >= -kLongitudeLimit && longitude <= kLongitudeLimit &&
                      latitude >= -kLatitudeLimit && latitude <= kLatitudeLimit;
  // A photo that carries its own position can be shown on the map at it,
  // attached to a place or not: the navigation program reads the file's.
  m_ownPosition = placed && m_isImage ? 1 : 0;
  if (m_ownPosition) m_map->SetEnabled(1);
  if (PvNavLink* link = PvState().link) {
    // The count decides whether the map button is enabled and is asked for photos only; the place
    // is asked for whenever the item has no valid position of its own.
    if (m_isImage) link->Request(m_window, kNavRequestCount, id, nullptr);
    if (!placed) link->Request(m_window, kNavRequestItemInfo, id, nullptr);
  }

  // Resource text 269 stands in for a missing extension; "b.jpg" shows as "JPG".
  std::u16string type = ResText(m_resources, 269);
  WCHAR path[260] = {};
  if (m_list->GetItemText(m_index, 0, path, 260))
    if (const WCHAR* dot = SysWcsRChr(path, u'.')) {
      WCHAR ext[32] = {};
      SysWcsNCopy(ext, dot + 1, 31);
      SysWcsUpperAscii(ext);
      type = ext;
    }
  WCHAR sizeText[32], dims[32], depth[16], duration[32], shown[16];
  PvSizeText(m_info.fileSize, sizeText, 32);
  SysSwprintf(dims, 32, u"%d X %d", m_info.width, m_info.height);
  SysSwprintf(depth, 16, u"%d", m_info.bitsPerPixel);
  PvDurationText(m_info.duration, duration, 32);
  SysSwprintf(shown, 16, u"%d", m_info.shownValue);
  int32_t rows = 0;
  // The strings are kept in members because the panel is handed bare pointers to them. An image
  // fills five rows and other media six, which is all that the name and value arrays hold; a
  // further row needs them enlarged.
  auto row = [&](UINT label, const std::u16string& value) {
    m_rowNames[rows] = ResText(m_resources, label);
    m_rowValues[rows] = value;
    ++rows;
  };
  row(259, when);
  row(263, dims);
  row(264, type);
  if (m_isImage) {
    row(265, depth);
    row(262, sizeText);
  } else {
    row(262, sizeText);
    row(300, duration);
    row(298, shown);
  }
  const WCHAR* names[6] = {};
  const WCHAR* values[6] = {};
  // The pointers are taken only after the last row is stored, so no later assignment can
  // invalidate them.
  for (int32_t i = 0; i < rows; ++i)
    names[i] = m_rowNames[i].c_str(), values[i] = m_rowValues[i].c_str();
  if (m_panel) m_panel->SetItems(names, values, rows);
}

// Redraws everything from the background up, since the controls have no windows of their own and a
// changed one would otherwise leave its old pixels behind. Whatever is drawn later lies on top.
void MediaInfoDlg::Compose() {
  if (!m_pixels) return;
  const int32_t W = m_client.right, H = m_client.bottom;
  // The whole buffer is drawn anew: the texts drawn before go.
  ce::text_journal_forget(m_window);
  if (m_preview && m_preview->pixels)
    UiBlit565(m_pixels, W, H, m_preview->pixels, m_preview->width, m_preview->height, 0, 0, 0, 0, W,
              H);
  else
    UiFillRect(m_memDC, &m_client, 0x404040);
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_title.get(), m_positionCaption.get(), m_detailsCaption.get(), m_coord.get()})
    if (c) c->Redraw();
  // While the name button is captured it is drawn after the map button and so lies over it;
  // otherwise the map button lies over the name.
  if (m_name && m_name->IsCaptured()) {
    for (TransButton* b : {m_map.get(), m_name.get(), m_back.get()})
      if (b) b->Redraw();
  } else {
    for (TransButton* b : {m_name.get(), m_map.get(), m_back.get()})
      if (b) b->Redraw();
  }
  // No erasing is asked for, as OnDraw covers the whole client area from the buffer.
  InvalidateRect(m_window, nullptr, FALSE);
}

int32_t MediaInfoDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels) UiDrawDib(dc, m_pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
  return 1;
}

TransButton* MediaInfoDlg::Focused() const { return m_ring[m_focus]; }

// Skips missing and disabled buttons and stops at the ends without wrapping: from the name with
// the map button disabled, a step of -1 runs out of the ring and the focus stays. The step must
// not be 0, which would loop forever on a disabled button.
void MediaInfoDlg::MoveFocus(int32_t step) {
  for (int32_t i = m_focus + step; i >= 0 && i < 3; i += step) {
    if (m_ring[i] && m_ring[i]->IsEnabled()) {
      m_ring[m_focus]->SetState(0);
      m_focus = i;
      m_ring[m_focus]->SetState(1);
      Compose();
      return;
    }
  }
}

// Enter takes the same path as a pen click, through Clicked.
void MediaInfoDlg::OnEnterKeyDown() {
  if (TransButton* b = Focused(); b && b->IsEnabled()) Clicked(b);
}

// The pointer is only compared with the three buttons, so an unknown one does nothing.
void MediaInfoDlg::Clicked(TransButton* b) {
  if (b == m_name.get()) {
    Rename();
  } else if (b == m_map.get()) {
    if (PvNavLink* link = PvState().link)
      link->Request(m_window, kNavRequestShowOnMap, m_list->GetItemId(m_index), nullptr);
  } else if (b == m_back.get()) {
    EndDialog(1);
  }
}

// The name goes in as the suggestion and is replaced only when the dialog ends with 1, then
// without its extension.
INT_PTR MediaInfoDlg::RunRename(WCHAR* name, const WCHAR* path) {
  FileNameDlg dialog(name, path, m_resources);
  const INT_PTR r = dialog.DoModal(m_resources, kUiDialogTemplate, m_window);
  if (r == 1) SysWcsCopy(name, dialog.Name());
  return r;
}

void MediaInfoDlg::Tell(UINT text) {
  UiShowQuestionDialog(m_window, m_resources, ResText(m_resources, 148).c_str(),
                       ResText(m_resources, text).c_str(), 0, 0);
}

// The name is checked again by PvRenameMedia although the dialog accepted it, because files can
// change in between. The label is read back from the list, so it shows what the record now holds.
void MediaInfoDlg::Rename() {
  WCHAR name[260] = {}, path[260] = {};
  m_list->GetItemName(m_index, 0, name, 260);
  m_list->GetItemText(m_index, 0, path, 260);
  if (RunRename(name, path) != 1) return;
  if (const UINT refusal = PvRenameMedia(m_list, m_index, name)) {
    Tell(refusal);
    return;
  }
  WCHAR shown[260] = {};
  m_list->GetItemName(m_index, 0, shown, 260);
  m_name->SetText(shown);
  Compose();
}

// Returns 1 for an answer that was used and 0 for other data. The values are copied out by memcpy
// because the data need not be aligned for their types.
LRESULT MediaInfoDlg::OnCopyData(WPARAM sender, LPARAM data) {
  PvNavLink* link = PvState().link;
  // Only whole answers of the navigation program count.
  if (const void* r = PvNavAnswer(link, sender, data, kNavAnswerCount, kNavAnswerCountBytes)) {
    int32_t count = 0;
    std::memcpy(&count, r, 4);
    // A photo with its own position keeps the button even when the count is 0.
    m_map->SetEnabled(count > 0 || m_ownPosition);
    Compose();
    return 1;
  }
  if (const void* r =
          PvNavAnswer(link, sender, data, kNavAnswerItemInfo, kNavAnswerItemInfoBytes)) {
    double latitude, longitude;
    std::memcpy(&latitude, r, 8);
    std::memcpy(&longitude, static_cast<const uint8_t*>(r) + 8, 8);
    // Degrees become arc seconds, cut towards zero: 12.5 gives 45000, shown as 12 degrees 30
    // minutes.
    m_coord->SetPosition(m_resources, int32_t(latitude * 3600), int32_t(longitude * 3600));
    m_map->SetEnabled(1);
    Compose();
    return 1;
  }
  return 0;
}

int32_t MediaInfoDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_INITDIALOG:
      // The base class handles the message first, and OnInitDialog's result then replaces its own.
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    case kPvMsgRedrawControls: Compose(); return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The cast to int16_t keeps the sign, as a captured pen can be left of or above the window.
      const int32_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
      for (int32_t i : {0, 1, 2}) {
        TransButton* b = m_ring[i];
        if (!b) continue;
        // The first button hit takes the focus and ends the search. A pen-up is passed to all
        // three instead, so the button that was pressed learns of it even when the pen has moved
        // elsewhere.
        if (message == WM_LBUTTONDOWN && b->HandlePenDown(x, y)) {
          m_ring[m_focus]->SetState(0);
          m_focus = i;
          b->SetState(1);
          break;
        }
        if (message == WM_LBUTTONUP) b->HandlePenUp(x, y);
      }
      Compose();
      return 1;
    }
    case kPvMsgButtonClicked: Clicked(reinterpret_cast<TransButton*>(lParam)); return 1;
    case WM_COPYDATA: *result = OnCopyData(wParam, lParam); return 1;
    // Without this answer the dialog manager would keep the arrow keys and Enter for itself.
    case WM_GETDLGCODE: *result = DLGC_WANTALLKEYS; return 1;
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
}
