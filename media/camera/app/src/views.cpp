// The camera's screens.
#include "camapp/views.h"

#include "camapp/bridge.h"

namespace camapp::views {

using camui::Color;
using camui::Create;
using camui::MarkObject;
using camui::StringFromWide;
namespace Resources = camui::Resources;

CAMUI_DEFINE_CLASS(CBaseView, "RootUnit::CBaseView", Core::Group);
CAMUI_DEFINE_CLASS(StateView, "RootUnit::StateView", CBaseView);
CAMUI_DEFINE_CLASS(CZoom, "Control::CZoom", CBaseView);
CAMUI_DEFINE_CLASS(CListItem, "Control::CListItem", CBaseView);
CAMUI_DEFINE_CLASS(PhotoPreviewView, "RootUnit::PhotoPreviewView", StateView);
CAMUI_DEFINE_CLASS(VideoPreviewView, "RootUnit::VideoPreviewView", StateView);
CAMUI_DEFINE_CLASS(VideoRecordingView, "RootUnit::VideoRecordingView", StateView);
CAMUI_DEFINE_CLASS(PhotoVideoReviewView, "RootUnit::PhotoVideoReviewView", StateView);
CAMUI_DEFINE_CLASS(ReviewView, "RootUnit::ReviewView", StateView);
CAMUI_DEFINE_CLASS(PhotoReviewView, "RootUnit::PhotoReviewView", ReviewView);
CAMUI_DEFINE_CLASS(PhotoMainReviewView, "RootUnit::PhotoMainReviewView", ReviewView);
CAMUI_DEFINE_CLASS(VideoReviewView, "RootUnit::VideoReviewView", ReviewView);
CAMUI_DEFINE_CLASS(VideoMainReviewView, "RootUnit::VideoMainReviewView", ReviewView);
CAMUI_DEFINE_CLASS(AppRoot, "RootUnit::AppRoot", Core::Root);

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kBlack240{0, 0, 0, 240};

Resources::Bitmap* Bitmap(const camui::ResourceEntry* table) {
  return table ? camui::Resource<Resources::Bitmap>(table) : nullptr;
}
Resources::Font* Font(const camui::ResourceEntry* table) {
  return table ? camui::Resource<Resources::Font>(table) : nullptr;
}

const CameraState& State() {
  static const CameraState kNone{};
  const CameraState* s = BridgeGetCameraState();
  return s ? *s : kNone;
}

void InitImage(Views::Image& image, XObject* owner, Rect bounds, const camui::ResourceEntry* bitmap,
               bool autoSize) {
  image.Init(owner, nullptr);
  image.SetBounds(bounds);
  image.SetBitmap(Bitmap(bitmap));
  if (autoSize) image.SetAutoSize(1);
}

// A small outlined white text.
void InitLabel(Views::Text& text, XObject* owner, Rect bounds, const char16_t* content,
               Color effectColour) {
  text.Init(owner, nullptr);
  text.SetBounds(bounds);
  text.SetFont(Font(GetArtwork().smallFont));
  text.SetString(StringFromWide(content));
  text.SetHorzAlign(Views::kAlignCentre);
  text.SetVertAlign(Views::kAlignCentre);
  text.SetColor(kWhite);
  text.SetEffect(1);
  text.SetEffectColor(effectColour);
}

// The menu button of the previews: mode 3 while the pen is on it.
void InitMenuButton(Views::Image& button, XObject* owner) {
  InitImage(button, owner, Rect{15, 229, 51, 255}, GetArtwork().menuButton, true);
  button.SetMode3Bitmap(Bitmap(GetArtwork().menuButtonPressed));
  button.SetMode(1);
}

// Touches on a preview's menu button; the view's refresh follows.
int32_t MenuButtonEvent(StateView* view, Views::Image& button, Core::Event* event) {
  auto* e = camui::Cast<Core::KeyEvent>(event);
  if (!e) return 0;
  const Rect b = button.GetBounds();
  const int32_t inside =
      view->HitTest(b.x1, b.y1, b.x2, b.y2, e->x, e->y, button.visible && button.GetMode() != 2);
  const int32_t before = button.GetMode();
  // An image's mode shows at its next redraw only.
  auto shown = [&] {
    if (button.GetMode() != before) button.Invalidate();
  };
  switch (e->code) {
    case Core::kPenDown:
      if (inside) button.SetMode(3);
      shown();
      view->Refresh();
      return 1;
    case Core::kPenUp:
      if (inside) {
        button.SetMode(1);
        shown();
        view->Refresh();
        view->PostAction(28);
      }
      return 1;
    case Core::kFrameUpdate: view->Refresh(); return 1;
    case Core::kPenMove:
      button.SetMode(inside ? 3 : 1);
      shown();
      view->Refresh();
      return 1;
    default: return 0;
  }
}

void ShowFrame(Views::Image& frame, int32_t selector) {
  frame.SetBitmap(Bitmap(selector ? GetArtwork().frameA : GetArtwork().frameB));
}

// The marker moves (and the control redraws) only for a new level.
void UpdateZoom(CZoom& zoom) {
  if (zoom.Level != State().CameraZoom) zoom.SetLevel(State().CameraZoom);
}

XString TwoDigits(uint32_t v) {
  XString s = camui::StringFromInt(int32_t(v), 0);
  return v < 10 ? camui::StringConcat(StringFromWide(u"0"), s) : s;
}

}  // namespace

