/*
 * Shows the current song with its cover, times, bar and buttons, and turns pen, key and menu input
 * into player commands. Commands go through PlayTransport or straight to the player binding; the
 * results return as observer calls that change the labels and repaint them. Drawing goes into one
 * 16-bit buffer laid over a prepared background, and OnDraw only copies that buffer to the window.
 * The buffer is freed while a dialog covers the view or the view is hidden, so painting tests
 * m_buffer.pixels first. OnInitDialog makes pictures, buffer and controls before it sets the
 * observer.
 */
#include "musicview/playview.h"

#include "media/sys.h"
#include "media/tagreader.h"
#include "media/uidialogs.h"
#include "musicview/mvkit.h"
#include "musicview/mvlists.h"
#include "musicview/mvservices.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playcontrols.h"
#include "musicview/playlists.h"
#include "musicview/playlistviews.h"
#include "musicview/songinfo.h"
#include "photoview/popupmenu.h"

namespace {

using View = MusicPlayView;

// Handlers in the map receive no message number, so Down, Up and Move each add their own before
// they meet here.
LRESULT Pen(void* o, WPARAM, LPARAM l, UINT m) { return static_cast<View*>(o)->OnPen(m, l); }
LRESULT Down(void* o, WPARAM w, LPARAM l) { return Pen(o, w, l, WM_LBUTTONDOWN); }
LRESULT Up(void* o, WPARAM w, LPARAM l) { return Pen(o, w, l, WM_LBUTTONUP); }
LRESULT Move(void* o, WPARAM w, LPARAM l) { return Pen(o, w, l, WM_MOUSEMOVE); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<View*>(o)->OnTimer(w); }
LRESULT Pressed(void* o, WPARAM, LPARAM l) { return static_cast<View*>(o)->OnButtonPressed(l); }
LRESULT Released(void* o, WPARAM, LPARAM l) { return static_cast<View*>(o)->OnButtonReleased(l); }
LRESULT Repaint(void* o, WPARAM, LPARAM l) { return static_cast<View*>(o)->OnRepaintRequest(l); }
LRESULT Close(void* o, WPARAM, LPARAM) { return static_cast<View*>(o)->OnCloseView(); }
LRESULT Volume(void* o, WPARAM, LPARAM) { return static_cast<View*>(o)->OnVolumeNotice(); }
LRESULT Pick(void* o, WPARAM w, LPARAM l) { return static_cast<View*>(o)->OnPickSong(w, l); }

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, Down),
    UI_MAP_MESSAGE(WM_LBUTTONUP, Up),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, Move),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(kPvMsgButtonPressed, Pressed),
    UI_MAP_MESSAGE(kPvMsgButtonReleased, Released),
    UI_MAP_MESSAGE(kPvMsgRedrawControls, Repaint),
    UI_MAP_MESSAGE(kMvMsgCloseView, Close),
    UI_MAP_MESSAGE(kMvMsgVolumeNotice, Volume),
    UI_MAP_MESSAGE(kMvMsgPickSong, Pick),
    UI_MAP_LAST,
};

// Every picture the view needs (the message panel's are not loaded here).
constexpr int32_t kPictures[] = {1342, 1248, 1249, 1245, 1003, 1282, 1283, 1193, 1198, 1196,
                                 1197, 1161, 1166, 1164, 1165, 1155, 1160, 1158, 1159, 1082,
                                 1087, 1085, 1086, 1357, 1358, 1314, 1317, 1315, 1316, 1288,
                                 1289, 1326, 1327, 1328, 1329, 1324, 1325};

// Handed to the transport as its clock. The count wraps to 0 after about 49.7 days; unsigned
// subtraction still gives the right interval across the wrap.
uint32_t Now() { return GetTickCount(); }

// OnTimer keeps this id for itself and passes the others to the transport, so the transport can't
// use the same number.
constexpr UINT kNoticeTimer = 1004;

}  // namespace

const UiMessageMap MusicPlayView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* MusicPlayView::GetMessageMap() const { return &s_messageMap; }

// The transport is built over the player and gets this view to report to, so the player is made
// first. Nothing here needs a window; controls and observer wait for OnInitDialog.
MusicPlayView::MusicPlayView(HINSTANCE resources, SysCompMgr* manager, int32_t startIndex,
                             int32_t startPos)
    : m_resources(resources), m_manager(manager), m_startIndex(startIndex), m_startPos(startPos) {
  m_binding = MvState().binding;
  m_player = std::make_unique<BindingPlayer>(m_binding);
  m_transport = std::make_unique<PlayTransport>(m_player.get(), this, &Now);
}

