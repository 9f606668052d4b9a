// The audiobook player screen: binds the player control library through
// the host's binding, shows the book and follows playback; what the user
// does is BookPlayerOps's. Every control draws into one 16-bit buffer over
// a base picture of the static background.
#include <algorithm>
#include <cstring>

#include "audiobooks/booktext.h"
#include "bookdialogs.h"
#include "ce/gdijournal.h"
#include "ce/wstr.h"
#include "media/sysfile.h"
#include "media/uidialogs.h"
#include "photoview/popupmenu.h"

namespace {

// Setup loads these pictures in one call and gives up if that fails. Each id that the code below
// passes to m_pictures.Get stands in this list, so a new picture needs its id added here as well.
constexpr int32_t kPlayerIds[] = {1342, 1248, 1249, 1245, 1282, 1283, 1003, 1155, 1158,
                                  1159, 1160, 1161, 1164, 1165, 1166, 1193, 1196, 1197,
                                  1198, 1082, 1085, 1086, 1087, 1357, 1358, 1314, 1317,
                                  1315, 1316, 1288, 1289, 1326, 1327, 1328, 1329};
constexpr uint32_t kPropTitle = 0xDC44, kPropSecond = 0xDC9A, kPropThird = 0xDC46;

// The book's row in the host's shared book list. That list is made as the
// application starts, often while the card is still being scanned, and
// hears of the scan's later books only now and then: a book chosen from a
// list opened since may not be in it yet, so the query runs again once.
int32_t SharedIndexOf(CMediaQueryList* books, int32_t id) {
  // Both callers read a negative index as "not listed", so a null list gives the same answer.
  if (!books) return -1;
  const int32_t index = books->GetIndexOfId(id);
  // If the query can't be run again, the negative index from the first lookup is returned. There
  // is one retry, so a book that is still absent after it also ends as negative.
  if (index >= 0 || !books->Open()) return index;
  return books->GetIndexOfId(id);
}

LRESULT Init(void* o, WPARAM, LPARAM) { return DialogOf<AudiobookPlayerDialog>(o)->OnInitDialog(); }
// Answers 1 and does nothing else, for the three messages mapped to it in kRows.
LRESULT Swallow(void*, WPARAM, LPARAM) { return 1; }
LRESULT Pressed(void* o, WPARAM, LPARAM l) {
  return DialogOf<AudiobookPlayerDialog>(o)->OnButtonPressed(l, 1);
}
LRESULT Released(void* o, WPARAM, LPARAM l) {
  return DialogOf<AudiobookPlayerDialog>(o)->OnButtonPressed(l, 0);
}
LRESULT Timer(void* o, WPARAM w, LPARAM) { return DialogOf<AudiobookPlayerDialog>(o)->OnTimer(w); }
LRESULT RedrawControl(void* o, WPARAM, LPARAM) {
  DialogOf<AudiobookPlayerDialog>(o)->Redraw();
  return 0;
}
// A map handler isn't told which message it got, so the message number is built in as the template
// argument. One function body then serves pen down, up and move.
template <UINT M>
LRESULT Pen(void* o, WPARAM, LPARAM l) {
  return DialogOf<AudiobookPlayerDialog>(o)->OnPen(M, l);
}
LRESULT Close(void* o, WPARAM, LPARAM) {
  return DialogOf<AudiobookPlayerDialog>(o)->OnCloseRequest();
}
LRESULT Volume(void* o, WPARAM, LPARAM) {
  return DialogOf<AudiobookPlayerDialog>(o)->OnVolumeNotice();
}
// Without this answer the Windows dialog manager keeps arrows, Enter and Escape for its own
// navigation instead of passing them on as key messages.
LRESULT AllKeys(void*, WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(0xC02, Swallow),
    UI_MAP_MESSAGE(0xC04, Swallow),
    UI_MAP_MESSAGE(0xC05, Swallow),
    UI_MAP_MESSAGE(kUiMsgButtonReleased, Released),
    UI_MAP_MESSAGE(kUiMsgButtonPressed, Pressed),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(kTransMsgRepaint, RedrawControl),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, Pen<WM_LBUTTONDOWN>),
    UI_MAP_MESSAGE(WM_LBUTTONUP, Pen<WM_LBUTTONUP>),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, Pen<WM_MOUSEMOVE>),
    UI_MAP_MESSAGE(kMsgCloseRequest, Close),
    UI_MAP_MESSAGE(kMsgVolumeNotice, Volume),
    UI_MAP_MESSAGE(WM_GETDLGCODE, AllKeys),
    UI_MAP_LAST,
};

}  // namespace

