/*
 * Shows the details of one song: cover, four lines of text, a table of six properties and a
 * button. MvSongInfoTexts collects the strings from the media list and the resources, and Build
 * turns them into child controls. Drop deletes those controls together with the fitted cover, so a
 * change of language is simply Drop followed by Build with the new resource module.
 */
#include "musicview/songinfo.h"

#include <cstring>

#include "musicview/mvkit.h"
#include "musicview/mvlists.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"

MvMediaInfo MvMediaInfoOf(const void* record) {
  MvMediaInfo info;
  // A null record gives the default values of MvMediaInfo. The copies by memcpy make no demand on
  // the record's alignment, but it must be at least 32 bytes long.
  if (!record) return info;
  std::memcpy(&info.durationMs, static_cast<const uint8_t*>(record) + 24, 4);
  std::memcpy(&info.sizeBytes, static_cast<const uint8_t*>(record) + 28, 4);
  return info;
}

// The list may be null: the track number then stays 0 and the format keeps the unknown text.
SongInfoTexts MvSongInfoTexts(CMediaQueryList* list, int32_t id, HINSTANCE resources,
                              const MvMediaInfo& info) {
  SongInfoTexts t;
  const std::u16string unknown = MvText(resources, 292);
  t.name = MvValueText(list, id, kMvPropTitle);
  t.artist = MvValueText(list, id, kMvPropArtist);
  t.album = MvValueText(list, id, kMvPropAlbum);
  const std::u16string date = MvValueText(list, id, kMvPropDate);
  const std::string year = std::to_string(MvYearOf(date.c_str()));
  t.year.assign(year.begin(), year.end());
  // The size goes in as the room in the track variable, 4 bytes.
  int32_t track = 0, size = 4;
  if (list) list->GetItemValue(id, 1, kMvPropTrack, &track, &size);
  const std::string trackText = std::to_string(track);
  WCHAR path[261] = {};
  std::u16string format = unknown;
  if (list && list->GetItemText(id, 1, path, 261)) {
    const std::u16string f = MvFormatOf(path);
    // A path without any dot has no extension to name, so the row keeps the unknown text.
    bool dotted = false;
    for (const WCHAR* p = path; *p; ++p) dotted = dotted || *p == u'.';
    if (dotted) format = f;
  }
  const std::u16string genre = MvValueText(list, id, kMvPropGenre);
  t.rows = {
      {MvText(resources, 251), MvDurationText(info.durationMs)},
      {MvText(resources, 256), std::u16string(trackText.begin(), trackText.end())},
      {MvText(resources, 253), MvShown(genre.c_str(), unknown)},
      {MvText(resources, 252), MvSizeText(info.sizeBytes)},
      {MvText(resources, 254), format},
      {MvText(resources, 255), u"Stereo"},
  };
  return t;
}

namespace {

LRESULT Clicked(void* o, WPARAM, LPARAM) { return static_cast<SongInfoView*>(o)->OnButton(); }

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, Clicked),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap SongInfoView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* SongInfoView::GetMessageMap() const { return &s_messageMap; }

SongInfoView::SongInfoView(CMediaQueryList* list, int32_t id, HINSTANCE resources,
                           const UiBitmap* cover, const void* mediaInfo)
    : MvPage(resources), m_list(list), m_id(id), m_cover(cover), m_info(MvMediaInfoOf(mediaInfo)) {}

SongInfoView::~SongInfoView() { Drop(); }

// Leaves no stale pointers behind: the named members point at controls from m_controls, so they
// are cleared with it. That lets Build run again and lets the destructor follow an earlier Drop.
// The fitted picture goes after the label that shows it.
void SongInfoView::Drop() {
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
  m_title = m_subtitle = nullptr;
  m_coverLabel = nullptr;
  m_panel = nullptr;
  delete m_fitted;
  m_fitted = nullptr;
}

LRESULT SongInfoView::OnInitDialog() {
  PlacePage();
  Build();
  return 0;
}

// Each control is created first and handed to AddControl on success; until then the local pointer
// owns it and a failure must delete it. A failure also ends the build, so the page keeps the
// controls made so far and the later members stay null.
void SongInfoView::Build() {
  m_texts = MvSongInfoTexts(m_list, m_id, m_resources, m_info);
  if (!MakeTitle(Text(136))) return;
  // The cover fitted to 70 x 72, else the default picture.
  m_fitted = MvFitPicture(m_cover, 70, 72);
  auto* cover = new SimpleLabel(Picture(1342), 0);
  if (!cover->Create(m_window, m_resources, 4, 60, 70, 72)) {
    delete cover;
    return;
  }
  if (m_fitted)
    cover->SetImage(m_fitted, Picture(1001), 0);
  else
    cover->SetImage(Picture(1278), Picture(1279), 0);
  AddControl(cover);
  m_coverLabel = cover;
  // The lines begin at 84 and leave 10 pixels free on the right: a client width of 240 gives 146,
  // which ends at 230.
  const int32_t width = m_clientRect.right - m_clientRect.left - 94;
  const std::u16string* lines[4] = {&m_texts.name, &m_texts.artist, &m_texts.album, &m_texts.year};
  // The four lines stand 18 pixels apart, at 60, 78, 96 and 114.
  for (int32_t i = 0; i < 4; ++i) {
    auto* label = new SimpleLabel(Picture(1342), 0);
    if (!label->Create(m_window, m_resources, 84, 60 + 18 * i, width, 18)) {
      delete label;
      return;
    }
    label->SetFont(14, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
    label->SetText(lines[i]->c_str());
    AddControl(label);
  }
  // The table is a child window over the page's background picture.
  UiBitmap* row = Picture(1241);
  auto* panel = new PropertyPanel(row, Picture(1242), Picture(1342), nullptr);
  panel->SetScrollBarImages(Picture(1364), Picture(1368));
  // The 12 extra pixels come on top of the row picture's width; without the picture the size is
  // 237 x 142.
  if (!panel->Create(m_window, m_resources, 4, 142, (row ? row->width : 225) + 12,
                     row ? row->height : 142)) {
    delete panel;
    return;
  }
  AddControl(panel);
  m_panel = panel;
  panel->SetFont(13, 0, kUiFontFace, 1, 0, DT_VCENTER);
  // The panel copies the pairs.
  const WCHAR* names[6] = {};
  const WCHAR* values[6] = {};
  for (size_t i = 0; i < 6 && i < m_texts.rows.size(); ++i)
    names[i] = m_texts.rows[i].first.c_str(), values[i] = m_texts.rows[i].second.c_str();
  panel->AddRows(names, values, 6);
  auto* button = new SimpleBmpButton(Picture(1149), Picture(1152), Picture(1150), Picture(1151),
                                     Picture(1150), Picture(1151), Picture(1342), 0);
  if (!button->Create(m_window, m_resources, 125, 285, 96, 35)) {
    delete button;
    return;
  }
  button->SetImage(Picture(1306), Picture(1307), 1);
  AddControl(button);
  button->SetFocus();
}

LRESULT SongInfoView::OnLanguageChanged(LPARAM module) {
  // Must come before Build, which takes its texts and pictures from this module.
  m_resources = reinterpret_cast<HINSTANCE>(module);
  Drop();
  Build();
  Invalidate(nullptr, FALSE);
  return 0;
}