// Undoes OnInitDialog from any point it reached, which is why nearly every step has its own test.
MusicPlayView::~MusicPlayView() {
  // Settings are written only if they were read before; otherwise a view that failed early would
  // overwrite the saved ones with its defaults.
  if (m_started) {
    m_settings.binding = m_binding;
    m_settings.position = m_transport->Position();
    WritePlaySettings(&m_settings);
  }
  // The list and the binding let go of this view before the controls are deleted, since their
  // callbacks write to the labels.
  if (m_list) m_list->RemoveListener(this);
  if (m_observing && m_binding) m_binding->SetObserver(nullptr);
  MvUnlistWindow(m_window);
  // The panel is not in DeleteControls' list, so its timer, label and pictures are released here.
  HideNotice();
  if (m_tagReader) SysCompUninit(m_tagReader);
  delete m_cover;
  DeleteControls();
  FreeBuffer();
  delete m_background;
}

// Gives null when the picture can't be loaded. LoadPictures tries the needed ids beforehand, so
// later code can read their sizes directly.
UiBitmap* MusicPlayView::Pic(int32_t id) const {
  UiBitmap* p = nullptr;
  return UiLoadResBitmap(id, &p, 16) ? p : nullptr;
}

// Fails if a single picture is missing. The background is composed once, 1342 with 1248 blended in
// from y 45, so that a repaint costs a plain copy and no blending.
bool MusicPlayView::LoadPictures() {
  for (int32_t id : kPictures)
    if (!Pic(id)) return false;
  if (!m_background) {
    UiBitmap* back = Pic(1342);
    m_background = new UiBitmap(-1, back->width, back->height, 16);
    if (!m_background->pixels) return false;
    UiBlitBitmap(reinterpret_cast<uint16_t*>(m_background->pixels), back->width, back->height,
                 back->pixels, back->width, back->height, 16, 0, 0, 0, 0, back->width,
                 back->height);
    UiAlphaBlend(reinterpret_cast<uint16_t*>(m_background->pixels), 0, 45, back->width,
                 back->height, Pic(1248), Pic(1249), 0, 0, -1, -1);
  }
  return true;
}

// Runs at the start and again after each time the buffer was freed. The controls hold raw pointers
// to the pixels, so each existing one has to be pointed at the new buffer; on the first call they
// are all still null and are skipped.
bool MusicPlayView::MakeBuffer() {
  if (!MvMakeDrawBuffer(&m_buffer, m_client.right, m_client.bottom)) return false;
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_title, m_shuffle, m_coverLabel, m_counter, m_songTitle, m_artist, m_album, m_elapsed,
           m_total, m_volumeLeft, m_volumeRight, m_bar, m_previous, m_playPause, m_next, m_notice})
    if (c) c->SetDrawTarget(m_buffer.pixels, m_buffer.dc, m_client.right, m_client.bottom);
  return true;
}

void MusicPlayView::FreeBuffer() { MvFreeDrawBuffer(&m_buffer); }

// Needs the pictures and the buffer, as each control is given the buffer's pixels when it is made.
bool MusicPlayView::MakeControls() {
  const int32_t w = m_client.right, h = m_client.bottom;
  auto label = [&](int32_t x, int32_t y, int32_t cw, int32_t ch) {
    return new TransLabel(m_window, x, y, cw, ch, m_buffer.pixels, m_buffer.dc, w, h);
  };
  m_title = MvMakeTitleBar(m_window, m_buffer.pixels, m_buffer.dc, w, h, Pic(1245),
                           MvText(m_resources, 501).c_str());
  m_shuffle = label(0, 54, 50, 15);
  m_coverLabel = label(65, 54, 114, 114);
  m_counter = label(180, 54, 60, 40);
  m_counter->CreateFont(11, 0xFFFFFF, kUiFontFace, 1, 0, DT_WORDBREAK | DT_CENTER);
  // Centres the 200 wide text labels: with a client from 0 to 240, x is 20.
  const int32_t x = (m_client.left + m_client.right - 200) / 2;
  m_songTitle = new ScrollingLabel(m_window, x, 171, 200, 20, m_buffer.pixels, m_buffer.dc, w, h);
  m_songTitle->CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  m_artist = label(x, 191, 200, 15);
  m_artist->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  m_album = label(x, 206, 200, 15);
  m_album->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The lower row is built by a shared helper, which returns bare pointers. Once copied into the
  // members they are deleted by DeleteControls like the rest.
  const MvPlayControls row = MvMakePlayControls(
      m_window, m_buffer.pixels, m_buffer.dc, w, h, [this](int32_t id) { return Pic(id); }, this);
  m_elapsed = row.elapsed, m_total = row.total;
  m_elapsed->SetText(u"00:00");
  m_total->SetText(u"00:00");
  m_volumeLeft = row.speakerLeft, m_volumeRight = row.speakerRight;
  m_bar = row.bar;
  m_previous = row.previous, m_playPause = row.playPause, m_next = row.next;
  // Play starts as the highlighted button, so Enter acts on it before any other key is pressed.
  HighlightOnly(m_playPause);
  return true;
}