// Links these rows to SimpleDialog's map, so the two form one chain.
const UiMessageMap AudiobookPlayerDialog::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* AudiobookPlayerDialog::GetMessageMap() const { return &s_messageMap; }

// With bookmarks null, Setup opens the book's own list. A nonzero continueMode takes effect only
// if the binding's current book is this one.
AudiobookPlayerDialog::AudiobookPlayerDialog(int32_t recordId, int32_t start, BookList* bookmarks,
                                             int32_t continueMode)
    : m_id(recordId), m_start(start), m_continue(continueMode), m_bookmarks(bookmarks) {
  m_meta = std::make_unique<AudiobookMetadata>();
  // The destructor hands this record to BookFreeCover even if ShowBook never ran, so its cover
  // fields must start as zeros.
  std::memset(static_cast<void*>(m_meta.get()), 0, sizeof(AudiobookMetadata));
  // The ops object works on the same metadata record as the dialog, so m_meta has to exist first.
  m_ops = std::make_unique<BookPlayerOps>(this, m_meta.get(), start);
}

AudiobookPlayerDialog::~AudiobookPlayerDialog() {
  BookUnlistWindow(m_window);
  // The observer is cleared only if this dialog set it: one that failed early must not cut off
  // another observer, and one that did register must not leave the binding a pointer to a
  // destroyed object.
  if (m_observing && Talebook().binding) Talebook().binding->SetObserver(nullptr);
  // Frees only a list opened by Setup; a list passed in by the caller stays the caller's.
  m_ownBookmarks.reset();
  BookFreeCover(m_meta.get());
  FreeBuffers();
  delete m_cover;
}

// Makes the drawing buffer, or returns 1 at once if there is one. It runs first from StartPlayback
// and again after each child dialog that RunChild shows, since FreeBuffers has dropped the old
// buffer by then.
int32_t AudiobookPlayerDialog::BuildBuffers() {
  if (m_section) return 1;
  HDC screen = GetDC(m_window);
  m_dc = CreateCompatibleDC(screen);
  ReleaseDC(m_window, screen);
  UiBitmapInfo info{};
  void* bits = nullptr;
  m_section = UiCreateDibSection(m_dc, m_width, m_height, 5, 0, &info, &bits);
  if (!m_section) return 0;
  // The DC's former bitmap is kept because FreeBuffers must select it back before the section can
  // be deleted.
  m_oldBitmap = SelectObject(m_dc, m_section);
  m_pixels = static_cast<uint16_t*>(bits);
  // The buffer shows in the window: its texts are the window's.
  ce::text_journal_bind(m_dc, m_window);
  // On the first build the controls don't exist yet, hence the null test. On a rebuild they still
  // hold the address of the freed pixels and must be pointed at the new ones.
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_titleBar.get(), m_coverLabel.get(), m_sectionLabel.get(), m_bookTitle.get(),
           m_second.get(), m_third.get(), m_elapsed.get(), m_total.get(), m_volDown.get(),
           m_volUp.get(), m_bar.get(), m_rewind.get(), m_play.get(), m_forward.get()})
    if (c) c->SetDrawTarget(m_pixels, m_dc, m_width, m_height);
  return 1;
}

// Safe to call twice: without a section it returns at once, as when the destructor follows a
// RunChild that didn't rebuild.
void AudiobookPlayerDialog::FreeBuffers() {
  if (!m_section) return;
  ce::text_journal_bind(m_dc, nullptr);
  ce::text_journal_forget(m_window);
  // GDI won't delete a bitmap that is selected into a DC, so the old one goes back first, then the
  // section and the DC are deleted.
  SelectObject(m_dc, m_oldBitmap);
  DeleteObject(m_section);
  DeleteDC(m_dc);
  // The null m_pixels is what makes Redraw, RedrawProgress and OnPaint skip drawing until
  // BuildBuffers runs again.
  m_section = nullptr, m_dc = nullptr, m_pixels = nullptr;
}