int32_t ViewKindOf(int32_t state) {
  static constexpr int32_t kKinds[8] = {1, 4, 6, 2, 5, 3, 7, 8};
  return state >= 0 && state <= 7 ? kKinds[state] : 1;
}

XString TimeText(uint32_t seconds) {
  const uint32_t h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
  XString colon = StringFromWide(u":");
  return camui::StringConcat(camui::StringConcat(camui::StringConcat(TwoDigits(h), colon),
                                                 camui::StringConcat(TwoDigits(m), colon)),
                             TwoDigits(s));
}

// ---- CBaseView ------------------------------------------------------------------

void CBaseView::Init(XObject* o, const void* a) {
  Core::Group::Init(o, a);
  cls = &Class;
}
void CBaseView::Done() {
  if (!cls) return;
  cls = &Core::Group::Class;
  Core::Group::Done();
}
int32_t CBaseView::HitTest(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y,
                           int32_t enabled) {
  return enabled && x1 <= x && x <= x2 && y1 <= y && y <= y2 ? 1 : 0;
}
void CBaseView::PostAction(int32_t action) { PostViewAction(action); }
int32_t CBaseView::GetViewKind() { return ViewKindOf(State().ViewState); }

void StateView::Mark() {
  MarkObject(onStateChange.object);
  CBaseView::Mark();
}

// Every setter that changes the look invalidates its own area, so a
// refresh that changes nothing redraws nothing and the bridge keeps its
// overlay (a picture a second while recording costs only the blend).
void StateView::Refresh() {
  if (GetViewKind() == Kind()) {
    Update();
  } else {
    camui::SendSignal(onStateChange.object, onStateChange.method, this);
  }
}

// ---- CZoom ----------------------------------------------------------------------

void CZoom::Init(XObject* o, const void* a) {
  CBaseView::Init(o, a);
  cls = &Class;
  const Artwork& art = GetArtwork();
  InitImage(bar, this, Rect{14, 40, 226, 55}, art.zoomBar, false);
  InitImage(marker, this, Rect{20, 41, 35, 50}, art.zoomMarker, false);
  Level = 1;
  InitImage(icon, this, Rect{119, 6, 135, 23}, art.zoomIcon, false);
  InitLabel(labels[0], this, Rect{5, 24, 48, 38}, u"100%", kBlack240);
  InitLabel(labels[1], this, Rect{106, 25, 149, 39}, u"200%", kBlack240);
  InitLabel(labels[2], this, Rect{195, 25, 238, 39}, u"300%", kBlack240);
  Add(&bar, 0);
  Add(&marker, 0);
  Add(&icon, 0);
  for (auto& l : labels) Add(&l, 0);
  SetBounds(Rect{0, 0, 240, 70});
  PlaceMarker();
}
void CZoom::ReInit() {
  bar.ReInit();
  marker.ReInit();
  icon.ReInit();
  for (auto& l : labels) l.ReInit();
}
void CZoom::Done() {
  if (!cls) return;
  for (auto& l : labels) l.Done();
  icon.Done();
  marker.Done();
  bar.Done();
  CBaseView::Done();
}
void CZoom::Mark() {
  MarkObject(&bar);
  MarkObject(&marker);
  MarkObject(&icon);
  for (auto& l : labels) MarkObject(&l);
  CBaseView::Mark();
}
void CZoom::SetLevel(int32_t level) {
  Level = level;
  PlaceMarker();
}
void CZoom::PlaceMarker() {
  const Rect b = bar.GetBounds();
  int32_t x1 = 0, x2 = 0;
  switch (Level) {
    case 1: x1 = b.x1 + 2, x2 = x1 + 13; break;
    case 2: x1 = b.x1 + (b.x2 - b.x1) / 2, x2 = x1 + 13; break;
    case 3: x2 = b.x2 - 2, x1 = x2 - 13; break;
    default: x1 = b.x2, x2 = x1 + 13; break;
  }
  const Rect m = marker.GetBounds();
  marker.SetBounds(Rect{x1, m.y1, x2, m.y2});
  Invalidate();
}