// Scrolling stops first so that it can't touch a deleted label. Each pointer is cleared after its
// delete, which keeps the null tests elsewhere valid.
void MusicPlayView::DeleteControls() {
  if (m_songTitle) m_songTitle->StopScroll();
  for (TransControl** c :
       {reinterpret_cast<TransControl**>(&m_title), reinterpret_cast<TransControl**>(&m_shuffle),
        reinterpret_cast<TransControl**>(&m_coverLabel),
        reinterpret_cast<TransControl**>(&m_counter),
        reinterpret_cast<TransControl**>(&m_songTitle), reinterpret_cast<TransControl**>(&m_artist),
        reinterpret_cast<TransControl**>(&m_album), reinterpret_cast<TransControl**>(&m_elapsed),
        reinterpret_cast<TransControl**>(&m_total), reinterpret_cast<TransControl**>(&m_volumeLeft),
        reinterpret_cast<TransControl**>(&m_volumeRight), reinterpret_cast<TransControl**>(&m_bar),
        reinterpret_cast<TransControl**>(&m_previous),
        reinterpret_cast<TransControl**>(&m_playPause),
        reinterpret_cast<TransControl**>(&m_next)}) {
    delete *c;
    *c = nullptr;
  }
}

// Brings the view up in stages: window and drawing, tag reader, settings and list, then the
// player. A failure ends the dialog with kMvResultFailed and leaves the clean-up to the
// destructor.
LRESULT MusicPlayView::OnInitDialog() {
  MvListWindow(m_window);
  MoveWindow(m_window, 0, 0, 240, 320, FALSE);
  GetClientRect(&m_client);
  // The order of the three calls counts: the controls need the buffer's pixels and the pictures,
  // and the first failure skips the rest.
  if (!LoadPictures() || !MakeBuffer() || !MakeControls()) {
    EndDialog(kMvResultFailed);
    return 0;
  }
  // The tag reader is optional: without it every song shows the default.
  if (m_manager && ReadsCovers()) {
    SysCompMgrRegister(m_manager, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create);
    void* reader = nullptr;
    // Both a 0 result and a pointer are required before the reader is kept; m_tagReader then tells
    // the destructor to uninitialize it.
    if (SysCompMgrCreateInstance(m_manager, kClassTagReader, &reader) == 0 && reader) {
      SysCompInit(reader, nullptr);
      m_tagReader = reader;
    }
  }
  ReadPlaySettings(&m_settings);
  // From here on the destructor may write the settings back.
  m_started = true;
  // PlayList also gives null when there is no binding, so the lines below the test use m_binding
  // without one of their own.
  m_list = PlayList();
  if (!m_list) {
    EndDialog(kMvResultFailed);
    return 0;
  }
  m_list->AddListener(this);
  if (!m_binding->Bind(m_manager, MvPlayerLink(), kControllerMusic)) {
    EndDialog(kMvResultFailed);
    return 0;
  }
  // Play order and observer are set before StartList, so the first song already starts under them
  // and its callbacks arrive here.
  m_binding->SetPlaySetting(&m_settings.setting);
  m_binding->SetObserver(this);
  m_observing = true;
  StartList(m_startIndex);
  if (m_settings.setting.orderType == 1) m_shuffle->SetIcon(Pic(1324), Pic(1325), 0);
  // The labels and the pause look are filled in from the player's state directly, without relying
  // on a callback having come during the start.
  OnCurrentChanged(m_binding->GetCurPlayID());
  if (m_binding->GetPlayState() == 1) ShowPauseLook(true);
  m_songTitle->StartScroll();
  DrawAll();
  SetText(ViewTitle());
  return 0;
}