LRESULT AudiobookPlayerDialog::OnInitDialog() {
  // Listed before Setup, so a failed start is listed too; the destructor takes the window off
  // again in either case.
  BookListWindow(m_window);
  if (!Setup()) {
    EndDialog(2);
    return 0;
  }
  SetText(kPlayViewText);
  return 0;
}

// Prepares what playback needs, in order: full-screen size, bookmarks, pictures, base picture. A 0
// from any step makes OnInitDialog close the screen with result 2.
int32_t AudiobookPlayerDialog::Setup() {
  PlaceFullScreen();
  PlayerBinding* binding = Talebook().binding;
  CMediaQueryList* books = binding ? binding->GetQueryList3() : nullptr;
  if (!books) return 0;
  if (!m_bookmarks) {
    const int32_t index = SharedIndexOf(books, m_id);
    if (index < 0) return 0;
    // The shared list is moved to this book's row before its result is used to open the bookmarks.
    books->SetCurrent(index, 0);
    m_ownBookmarks = OpenBookList(books->Result(), kBookQueryBookmarks);
    if (!m_ownBookmarks) return 0;
    // m_bookmarks only points at the list; m_ownBookmarks owns it and keeps it alive until the
    // destructor.
    m_bookmarks = m_ownBookmarks.get();
  }
  if (!m_pictures.Load(kPlayerIds, int32_t(sizeof kPlayerIds / sizeof kPlayerIds[0]))) return 0;
  RECT client{};
  ::GetClientRect(m_window, &client);
  // Measured after PlaceFullScreen. The base picture and the drawing buffer both use this size,
  // which lets Redraw copy one straight over the other.
  m_width = client.right, m_height = client.bottom;
  // The base picture: the background with the decoration blended over it.
  m_base.assign(size_t(m_width) * m_height, 0xFFFF);
  const UiBitmap* bg = m_pictures.Get(1342);
  // Where the background picture doesn't reach, the 0xFFFF fill stays, which is white in 16-bit
  // colour.
  UiBlitBitmap(m_base.data(), m_width, m_height, bg->pixels, bg->width, bg->height,
               bg->bitsPerPixel, 0, 0, 0, 0, bg->width, bg->height);
  UiAlphaBlend(m_base.data(), 0, 45, m_width, m_height, m_pictures.Get(1248), m_pictures.Get(1249),
               0, 0, -1, -1);
  // Comes last because ShowBook already draws the screen from the base picture and the loaded
  // pictures.
  return StartPlayback();
}