// ---- CListItem ------------------------------------------------------------------

void CListItem::Init(XObject* o, const void* a) {
  CBaseView::Init(o, a);
  cls = &Class;
  background.Init(this, nullptr);
  caption.Init(this, nullptr);
  Add(&background, 0);
  Add(&caption, 0);
  SetBounds(Rect{0, 0, 186, 30});
  camui::StringAssign(&Caption, StringFromWide(u"Ok"));
  background.SetBitmap(Bitmap(GetArtwork().item));
  background.SetBounds(Rect{0, 0, 160, 40});
  caption.SetBounds(Rect{0, 0, 182, 24});
  caption.SetFont(Font(GetArtwork().largeFont));
  caption.SetSystemText(1);
  caption.SetHorzAlign(Views::kAlignStart);
  caption.SetVertAlign(Views::kAlignCentre);
  caption.SetColor(kBlack);
  caption.SetEffect(0);
  caption.SetEffectColor(kBlack);
  caption.SetString(StringFromWide(u"Text"));
  PlaceCaption();
}
void CListItem::ReInit() {
  background.ReInit();
  caption.ReInit();
}
void CListItem::Done() {
  if (!cls) return;
  camui::StringRelease(&Caption);
  caption.Done();
  background.Done();
  CBaseView::Done();
}
void CListItem::Mark() {
  MarkObject(&background);
  MarkObject(&caption);
  CBaseView::Mark();
}
void CListItem::SetBounds(Rect r) {
  CBaseView::SetBounds(r);
  const int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  caption.SetBounds(Rect{10, 0, w, h});
  background.SetBounds(Rect{0, 0, w, h});
}
void CListItem::PlaceCaption() { caption.SetBounds(Rect{10, 0, bounds.x2, bounds.y2}); }
void CListItem::SetCaption(XString text) {
  camui::StringAssign(&Caption, text);
  caption.SetString(Caption);
  Invalidate();
}
void CListItem::SetSelected(int32_t flag) {
  Selected = flag;
  background.SetBitmap(Bitmap(GetSelected() ? GetArtwork().itemSelected : GetArtwork().item));
}

void SetItemValue(XObject* control, intptr_t value) {
  if (auto* item = camui::Cast<CListItem>(control))
    item->SetCaption(reinterpret_cast<XString>(value));
  else if (auto* zoom = camui::Cast<CZoom>(control))
    zoom->SetLevel(int32_t(value));
}

// ---- the previews ---------------------------------------------------------------

void PhotoPreviewView::Init(XObject* o, const void* a) {
  StateView::Init(o, a);
  cls = &Class;
  const Artwork& art = GetArtwork();
  InitImage(frame, this, Rect{0, 0, 240, 297}, art.frameA, false);
  InitImage(modeIcon, this, Rect{196, 7, 232, 33}, art.photoIcon, true);
  InitImage(storageIcon, this, Rect{3, 6, 33, 36}, art.storageIcon, true);
  InitLabel(photoCount, this, Rect{36, 13, 86, 27}, u"0000", kBlack);
  InitMenuButton(menuButton, this);
  zoom.Init(this, nullptr);
  zoom.SetBounds(Rect{0, 235, 240, 295});
  Add(&frame, 0);
  Add(&modeIcon, 0);
  Add(&storageIcon, 0);
  Add(&photoCount, 0);
  Add(&menuButton, 0);
  Add(&zoom, 0);
  SetBounds(Rect{0, 0, 240, 297});
  Refresh();
}
void PhotoPreviewView::Done() {
  if (!cls) return;
  zoom.Done();
  menuButton.Done();
  photoCount.Done();
  storageIcon.Done();
  modeIcon.Done();
  frame.Done();
  cls = &StateView::Class;
  StateView::Done();
}
void PhotoPreviewView::Mark() {
  for (XObject* x : {static_cast<XObject*>(&frame), static_cast<XObject*>(&modeIcon),
                     static_cast<XObject*>(&storageIcon), static_cast<XObject*>(&photoCount),
                     static_cast<XObject*>(&menuButton), static_cast<XObject*>(&zoom)})
    MarkObject(x);
  StateView::Mark();
}
int32_t PhotoPreviewView::HandleEvent(Core::Event* e) {
  return MenuButtonEvent(this, menuButton, e);
}
void PhotoPreviewView::Update() {
  photoCount.SetString(camui::StringFromInt(State().PhotosLeft, 0));
  UpdateZoom(zoom);
}