// The player's own list, borrowed; the view adds and removes itself as a listener but never frees
// it.
CMediaQueryList* MusicPlayView::PlayList() {
  return m_binding ? m_binding->GetQueryList1() : nullptr;
}
void MusicPlayView::StartList(int32_t index) { m_binding->ShowMusic(index); }
const WCHAR* MusicPlayView::ViewTitle() const { return kMvPlayViewTitle; }

TransLabel* MusicPlayView::NewLabel(int32_t x, int32_t y, int32_t w, int32_t h) {
  return new TransLabel(m_window, x, y, w, h, m_buffer.pixels, m_buffer.dc, m_client.right,
                        m_client.bottom);
}

// Copies the finished buffer. While the buffer is freed there is nothing to copy, and the window
// keeps what it shows.
int32_t MusicPlayView::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_buffer.pixels)
    UiDrawDib(dc, m_buffer.pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
  return 1;
}

// Repaints everything from the background up. The panel is the last control drawn, so it covers
// the others; without a buffer the call does nothing.
void MusicPlayView::DrawAll() {
  if (!m_buffer.pixels || !m_background) return;
  UiBlitBitmap(m_buffer.pixels, m_client.right, m_client.bottom, m_background->pixels,
               m_background->width, m_background->height, 16, 0, 0, 0, 0, m_background->width,
               m_background->height);
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_title, m_coverLabel, m_counter, m_songTitle, m_artist, m_album, m_elapsed, m_total,
           m_volumeLeft, m_volumeRight, m_shuffle, m_bar, m_previous, m_playPause, m_next,
           m_notice})
    if (c) c->Redraw();
  DrawExtras();
  Invalidate(nullptr, FALSE);
}

// Repaints a single control by copying its patch of background back and drawing it again; without
// that copy the old text would show through the new. A label at 20,171 sized 200 by 20 invalidates
// only 20,171 to 220,191.
void MusicPlayView::RepaintControl(TransControl* c) {
  if (!c || !m_buffer.pixels || !m_background) return;
  // The panel lies over the others: with it shown every repaint is whole.
  if (m_notice) return DrawAll();
  // The bar is repainted together with the labels under it, because times or volume change along
  // with it.
  if (c == m_bar) {
    // The band from the line above the bar to the time labels, whole width.
    const int32_t top = BarBandTop(), bottom = m_elapsed->GetTop() + m_elapsed->GetHeight();
    UiBlitBitmap(m_buffer.pixels, m_client.right, m_client.bottom, m_background->pixels,
                 m_background->width, m_background->height, 16, 0, top, 0, top, m_client.right,
                 bottom - top);
    // The band's copy wipes the album line if that lies inside it, so it is drawn again; above the
    // band it was not touched.
    if (m_album->GetTop() >= top) m_album->Redraw();
    // Only the visible pair is drawn, either the volume signs or the two times.
    if (m_volumeDisplay) {
      m_volumeLeft->Redraw();
      m_volumeRight->Redraw();
    } else {
      m_elapsed->Redraw();
      m_total->Redraw();
    }
    m_bar->Redraw();
    const RECT r{0, top, m_client.right, bottom};
    Invalidate(&r, FALSE);
    return;
  }
  UiBlitBitmap(m_buffer.pixels, m_client.right, m_client.bottom, m_background->pixels,
               m_background->width, m_background->height, 16, c->GetLeft(), c->GetTop(),
               c->GetLeft(), c->GetTop(), c->GetWidth(), c->GetHeight());
  c->Redraw();
  const RECT r{c->GetLeft(), c->GetTop(), c->GetLeft() + c->GetWidth(),
               c->GetTop() + c->GetHeight()};
  Invalidate(&r, FALSE);
}

LRESULT MusicPlayView::OnRepaintRequest(LPARAM control) {
  RepaintControl(reinterpret_cast<TransControl*>(control));
  return 0;
}

// Without a list or a binding the index is -1, and MvCounterText is left to word that case.
void MusicPlayView::UpdateCounter() {
  if (!m_counter) return;
  const int32_t count = m_list ? m_list->GetCount() : 0;
  const int32_t index = m_list && m_binding ? m_list->GetIndexOfId(m_binding->GetCurPlayID()) : -1;
  m_counter->SetText(MvCounterText(index, count, MvText(m_resources, 244)).c_str());
  RepaintControl(m_counter);
}