// Must follow BuildBuffers: each control receives m_pixels and m_dc in its constructor.
void AudiobookPlayerDialog::MakeControls() {
  const HWND w = m_window;
  // Text is white and vertically centred; align adds only the horizontal placement.
  auto label = [&](int32_t x, int32_t y, int32_t cw, int32_t ch, int32_t points, int32_t bold,
                   UINT align) {
    auto l = std::make_unique<TransLabel>(w, x, y, cw, ch, m_pixels, m_dc, m_width, m_height);
    l->CreateFont(points, 0x00FFFFFF, kUiFontFace, bold, 0, align | DT_VCENTER);
    return l;
  };
  // Left edge that centres a 200-pixel label: on a 240-pixel screen (240 - 200) / 2 = 20.
  const int32_t c = (m_width - 200) / 2;
  m_titleBar =
      label(0, 23, m_pictures.Width(1245, m_width), m_pictures.Height(1245, 22), 15, 1, DT_LEFT);
  m_titleBar->SetIcon(m_pictures.Get(1245), nullptr, 3);
  m_titleBar->SetMargins(0, 5, 0, 0);
  m_titleBar->SetText(BookText(501).c_str());
  m_coverLabel = label(65, 54, 114, 114, 12, 0, DT_CENTER);
  m_sectionLabel = label(c, 172, 200, 12, 12, 1, DT_CENTER);
  m_bookTitle = label(c, 187, 200, 12, 12, 1, DT_CENTER);
  m_second = label(c, 202, 200, 12, 12, 0, DT_CENTER);
  m_third = label(c, 217, 200, 12, 12, 0, DT_CENTER);
  m_bar = std::make_unique<SectionProgressBar>(
      w, 14, 232, 212, 6, m_pixels, m_dc, m_width, m_height, m_pictures.Get(1357),
      m_pictures.Get(1358), m_pictures.Get(1314), m_pictures.Get(1317), m_pictures.Get(1288),
      m_pictures.Get(1289), m_pictures.Get(1315), m_pictures.Get(1316));
  m_bar->SetListener(this);
  // The time labels share the row at y 238 with the volume icons: elapsed spans x 14 to 94 and the
  // left icon 10 to 30, total spans 144 to 224 and the right icon 210 to 230. They overlap, so
  // ApplyState shows one pair at a time.
  m_elapsed = label(14, 238, 80, 20, 12, 1, DT_LEFT);
  m_elapsed->SetText(BookText(337).c_str());
  m_total = label(144, 238, 80, 20, 12, 1, DT_RIGHT);
  m_total->SetText(BookText(338).c_str());
  m_volDown = label(10, 238, 20, 20, 12, 0, DT_CENTER);
  m_volDown->SetIcon(m_pictures.Get(1326), m_pictures.Get(1327), 3);
  m_volDown->SetVisible(0);
  m_volUp = label(210, 238, 20, 20, 12, 0, DT_CENTER);
  m_volUp->SetIcon(m_pictures.Get(1328), m_pictures.Get(1329), 3);
  m_volUp->SetVisible(0);
  // Takes the normal pictures before the pressed ones, while TransButton wants the pressed pair
  // first and once more at the end. The buttons are 53 pixels square, 78 apart, which leaves gaps
  // of 25.
  auto button = [&](int32_t x, int32_t normal, int32_t normalMask, int32_t pressed,
                    int32_t pressedMask) {
    return std::make_unique<TransButton>(
        m_pictures.Get(pressed), m_pictures.Get(pressedMask), m_pictures.Get(normal),
        m_pictures.Get(normalMask), nullptr, nullptr, m_pictures.Get(pressed),
        m_pictures.Get(pressedMask), w, x, 267, 53, 53, m_pixels, m_dc, m_width, m_height);
  };
  m_rewind = button(18, 1196, 1197, 1193, 1198);
  m_play = button(96, 1164, 1165, 1161, 1166);
  m_forward = button(174, 1085, 1086, 1082, 1087);
  m_play->SetFocusFlag(1);
}

// Builds the screen, reads the book, then either joins playback that is already running or binds
// the player anew. The metadata must be read before that choice, since its format decides the
// controller type and its duration is passed to Continue.
int32_t AudiobookPlayerDialog::StartPlayback() {
  PlayerBinding* binding = Talebook().binding;
  if (!binding) return 0;
  if (!BuildBuffers()) return 0;
  MakeControls();
  SetForegroundWindow(m_window);
  WCHAR path[260] = {};
  CMediaQueryList* books = binding->GetQueryList3();
  if (!books->GetItemText(m_id, 1, path, 260)) return 0;
  m_path = path;
  if (!ShowBook(path)) return 0;
  // The player already has this book, so neither Bind nor SetView is called. The position comes
  // from the binding, the length from the metadata.
  if (m_continue && binding->GetCurPlayID() == m_id) {
    int32_t position = 0, duration = 0;
    binding->GetPlayProgress(&position, &duration);
    m_ops->Continue(position, int32_t(m_meta->duration));
    binding->SetObserver(this);
    m_observing = 1;
    Redraw();
    return 1;
  }
  const int32_t type =
      m_meta->format == kBookFormatMedia ? kControllerBookOnPlaycore : kControllerBook;
  if (!binding->Bind(Talebook().manager,
                     Talebook().navLink ? Talebook().navLink->PlayerLink() : nullptr, type))
    return 0;
  binding->SetObserver(this);
  m_observing = 1;
  const int32_t index = SharedIndexOf(books, m_id);
  // Stays 1 if the book isn't in the shared list or the binding has no SetViewEntry; otherwise
  // SetView's result decides. The screen opens in any case, but a nonzero value blocks the
  // buttons, OnOk and the bookmark list.
  int32_t unavailable = 1;
  if (index >= 0) {
    binding->state = 3;
    binding->Stop();
    unavailable = binding->SetViewEntry ? binding->SetView(books, index, m_ops->State().saved) : 1;
  }
  m_ops->SetUnavailable(unavailable);
  Redraw();
  return 1;
}