void VideoPreviewView::Init(XObject* o, const void* a) {
  StateView::Init(o, a);
  cls = &Class;
  const Artwork& art = GetArtwork();
  InitImage(frame, this, Rect{0, 0, 240, 297}, art.frameA, false);
  InitLabel(time, this, Rect{37, 13, 97, 27}, u"00:00:00", kBlack);
  InitImage(modeIcon, this, Rect{193, 7, 229, 33}, art.videoIcon, true);
  InitImage(storageIcon, this, Rect{3, 6, 33, 36}, art.storageIcon, true);
  zoom.Init(this, nullptr);
  zoom.SetBounds(Rect{0, 235, 240, 295});
  InitMenuButton(menuButton, this);
  Add(&frame, 0);
  Add(&time, 0);
  Add(&modeIcon, 0);
  Add(&storageIcon, 0);
  Add(&zoom, 0);
  Add(&menuButton, 0);
  SetBounds(Rect{0, 0, 240, 297});
  Refresh();
}
void VideoPreviewView::Done() {
  if (!cls) return;
  menuButton.Done();
  zoom.Done();
  storageIcon.Done();
  modeIcon.Done();
  time.Done();
  frame.Done();
  cls = &StateView::Class;
  StateView::Done();
}
void VideoPreviewView::Mark() {
  for (XObject* x : {static_cast<XObject*>(&frame), static_cast<XObject*>(&time),
                     static_cast<XObject*>(&modeIcon), static_cast<XObject*>(&storageIcon),
                     static_cast<XObject*>(&zoom), static_cast<XObject*>(&menuButton)})
    MarkObject(x);
  StateView::Mark();
}
int32_t VideoPreviewView::HandleEvent(Core::Event* e) {
  return MenuButtonEvent(this, menuButton, e);
}
void VideoPreviewView::Update() {
  ShowFrame(frame, State().VideoResolution);
  time.SetString(TimeText(State().ShownSeconds));
  UpdateZoom(zoom);
}

void VideoRecordingView::Init(XObject* o, const void* a) {
  StateView::Init(o, a);
  cls = &Class;
  const Artwork& art = GetArtwork();
  InitImage(frame, this, Rect{0, 0, 240, 297}, art.frameA, false);
  InitLabel(time, this, Rect{32, 12, 101, 29}, u"00:00:00", kBlack240);
  InitImage(modeIcon, this, Rect{193, 7, 229, 33}, art.videoIcon, true);
  InitImage(recordingDot, this, Rect{105, 12, 121, 28}, art.recordingDot, false);
  zoom.Init(this, nullptr);
  zoom.SetBounds(Rect{0, 235, 240, 295});
  InitImage(storageIcon, this, Rect{3, 6, 33, 36}, art.storageIcon, true);
  InitLabel(label, this, Rect{113, 12, 160, 30}, u"Rec", kBlack);
  Add(&frame, 0);
  Add(&time, 0);
  Add(&modeIcon, 0);
  Add(&recordingDot, 0);
  Add(&zoom, 0);
  Add(&storageIcon, 0);
  Add(&label, 0);
  SetBounds(Rect{0, 0, 240, 297});
  Refresh();
}
void VideoRecordingView::Done() {
  if (!cls) return;
  label.Done();
  storageIcon.Done();
  zoom.Done();
  recordingDot.Done();
  modeIcon.Done();
  time.Done();
  frame.Done();
  cls = &StateView::Class;
  StateView::Done();
}
void VideoRecordingView::Mark() {
  for (XObject* x : {static_cast<XObject*>(&frame), static_cast<XObject*>(&time),
                     static_cast<XObject*>(&modeIcon), static_cast<XObject*>(&recordingDot),
                     static_cast<XObject*>(&zoom), static_cast<XObject*>(&storageIcon),
                     static_cast<XObject*>(&label)})
    MarkObject(x);
  StateView::Mark();
}
int32_t VideoRecordingView::HandleEvent(Core::Event* event) {
  auto* e = camui::Cast<Core::KeyEvent>(event);
  if (!e) return 0;
  if (e->code == Core::kPenDown) return 1;  // taps do nothing while recording
  if (e->code == Core::kFrameUpdate) return Refresh(), 1;
  return 0;
}
void VideoRecordingView::Update() {
  time.SetString(TimeText(State().ShownSeconds));
  UpdateZoom(zoom);
  ShowFrame(frame, State().VideoResolution);
}