// Reads the current song's texts and cover into the labels, then repaints these four one by one.
// The id comes from the binding, and -1 leaves the texts alone and shows the default cover.
void MusicPlayView::UpdateSong() {
  // Cleared as well as deleted, so that a song without a cover doesn't fall back on the previous
  // one's.
  delete m_cover;
  m_cover = nullptr;
  const int32_t id = m_binding ? m_binding->GetCurPlayID() : -1;
  const std::u16string unknown = MvText(m_resources, 292);
  bool albumUnknown = false;
  if (m_list && id != -1) {
    const std::u16string title = MvValueText(m_list, id, kMvPropTitle);
    const std::u16string artist = MvValueText(m_list, id, kMvPropArtist);
    const std::u16string album = MvValueText(m_list, id, kMvPropAlbum);
    albumUnknown = MvIsUnknown(album.c_str());
    if (!title.empty()) m_songTitle->SetText(MvShown(title.c_str(), unknown).c_str());
    if (!artist.empty()) m_artist->SetText(MvShown(artist.c_str(), unknown).c_str());
    if (!album.empty()) m_album->SetText(MvShown(album.c_str(), unknown).c_str());
    // An album of its own keeps its cover in a file of its own.
    std::u16string coverFile = MvValueText(m_list, id, albumUnknown ? kMediaPropPath : 0xFF09);
    // A song whose album is unknown uses its own path at once; one with an album tries the cover
    // property first and reaches its path only when that is empty.
    if (coverFile.empty()) coverFile = MvValueText(m_list, id, kMediaPropPath);
    // The cover is read at the size of picture 1003, which is also passed with it to the label
    // below; 100 by 100 stands in if that picture is missing.
    UiBitmap* box = Pic(1003);
    m_cover = MvReadCover(m_manager, m_tagReader, coverFile.c_str(), box ? box->width : 100,
                          box ? box->height : 100);
  }
  if (m_cover)
    m_coverLabel->SetIcon(m_cover, Pic(1003), 0);
  else
    m_coverLabel->SetIcon(Pic(1282), Pic(1283), 0);
  RepaintControl(m_coverLabel);
  RepaintControl(m_songTitle);
  RepaintControl(m_artist);
  RepaintControl(m_album);
}

// The id passed in is ignored: both methods ask the binding for the current song, so they agree
// with each other.
void MusicPlayView::OnCurrentChanged(int32_t) {
  UpdateSong();
  UpdateCounter();
}

void MusicPlayView::OnStarted(int32_t) { ShowPauseLook(true); }
void MusicPlayView::OnResumed(int32_t) { ShowPauseLook(true); }
// A pause that arrives while the bar is held leaves the button as it is, so it doesn't flicker
// during a drag.
void MusicPlayView::OnPaused(int32_t) {
  if (!m_transport->BarHeld()) ShowPauseLook(false);
}
// The transport is told first, so the repaint that follows shows its stopped state.
void MusicPlayView::OnStopped(int32_t) {
  m_transport->OnStopped();
  ShowPauseLook(false);
  RepaintBar();
}
// The transport decides what bar and times should show and sets them through this view's methods;
// the band is then repainted once for both.
void MusicPlayView::OnProgress(int32_t, int32_t position, int32_t duration) {
  m_transport->OnProgress(position, duration);
  RepaintBar();
}

void MusicPlayView::OnListFinished() {
  UiNotifyNextWindow(m_window);
  EndDialog(kMvResultListDone);
}

// The navigation link's current view goes back to the window under this
// one whenever the view closes without the user.
void MusicPlayView::OnAborted() {
  // The window underneath is looked up while this dialog still stands above it. The close is
  // posted, so it happens after the player's callback has returned.
  HWND under = WindowUnder();
  PostMessageW(m_window, kUiMsgCloseDialogs, 0, 0);
  MvSetCurrentWindow(under);
}

HWND MusicPlayView::WindowUnder() const { return UiDialogUnder(m_window); }

// Callbacks may ask for this before the button exists, hence the test.
void MusicPlayView::ShowPauseLook(bool pause) {
  if (!m_playPause) return;
  MvShowPauseLook(m_playPause, pause, [this](int32_t id) { return Pic(id); });
  RepaintControl(m_playPause);
}

// Sets the texts without drawing them; they appear with the next repaint of the bar's band.
void MusicPlayView::SetTimes(int32_t elapsed, int32_t total) {
  WCHAR text[16];
  FormatPlayTime(elapsed, text);
  m_elapsed->SetText(text);
  FormatPlayTime(total, text);
  m_total->SetText(text);
}

void MusicPlayView::SetBar(int32_t maximum, int32_t value) {
  m_bar->SetRange(0, maximum);
  m_bar->SetPos(value);
}