// Reads one text of this book from the host's list, or gives an empty string when there is no list
// or no value. The binding must not be null; StartPlayback has checked it before ShowBook comes
// here.
std::u16string AudiobookPlayerDialog::RecordText(uint32_t property) {
  WCHAR text[260] = {};
  CMediaQueryList* books = Talebook().binding->GetQueryList3();
  // The size is in bytes: 260 characters of 2 bytes each.
  int32_t size = 520;
  if (!books || !books->GetItemValue(m_id, 1, property, text, &size)) return {};
  // A value that fills the whole buffer could lack a terminator, so the last character is forced
  // to zero.
  text[259] = 0;
  return text;
}

int32_t AudiobookPlayerDialog::ShowBook(const WCHAR* path) {
  if (!ReadAudiobookMetadata(path, m_meta.get(), 1)) return 0;
  // A recorded size beyond the buffer's capacity would make the decoder read past its end. With a
  // capacity of 4096, a size of 5000 skips the cover.
  if (m_meta->cover && m_meta->coverSize > 0 && m_meta->coverSize <= m_meta->coverCapacity) {
    if (SysFile* f = SysMemFileOpen(m_meta->cover, int32_t(m_meta->coverSize))) {
      UiDecodeImage(Talebook().manager, f, &m_cover, 5);
      SysFileClose(f);
    }
  }
  const int32_t duration = int32_t(m_meta->duration);
  // The ops state must know the new length before Redraw below, which fills the controls from that
  // state.
  m_ops->ShowBook(duration);
  m_bar->SetSectionCount(BookSectionCount(m_meta.get()));
  m_bar->SetSectionStarts(m_meta->sections);
  if (m_cover && m_cover->pixels)
    m_coverLabel->SetIcon(m_cover, m_pictures.Get(1003), 3);
  else
    m_coverLabel->SetIcon(m_pictures.Get(1282), m_pictures.Get(1283), 3);
  m_bookTitle->SetText(RecordText(kPropTitle).c_str());
  m_second->SetText(RecordText(kPropSecond).c_str());
  m_third->SetText(RecordText(kPropThird).c_str());
  Redraw();
  return 1;
}

// Copies the ops state into the controls without drawing anything; Redraw and RedrawProgress call
// it first, then draw. Screen changes therefore belong in the state, as values set directly on
// these controls are overwritten at the next redraw.
void AudiobookPlayerDialog::ApplyState() {
  const BookScreenState& s = m_ops->State();
  m_sectionLabel->SetText(FormatWithNumber(BookText(219).c_str(), s.section).c_str());
  m_elapsed->SetText(PlayTimeText(s.elapsed).c_str());
  m_total->SetText(PlayTimeText(s.total).c_str());
  m_elapsed->SetVisible(!s.volumeIcons), m_total->SetVisible(!s.volumeIcons);
  m_volDown->SetVisible(s.volumeIcons), m_volUp->SetVisible(s.volumeIcons);
  // Keeps the range from turning round: barMin 100 with barMax 0 gives 100 to 100.
  m_bar->SetRange(s.barMin, std::max(s.barMin, s.barMax));
  m_bar->SetPos(s.barPos);
  m_bar->SetStyle(s.barStyle);
  m_bar->SetProgressImage(m_pictures.Get(s.barMuted ? 1315 : 1314),
                          m_pictures.Get(s.barMuted ? 1316 : 1317));
  // Both sets follow the order used in MakeControls, pressed pair, normal pair, nulls, pressed
  // pair again, so the two looks can be swapped freely.
  if (s.pauseLook)
    m_play->SetImages(m_pictures.Get(1155), m_pictures.Get(1160), m_pictures.Get(1158),
                      m_pictures.Get(1159), nullptr, nullptr, m_pictures.Get(1155),
                      m_pictures.Get(1160));
  else
    m_play->SetImages(m_pictures.Get(1161), m_pictures.Get(1166), m_pictures.Get(1164),
                      m_pictures.Get(1165), nullptr, nullptr, m_pictures.Get(1161),
                      m_pictures.Get(1166));
  // The marks are 0 rewind, 1 play, 2 forward; a negative mark leaves all three without focus.
  m_rewind->SetFocusFlag(m_mark == 0), m_play->SetFocusFlag(m_mark == 1);
  m_forward->SetFocusFlag(m_mark == 2);
}