void PhotoVideoReviewView::Init(XObject* o, const void* a) {
  StateView::Init(o, a);
  cls = &Class;
  InitImage(frame, this, Rect{0, 0, 240, 297}, GetArtwork().frameA, false);
  Add(&frame, 0);
  SetBounds(Rect{0, 0, 240, 297});
  Refresh();
}
void PhotoVideoReviewView::Done() {
  if (!cls) return;
  frame.Done();
  cls = &StateView::Class;
  StateView::Done();
}
void PhotoVideoReviewView::Mark() {
  MarkObject(&frame);
  StateView::Mark();
}
int32_t PhotoVideoReviewView::HandleEvent(Core::Event* event) {
  auto* e = camui::Cast<Core::KeyEvent>(event);
  if (e && e->code == Core::kFrameUpdate) return Refresh(), 1;
  return 0;
}
void PhotoVideoReviewView::Update() {
  ShowFrame(frame, State().Mode == 1 ? State().VideoResolution : 1);
}

// ---- the review menus -----------------------------------------------------------

void ReviewView::Init(XObject* o, const void* a) {
  StateView::Init(o, a);
  cls = &Class;
  const Artwork& art = GetArtwork();
  Selection = 0;
  InitImage(background, this, Rect{0, 0, 240, 297}, art.frameA, false);
  InitImage(header, this, Rect{28, 140, 214, 170}, art.header, false);
  InitImage(footer, this, Rect{28, 264, 214, 276}, art.footer, false);
  Add(&background, 0);
  Add(&header, 0);
  Add(&footer, 0);
  for (int32_t i = 1; i <= 4; ++i) {
    CListItem& line = lines1to4[i - 1];
    line.Init(this, nullptr);
    Add(&line, 0);
    line.SetBounds(Rect{28, 184 + 20 * (i - 1), 214, 204 + 20 * (i - 1)});
    line.SetCaption(StringFromWide(CaptionOf(i)));
  }
  title.Init(this, nullptr);
  Add(&title, 0);
  title.SetBounds(Rect{37, 140, 220, 164});
  title.SetFont(Font(art.largeFont));
  title.SetSystemText(1);
  title.SetHorzAlign(Views::kAlignStart);
  title.SetVertAlign(Views::kAlignCentre);
  title.SetColor(kWhite);
  title.SetEffect(0);
  title.SetEffectColor(kWhite);
  title.SetString(StringFromWide(u"010"));
  line0.Init(this, nullptr);
  Add(&line0, 0);
  line0.SetBounds(Rect{28, 164, 214, 184});
  line0.SetCaption(StringFromWide(CaptionOf(0)));
  SetBounds(Rect{0, 0, 240, 297});
  ShowSelection();
}
void ReviewView::Done() {
  if (!cls) return;
  line0.Done();
  title.Done();
  for (auto& l : lines1to4) l.Done();
  footer.Done();
  header.Done();
  background.Done();
  cls = &StateView::Class;
  StateView::Done();
}
void ReviewView::Mark() {
  MarkObject(&background);
  MarkObject(&header);
  MarkObject(&footer);
  for (auto& l : lines1to4) MarkObject(&l);
  MarkObject(&title);
  MarkObject(&line0);
  StateView::Mark();
}
void ReviewView::Update() {
  if (IsVideo()) ShowFrame(background, State().VideoResolution);
}
void ReviewView::ShowSelection() {
  for (int32_t i = 0; i <= 4; ++i) Line(i)->SetSelected(0);
  Line(Selection)->SetSelected(1);
  if (IsVideo())
    Refresh();
  else
    Invalidate();
}
void ReviewView::SelectPrevious() {
  if (Selection > 0) --Selection;
  for (int32_t i = 0; i <= 4; ++i) Line(i)->SetSelected(0);
  Line(Selection)->SetSelected(1);
  Invalidate();
}
void ReviewView::SelectNext() {
  if (Selection < 4) ++Selection;
  for (int32_t i = 0; i <= 4; ++i) Line(i)->SetSelected(0);
  Line(Selection)->SetSelected(1);
  Invalidate();
}
void ReviewView::ActivateSelection() {
  PostAction(ActionOf(Selection));
  Invalidate();
}
int32_t ReviewView::HandleEvent(Core::Event* event) {
  auto* e = camui::Cast<Core::KeyEvent>(event);
  if (!e) return 0;
  auto hit = [&](int32_t i) {
    CListItem* l = Line(i);
    const Rect b = l->GetBounds();
    return HitTest(b.x1, b.y1, b.x2, b.y2, e->x, e->y, l->visible) != 0;
  };
  switch (e->code) {
    case Core::kKeyEnter: ActivateSelection(); return 1;
    case Core::kKeyUp: SelectPrevious(); return 1;
    case Core::kKeyDown: SelectNext(); return 1;
    case Core::kPenDown:
      for (int32_t i = 0; i <= 4; ++i)
        if (hit(i)) Selection = i, ShowSelection();
      return 1;
    case Core::kPenUp:
      // Neighbouring lines share their edge row: a pen up there hits two
      // lines but is one tap, so the selection is activated once.
      for (int32_t i = 0; i <= 4; ++i)
        if (hit(i)) {
          ActivateSelection();
          break;
        }
      return 1;
    case Core::kFrameUpdate: Refresh(); return 1;
    default: return 0;
  }
}