// Swaps the bar's pictures between the held and the normal pair; the caller repaints.
void MusicPlayView::SetBarHeld(bool held) {
  m_bar->SetProgressImage(held ? Pic(1315) : Pic(1314), held ? Pic(1316) : Pic(1317));
}

// Muted volume borrows the pictures of a held bar.
void MusicPlayView::SetMutedLook(bool muted) { SetBarHeld(muted); }

// Times and volume signs take turns in the same band. The flag must change together with the
// visibility, because RepaintControl uses it to choose which pair to draw.
void MusicPlayView::ShowVolumeDisplay(bool on) {
  m_volumeDisplay = on;
  m_elapsed->SetVisible(on ? 0 : 1);
  m_total->SetVisible(on ? 0 : 1);
  m_volumeLeft->SetVisible(on ? 1 : 0);
  m_volumeRight->SetVisible(on ? 1 : 0);
}

void MusicPlayView::RepaintBar() { RepaintControl(m_bar); }

// The muted look is applied only while the bar shows the volume; applied at other times it would
// make the song's progress look held.
LRESULT MusicPlayView::OnVolumeNotice() {
  if (m_transport->VolumeMode()) SetMutedLook(m_binding && m_binding->IsMute() == 1);
  RepaintBar();
  return 0;
}

// The panel's timer ends here, and hiding the panel stops it, so it fires once per notice.
LRESULT MusicPlayView::OnTimer(WPARAM id) {
  if (id == kNoticeTimer) {
    HideNotice();
    DrawAll();
    return 0;
  }
  m_transport->OnTimer(uint32_t(id));
  return 0;
}

// lParam is the address of the button. The skip direction is 1 for next and -1 for previous; play
// and pause act on the press, so their release needs no handling.
LRESULT MusicPlayView::OnButtonPressed(LPARAM button) {
  if (button == reinterpret_cast<LPARAM>(m_next))
    m_transport->SkipPressed(1);
  else if (button == reinterpret_cast<LPARAM>(m_previous))
    m_transport->SkipPressed(-1);
  else if (button == reinterpret_cast<LPARAM>(m_playPause))
    m_transport->PlayPausePressed();
  return 0;
}

// Both skip buttons end the same way, as the direction was already given with the press.
LRESULT MusicPlayView::OnButtonReleased(LPARAM button) {
  if (button == reinterpret_cast<LPARAM>(m_next) || button == reinterpret_cast<LPARAM>(m_previous))
    m_transport->SkipReleased();
  return 0;
}

// Falls back to the play button when none is lit. That is null before MakeControls has run, so
// callers test the result.
TransButton* MusicPlayView::Highlighted() const {
  for (TransButton* b : {m_previous, m_playPause, m_next})
    if (b && b->State()) return b;
  return m_playPause;
}

// Sets all three states, which keeps at most one button lit.
void MusicPlayView::HighlightOnly(TransButton* button) {
  for (TransButton* b : {m_previous, m_playPause, m_next})
    if (b) b->SetState(b == button ? 1 : 0);
}

// Moves along previous, play, next and stops at the ends: from previous, a step of -1 gives -1 and
// is put back to 0.
void MusicPlayView::MoveHighlight(int32_t step) {
  TransButton* order[3] = {m_previous, m_playPause, m_next};
  int32_t at = 1;
  for (int32_t i = 0; i < 3; ++i)
    if (order[i] == Highlighted()) at = i;
  at += step;
  if (at < 0) at = 0;
  if (at > 2) at = 2;
  HighlightOnly(order[at]);
  DrawAll();
}

void MusicPlayView::OnEnterKeyDown() {
  if (TransButton* b = Highlighted()) b->Press();
}

void MusicPlayView::OnEnterKeyUp() {
  if (TransButton* b = Highlighted()) b->Release();
}

// Enter presses the highlighted button here and doesn't close the dialog.
LRESULT MusicPlayView::OnOk() {
  OnEnterKeyDown();
  return 0;
}

LRESULT MusicPlayView::OnCancel() {
  Back();
  return 0;
}

// The observer is taken off before Unload, so stopping the music doesn't call back into a view
// that is closing. Clearing m_observing keeps the destructor from doing it a second time.
void MusicPlayView::Back() {
  // Leaving with back stops the music: the binding is released.
  if (m_binding) {
    m_binding->SetObserver(nullptr);
    m_observing = false;
    m_binding->Unload();
  }
  EndDialog(0);
}