// Does nothing before the controls exist or while a child dialog runs with the buffer freed.
void AudiobookPlayerDialog::Redraw() {
  if (!m_pixels || !m_bar) return;
  ApplyState();
  // The whole screen drawn anew: the texts drawn before go.
  ce::text_journal_forget(m_window);
  // Restoring the base wipes the old controls, so texts and blended pictures don't pile up on
  // their earlier drawing.
  std::copy(m_base.begin(), m_base.end(), m_pixels);
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_titleBar.get(), m_coverLabel.get(), m_sectionLabel.get(), m_bookTitle.get(),
           m_second.get(), m_third.get(), m_elapsed.get(), m_total.get(), m_volDown.get(),
           m_volUp.get(), m_bar.get(), m_rewind.get(), m_play.get(), m_forward.get()})
    c->Redraw();
  // FALSE skips erasing the window background; OnPaint covers it from the buffer, so erasing would
  // only flicker.
  InvalidateRect(m_window, nullptr, FALSE);
}

// The cheaper redraw for frequent position changes. It leaves the title bar, cover, book title and
// buttons as they are on screen, so a change to the play button's look needs Redraw instead.
void AudiobookPlayerDialog::RedrawProgress() {
  if (!m_pixels || !m_bar) return;
  ApplyState();
  // The section label, then the band from the second text line to the
  // bottom of the time labels, restored and drawn again.
  const int32_t bandTop = 202, bandBottom = std::min(258, m_height);
  // The label is narrower than the screen, so its rows are restored one by one. At a width of 240
  // that is columns 20 to 219 of rows 172 to 183.
  const RECT section{m_sectionLabel->GetLeft(), m_sectionLabel->GetTop(),
                     m_sectionLabel->GetLeft() + m_sectionLabel->GetWidth(),
                     m_sectionLabel->GetTop() + m_sectionLabel->GetHeight()};
  for (int32_t y = section.top; y < section.bottom && y < m_height; ++y)
    std::copy_n(m_base.begin() + y * m_width + section.left, section.right - section.left,
                m_pixels + y * m_width + section.left);
  // The band spans the full width, so its rows lie together in memory and one copy does it: 202 to
  // 258 is 56 rows.
  std::copy_n(m_base.begin() + bandTop * m_width, (bandBottom - bandTop) * m_width,
              m_pixels + bandTop * m_width);
  const RECT band{0, bandTop, m_width, bandBottom};
  // Only texts inside the two restored areas are dropped from the journal; the others are still on
  // screen.
  ce::text_journal_forget(m_window, &section);
  ce::text_journal_forget(m_window, &band);
  m_sectionLabel->Redraw();
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_second.get(), m_third.get(), m_elapsed.get(), m_total.get(), m_volDown.get(),
           m_volUp.get(), m_bar.get()})
    c->Redraw();
  InvalidateRect(m_window, &section, FALSE);
  InvalidateRect(m_window, &band, FALSE);
}

LRESULT AudiobookPlayerDialog::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_window, &ps);
  // Painting just copies the buffer. BeginPaint and EndPaint run even without one, because a
  // window left invalid would be sent WM_PAINT again and again.
  if (m_pixels) UiDrawDib(dc, m_pixels, m_width, m_height, 16, 0, 0, 0, 0, -1);
  EndPaint(m_window, &ps);
  return 1;
}

void AudiobookPlayerDialog::OnStopped(int32_t) {
  m_ops->OnStopped();
  Redraw();
}

// Can arrive while a child dialog is open: the state is still updated, and the drawing is skipped
// until the buffer is back.
void AudiobookPlayerDialog::OnProgress(int32_t, int32_t position, int32_t duration) {
  m_ops->OnProgress(position, duration);
  RedrawProgress();
}

void AudiobookPlayerDialog::OnListFinished() {
  // A dialog opened over this one closes first.
  const std::vector<HWND> open = UiOpenDialogs();
  // The entry after this window is the dialog over it: with {library, player, list}, i = 1 posts
  // to the list. If the player is last, nothing is posted. Posting lets this callback return
  // before the other dialog handles the message.
  for (size_t i = 0; i + 1 < open.size(); ++i)
    if (open[i] == m_window) PostMessageW(open[i + 1], kUiMsgCloseDialogs, 0, 0);
  EndDialog(kResultFinished);
}