namespace {
struct Line {
  const char16_t* caption;
  int32_t action;
};
constexpr Line kPhotoReview[5] = {
    {u"012", 27}, {u"005", 18}, {u"007", 20}, {u"008", 22}, {u"009", 24}};
constexpr Line kVideoReview[5] = {
    {u"011", 26}, {u"006", 19}, {u"007", 21}, {u"008", 23}, {u"009", 25}};
constexpr Line kPhotoMain[5] = {{u"012", 27}, {u"001", 1}, {u"003", 3}, {u"004", 4}, {u"002", 2}};
constexpr Line kVideoMain[5] = {{u"011", 26}, {u"001", 8}, {u"003", 10}, {u"004", 11}, {u"002", 9}};
const Line& At(const Line* table, int32_t i) { return table[i < 0 || i > 4 ? 0 : i]; }
}  // namespace

const char16_t* PhotoReviewView::CaptionOf(int32_t i) { return At(kPhotoReview, i).caption; }
int32_t PhotoReviewView::ActionOf(int32_t i) { return At(kPhotoReview, i).action; }
const char16_t* PhotoMainReviewView::CaptionOf(int32_t i) { return At(kPhotoMain, i).caption; }
int32_t PhotoMainReviewView::ActionOf(int32_t i) { return At(kPhotoMain, i).action; }
const char16_t* VideoReviewView::CaptionOf(int32_t i) { return At(kVideoReview, i).caption; }
int32_t VideoReviewView::ActionOf(int32_t i) { return At(kVideoReview, i).action; }
const char16_t* VideoMainReviewView::CaptionOf(int32_t i) { return At(kVideoMain, i).caption; }
int32_t VideoMainReviewView::ActionOf(int32_t i) { return At(kVideoMain, i).action; }

// ---- AppRoot --------------------------------------------------------------------

void AppRoot::Init(XObject* o, const void* a) {
  Core::Root::Init(o, a);
  cls = &Class;
  SetBounds(Rect{0, 0, 240, 297});
  ShowView();
}
int32_t AppRoot::HandleEvent(Core::Event*) { return 0; }
int32_t AppRoot::GetViewKind() { return ViewKindOf(State().ViewState); }

StateView* AppRoot::ShowView() {
  static const XClass* const kClasses[9] = {
      &PhotoPreviewView::Class,    &PhotoPreviewView::Class,    &VideoPreviewView::Class,
      &VideoReviewView::Class,     &PhotoReviewView::Class,     &VideoRecordingView::Class,
      &PhotoMainReviewView::Class, &VideoMainReviewView::Class, &PhotoVideoReviewView::Class};
  const int32_t kind = GetViewKind();
  auto* view =
      static_cast<StateView*>(camui::CreateObject(kClasses[kind >= 1 && kind <= 8 ? kind : 1]));
  if (!view) return nullptr;
  view->SetOnStateChange(camui::MakeSlot(this, camui::MethodOf(&AppRoot::ViewStateChanged)));
  Add(view, 0);
  SetFocus(view);
  return view;
}

StateView* AppRoot::SwitchView() {
  if (auto* v = camui::Cast<StateView>(GetFocus())) Remove(v);
  return ShowView();
}

void AppRoot::ViewStateChanged(XObject*) { SwitchView(); }

}  // namespace camapp::views