// The window underneath is read before the dialog ends and then becomes the current one.
LRESULT MusicPlayView::OnCloseView() {
  HWND under = WindowUnder();
  EndDialog(kMvResultTakenAway);
  MvSetCurrentWindow(under);
  return 0;
}

// Receives the row that PlaylistSongsView sends in pick mode, with wParam as the flag for
// SetPlayIndex.
LRESULT MusicPlayView::OnPickSong(WPARAM flag, LPARAM index) {
  if (m_binding) m_binding->SetPlayIndex(int32_t(index), flag != 0 ? 1 : 0);
  return 0;
}

LRESULT MusicPlayView::OnPen(UINT message, LPARAM point) {
  // The casts keep the sign: a pen dragged to x -5 arrives as 0xFFFB, which would read as 65531
  // without them.
  const int32_t x = int16_t(LOWORD(point)), y = int16_t(HIWORD(point));
  if (message == WM_MOUSEMOVE) {
    if (m_bar) m_bar->HandlePenMove(x, y);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    // A touch removes the panel and still goes on to the control beneath, so no second tap is
    // needed.
    if (m_notice) {
      HideNotice();
      DrawAll();
    }
    // The bar is asked first, then the buttons; the first to take the press ends the search.
    if (m_bar && m_bar->HandlePenDown(x, y)) return 0;
    for (TransButton* b : {m_next, m_playPause, m_previous})
      if (b && b->HandlePenDown(x, y)) {
        // The highlight moves to the touched button, so that a later Enter acts on the same one.
        if (!b->State()) HighlightOnly(b);
        DrawAll();
        return 0;
      }
    return 0;
  }
  if (m_bar && m_bar->HandlePenUp(x, y)) return 0;
  for (TransButton* b : {m_next, m_playPause, m_previous})
    if (b && b->HandlePenUp(x, y)) return 0;
  return 0;
}

// Runs a dialog on top of this view without holding the buffer meanwhile. Scrolling has to stop
// before the buffer is freed and may start again only after MakeBuffer has given the labels new
// pixels.
INT_PTR MusicPlayView::RunOver(SimpleDialog* dialog) {
  if (m_songTitle) m_songTitle->StopScroll();
  FreeBuffer();
  const INT_PTR result = dialog->DoModal(m_resources, kUiDialogTemplate, m_window);
  MakeBuffer();
  if (m_songTitle) m_songTitle->StartScroll();
  DrawAll();
  return result;
}

// The first two entries need a current song and are left out when the id is not above 0.
void MusicPlayView::OptionsMenu() {
  const int32_t id = m_binding ? m_binding->GetCurPlayID() : -1;
  PopupMenuDialog menu(m_resources, MvText(m_resources, 243).c_str(), 29, 54);
  if (id > 0) menu.AddItem(MvText(m_resources, 176).c_str(), 1000, 0);
  if (id > 0) menu.AddItem(MvText(m_resources, 177).c_str(), 1001, 0);
  const bool shuffled = m_binding && m_binding->GetOrderType() == 1;
  menu.AddItem(MvText(m_resources, shuffled ? 272 : 179).c_str(), 1002, 0);
  menu.AddItem(MvText(m_resources, 180).c_str(), 1003, 0);
  menu.AddItem(MvText(m_resources, 181).c_str(), 1004, 0);
  // The same steps as in RunOver, repeated because the menu is started by its own Run.
  if (m_songTitle) m_songTitle->StopScroll();
  FreeBuffer();
  const INT_PTR choice = menu.Run(m_window);
  MakeBuffer();
  if (m_songTitle) m_songTitle->StartScroll();
  DrawAll();
  switch (choice) {
    // Adds the song that was current when the menu opened, even if the player has moved on since;
    // SongInformation asks for the current one again.
    case 1000: AddToPlaylist(id); break;
    case 1001: SongInformation(); break;
    case 1002: ToggleShuffle(); break;
    case 1003: UiNotifyFirstWindow(); break;
    case 1004: MvNavRequest(m_window, kTsNavHandOver, -1, nullptr); break;
    default: break;
  }
}

// Switches the order type between 0 and 1 and saves it at once. The value is read back from the
// binding, so what gets stored is what the player really uses.
void MusicPlayView::ToggleShuffle() {
  if (!m_binding) return;
  if (m_binding->GetOrderType() == 1) {
    m_binding->SetOrderType(0);
    m_shuffle->SetIcon(nullptr, nullptr, 0);
  } else {
    m_binding->SetOrderType(1);
    m_shuffle->SetIcon(Pic(1324), Pic(1325), 0);
  }
  RepaintControl(m_shuffle);
  m_settings.setting.orderType = m_binding->GetOrderType();
  m_settings.binding = m_binding;
  m_settings.position = m_transport->Position();
  WritePlaySettings(&m_settings);
}