// The navigation link's current view goes back to the book list under the
// player.
void AudiobookPlayerDialog::OnAborted() {
  // Looked up before CloseFromHere, while this window still has its place among the open dialogs.
  HWND under = UiDialogUnder(m_window);
  CloseFromHere();
  if (Talebook().navLink) Talebook().navLink->SetCurrentWindow(under);
}

LRESULT AudiobookPlayerDialog::OnCloseRequest() {
  if (Talebook().navLink) Talebook().navLink->SetCurrentWindow(UiDialogUnder(m_window));
  // Its own result code lets the caller tell this ending from Back (0), a failed start (2) and a
  // finished list.
  EndDialog(kResultClosedByRequest);
  return 0;
}

LRESULT AudiobookPlayerDialog::OnVolumeNotice() {
  m_ops->OnMuteNotice();
  Redraw();
  return 0;
}

LRESULT AudiobookPlayerDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  // The title is otherwise set once, in MakeControls, so it must be fetched again after the
  // resources have changed. The null test covers a change that comes before the controls exist.
  if (m_titleBar) m_titleBar->SetText(BookText(501).c_str());
  Redraw();  // the section label's text 219 too
  return 0;
}

LRESULT AudiobookPlayerDialog::OnCancel() {
  OnBackKeyDown();
  return 0;
}

// The ops object decides whether Back leaves the screen. If it returns 0, the dialog stays open
// and only shows the changed state; otherwise the player is unloaded before the dialog ends.
void AudiobookPlayerDialog::OnBackKeyDown() {
  if (m_ops->Back()) {
    Talebook().binding->Unload();
    EndDialog(0);
    return;
  }
  Redraw();
}

LRESULT AudiobookPlayerDialog::OnOk() {
  if (!m_ops->Unavailable()) PressMarked(1);
  return 0;
}

// The mark stops at the ends and doesn't wrap: from 2 a step of 1 stays at 2. With no mark yet, a
// forward step starts at 2 and a backward one at 0.
void AudiobookPlayerDialog::MoveMark(int32_t step) {
  if (m_mark < 0)
    m_mark = step > 0 ? 2 : 0;
  else
    m_mark = std::clamp(m_mark + step, 0, 2);
  Redraw();
}

void AudiobookPlayerDialog::PressMarked(int32_t down) {
  // Play is the fallback, for mark 1 as well as for no mark.
  TransButton* b = m_mark == 0 ? m_rewind.get() : m_mark == 2 ? m_forward.get() : m_play.get();
  if (b) OnButtonPressed(reinterpret_cast<LPARAM>(b), down);
}

// Shared end point for button messages and for keys through PressMarked; the sender is recognised
// by its control's address.
LRESULT AudiobookPlayerDialog::OnButtonPressed(LPARAM sender, int32_t pressed) {
  if (m_ops->Unavailable()) return 0;
  if (sender == reinterpret_cast<LPARAM>(m_rewind.get()) ||
      sender == reinterpret_cast<LPARAM>(m_forward.get())) {
    // Seeking lasts from press to release, with -1 for rewind and 1 for forward, so a press must
    // be followed by a release to stop it. Play acts on the press alone.
    if (pressed)
      m_ops->SeekStart(sender == reinterpret_cast<LPARAM>(m_rewind.get()) ? -1 : 1);
    else
      m_ops->SeekStop();
  } else if (sender == reinterpret_cast<LPARAM>(m_play.get()) && pressed) {
    m_ops->TogglePlay();
  }
  Redraw();
  return 0;
}

LRESULT AudiobookPlayerDialog::OnTimer(WPARAM id) {
  // A seek step changes only the section, the times and the bar, which RedrawProgress covers.
  if (id == kSeekTimer) {
    m_ops->OnSeekTimer();
    RedrawProgress();
  } else if (id == kVolumeTimer) {
    m_ops->OnVolumeTimer();
    Redraw();
  }
  return 0;
}