// The last argument, 0, makes the page report a tapped row instead of playing it; the pick arrives
// at this window as kMvMsgPickSong while the page is still open.
void MusicPlayView::PickFromList() {
  if (!m_list) return;
  PlaylistSongsView pick(m_resources, m_manager, kMvNowPlayingList, m_list,
                         MvText(m_resources, 501), 0);
  pick.SetPickTarget(m_window);
  RunOver(&pick);
}

// Adds the song to a playlist the user chooses, then shows a short notice with its name.
void MusicPlayView::AddToPlaylist(int32_t song) {
  if (!m_list || song <= 0) return;
  PlaylistChooserDialog chooser(m_resources, MvState().client, 0);
  // Back, cancel or OK with nothing chosen: no add, no panel.
  if (RunOver(&chooser) != 1 || chooser.ResultId() == kMvNoList) return;
  const std::u16string name = chooser.ResultName();
  // A 0 result means that nothing was added, so no notice appears.
  if (!m_list->AddToPlaylist(chooser.ResultId(), song, 1, 1)) return;
  ShowNotice(MvText(m_resources, 186) + u"\n'" + name + u"'");
}

// Replaces an earlier notice. The two flags record which pictures were loaded, so that HideNotice
// releases exactly those.
void MusicPlayView::ShowNotice(const std::u16string& text) {
  HideNotice();
  UiBitmap* back = nullptr;
  UiBitmap* mask = nullptr;
  m_noticeBack = UiLoadResBitmap(1351, &back, 16) != 0;
  m_noticeMask = UiLoadResBitmap(1352, &mask, 16) != 0;
  const bool pictures = m_noticeBack && m_noticeMask;
  m_notice = new TransLabel(m_window, 0, 0, m_client.right, m_client.bottom, m_buffer.pixels,
                            m_buffer.dc, m_client.right, m_client.bottom);
  m_notice->CreateFont(15, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
  m_notice->SetText(text.c_str());
  // Only the panel with pictures gets the timer and goes after 1000 milliseconds. The plain text
  // one covers the client area and stays until a key or the pen removes it.
  if (pictures && back && back->pixels) {
    m_notice->Move((m_client.bottom - back->height) / 2, (m_client.right - back->width) / 2,
                   back->width, back->height);
    m_notice->SetIcon(back, mask, 0);
    SetTimer(kNoticeTimer, 1000, nullptr);
  }
  DrawAll();
}

// Doesn't repaint, so callers that stay open follow it with DrawAll. The label is deleted before
// its pictures are released, because it draws from them.
void MusicPlayView::HideNotice() {
  if (!m_notice) return;
  UiWindow::KillTimer(kNoticeTimer);
  delete m_notice;
  m_notice = nullptr;
  if (m_noticeBack) UiReleaseResBitmap(1351, 16);
  if (m_noticeMask) UiReleaseResBitmap(1352, 16);
  m_noticeBack = m_noticeMask = false;
}

// A key press removes the panel before the message takes its normal way, so the key still does its
// work.
int32_t MusicPlayView::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT* result) {
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && m_notice) {
    HideNotice();
    DrawAll();
  }
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}

// The id is -1 without a binding, so the one test also covers the m_binding call below.
void MusicPlayView::SongInformation() {
  const int32_t id = m_binding ? m_binding->GetCurPlayID() : -1;
  if (!m_list || id == -1) return;
  uint8_t info[40] = {};
  const std::u16string path = MvValueText(m_list, id, kMediaPropPath);
  m_binding->GetMediaInfo(path.c_str(), info);
  SongInfoView view(m_list, id, m_resources, m_cover, info);
  RunOver(&view);
}

// Frees the buffer while the view can't be seen. Player callbacks may still change the texts, but
// painting stops at the missing pixels until OnShown.
LRESULT MusicPlayView::OnHidden() {
  FreeBuffer();
  return 0;
}

// DrawAll paints every control from its present state, which picks up the changes made while the
// view was hidden.
LRESULT MusicPlayView::OnShown() {
  MakeBuffer();
  DrawAll();
  return 0;
}

// The new module is stored first, since the title and the counter read their texts from it.
LRESULT MusicPlayView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(MvText(m_resources, 501).c_str());
  UpdateCounter();
  DrawAll();
  return 0;
}