LRESULT AudiobookPlayerDialog::OnPen(UINT message, LPARAM point) {
  // Pen positions are signed: 0xFFFE has to become -2, not 65534, when the pen is left of or above
  // the window.
  const int32_t x = int16_t(LOWORD(point)), y = int16_t(HIWORD(point));
  if (!m_bar) return 0;
  // Moves concern the bar alone and return without a full redraw, as they come in quick
  // succession.
  if (message == WM_MOUSEMOVE) return m_bar->HandlePenMove(x, y);
  for (TransControl* c : std::initializer_list<TransControl*>{m_bar.get(), m_forward.get(),
                                                              m_play.get(), m_rewind.get()}) {
    const int32_t taken = message == WM_LBUTTONDOWN ? c->HandlePenDown(x, y) : c->HandlePenUp(x, y);
    if (!taken) continue;
    // Touching a button also moves the key mark to it; touching the bar leaves the mark where it
    // was.
    if (message == WM_LBUTTONDOWN)
      m_mark = c == m_rewind.get() ? 0 : c == m_play.get() ? 1 : c == m_forward.get() ? 2 : m_mark;
    break;
  }
  Redraw();
  return 1;
}

void AudiobookPlayerDialog::SaveBookmark(int32_t position) {
  AddBookmark(m_bookmarks, m_id, position);
}

// Runs a child dialog without this screen's buffer. DoModal has its own message loop, so playback
// callbacks can arrive meanwhile and find m_pixels null. After kUiDialogClosedFromHere nothing is
// rebuilt.
INT_PTR AudiobookPlayerDialog::RunChild(SimpleDialog* child) {
  FreeBuffers();
  const INT_PTR result = child->DoModal(Talebook().resources, kUiDialogTemplate, m_window);
  if (result != kUiDialogClosedFromHere && BuildBuffers()) Redraw();
  return result;
}

void AudiobookPlayerDialog::SectionList() {
  SectionListDialog list(m_meta.get());
  if (RunChild(&list) == kSectionChosen)
    m_ops->JumpTo(int32_t(BookSectionStart(m_meta.get(), list.ChosenIndex())));
  // RunChild has drawn the state from before the jump, so the new position needs another redraw.
  // If the buffer wasn't rebuilt, this does nothing.
  Redraw();
}

void AudiobookPlayerDialog::BookmarkList() {
  if (m_ops->Unavailable() || !m_bookmarks) return;
  BookmarkListDialog list(m_bookmarks, m_meta.get());
  if (RunChild(&list) == kBookmarkChosen)
    m_ops->JumpTo(BookmarkPosition(m_bookmarks->list->GetItemId(list.ChosenIndex())));
  Redraw();
}

void AudiobookPlayerDialog::BookInfo() {
  BookInfoDialog info(m_cover, m_meta.get());
  RunChild(&info);
}

// Takes the ids OptionsMenu gives its items; any other menu result falls to the default and does
// nothing.
void AudiobookPlayerDialog::Command(int32_t command) {
  switch (command) {
    case 1002: BookInfo(); break;
    case 1007: SectionList(); break;
    case 1003: BookmarkList(); break;
    case 1000: m_ops->EnterBookmarkMode(), Redraw(); break;
    case 1004: CloseWholeLibrary(); break;
    case 5:
      if (Talebook().navLink)
        Talebook().navLink->Request(m_window, kTalebookNavHandOver, -1, nullptr);
      break;
    default: break;
  }
}

void AudiobookPlayerDialog::OptionsMenu() {
  PopupMenuDialog menu(Talebook().resources, BookText(243).c_str(), 29, 54);
  menu.AddItem(BookText(207).c_str(), 1002, 0);
  menu.AddItem(BookText(50010).c_str(), 1007, 0);
  menu.AddItem(BookText(208).c_str(), 1003, 0);
  // In bookmark mode the menu keeps only its first three items.
  if (!m_ops->BookmarkMode()) {
    menu.AddItem(BookText(205).c_str(), 1000, 0);
    menu.AddItem(BookText(209).c_str(), 1004, 0);
    menu.AddItem(BookText(210).c_str(), 5, 0);
  }
  // The menu runs straight on the window, not through RunChild, so the buffer stays and playback
  // goes on being drawn beneath it.
  const INT_PTR r = menu.Run(m_window);
  if (r != kUiDialogClosedFromHere) Command(int32_t(r));
}
