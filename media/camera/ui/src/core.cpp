// The view tree: views, groups and the root with its dirty areas and modal
// stack; events, resources, timers.
#include "camui/uiforms.h"
#include "consttexts.h"

namespace camui::Core {

CAMUI_DEFINE_CLASS(View, "Core::View", XObject);
CAMUI_DEFINE_CLASS(Group, "Core::Group", View);
CAMUI_DEFINE_CLASS(Root, "Core::Root", Group);
CAMUI_DEFINE_CLASS(Event, "Core::Event", XObject);
CAMUI_DEFINE_CLASS(KeyEvent, "Core::KeyEvent", Event);
CAMUI_DEFINE_CLASS(LanguageEvent, "Core::LanguageEvent", Event);
CAMUI_DEFINE_CLASS(Resource, "Core::Resource", XObject);
CAMUI_DEFINE_CLASS(Timer, "Core::Timer", XObject);
CAMUI_DEFINE_CLASS(InstantType, "Core::InstantType", XObject);

namespace {
Point origin_of(Rect r) { return Point{r.x1, r.y1}; }
}  // namespace

// ---- View -----------------------------------------------------------------------

void View::Init(XObject* o, const void* arg) {
  XObject::Init(o, arg);
  cls = &Class;
  nextView = prevView = nullptr;
  group = nullptr;
  flags = 1;
  focused = 0;
  visible = 1;
  blendMode = kBlendMode;
}

void View::Done() {
  if (!cls) return;
  cls = &XObject::Class;
  XObject::Done();
}

void View::Mark() {
  MarkObject(group);
  XObject::Mark();
}

void View::SetVisible(int32_t flag) {
  if (flag == visible) return;
  visible = flag;
  if (group) group->InvalidateChildArea(GetBounds());
}

void View::SetBlendMode(int32_t mode) {
  if (mode == blendMode) return;
  blendMode = mode;
  Invalidate();
}

int32_t View::IsShown() { return visible && group ? group->IsShown() : 0; }

void View::InvalidateArea(Rect area, int32_t notify) {
  if (visible && group) group->InvalidateChildArea(area);
  if (notify && group) group->ChildChanged(this);
}

void View::Invalidate() {
  if (visible && group) group->InvalidateChildArea(GetBounds());
}

void View::Draw(Graphics::Canvas*, Rect, Point) {}
void View::MoveBy(int32_t, int32_t) {}
Rect View::GetBounds() { return Rect{0, 0, 0, 0}; }
Root* View::GetRoot() { return group ? group->GetRoot() : nullptr; }

void View::SetFocused(int32_t flag) {
  if (flag == focused) return;
  focused = flag;
  FocusChanged(flag);
}

int32_t View::HandleEvent(Event*) { return 0; }
void View::FocusChanged(int32_t) {}
int32_t View::IsVisible() { return visible; }
int32_t View::GetBlendMode() { return blendMode; }

// ---- Group ----------------------------------------------------------------------

void Group::Init(XObject* o, const void* arg) {
  View::Init(o, arg);
  cls = &Class;
  flags = 7;
  opacity = 255;
  first = last = focus = nullptr;
  bounds = Rect{0, 0, 0, 0};
}

void Group::Done() {
  if (!cls) return;
  cls = &View::Class;
  View::Done();
}

void Group::Mark() {
  for (View* v = first; v; v = v->nextView) MarkObject(v);
  MarkObject(focus);
  View::Mark();
}

void Group::Draw(Graphics::Canvas* canvas, Rect clip, Point offset) {
  const Point content = PointAdd(offset, origin_of(bounds));
  if (opacity == 255) {
    for (View* v = first; v; v = v->nextView) {
      if (!v->IsVisible()) continue;
      Rect area = RectIntersect(RectMove(v->GetBounds(), content), clip);
      if (!RectIsEmpty(area)) v->Draw(canvas, area, content);
    }
    return;
  }
  // Translucent: the children go into a canvas of the clip's size first.
  auto* temp = Create<Graphics::Canvas>();
  temp->SetSize(RectWidth(clip), RectHeight(clip));
  const Rect local = RectMoveBack(clip, content);
  const Point shift = PointNeg(origin_of(local));
  for (View* v = first; v; v = v->nextView) {
    if (!v->IsVisible()) continue;
    Rect area = RectIntersect(v->GetBounds(), local);
    if (!RectIsEmpty(area)) v->Draw(temp, RectMove(area, shift), shift);
  }
  canvas->CopyBitmap(clip, clip.x1, clip.y1, temp, blendMode, opacity);
  temp->SetSize(2, 2);
}

void Group::MoveBy(int32_t dx, int32_t dy) { SetBounds(RectMove(bounds, Point{dx, dy})); }
Rect Group::GetBounds() { return bounds; }

void Group::SetFocused(int32_t flag) {
  if (flag == focused) return;
  focused = flag;
  if (flag) {
    FocusChanged(1);
    if (focus) focus->SetFocused(1);
  } else {
    if (focus) focus->SetFocused(0);
    FocusChanged(0);
  }
}

void Group::ChildChanged(View*) {}

View* Group::NeighbourOf(View* view) {
  if (!view) return nullptr;
  return view->nextView ? view->nextView : view->prevView;
}

void Group::SetBounds(Rect rect) {
  if (!RectNotEqual(rect, bounds)) return;
  Rect both = RectUnion(bounds, rect);
  bounds = rect;
  InvalidateArea(both, 1);
}

void Group::SetOpacity(int32_t value) {
  value = value < 0 ? 0 : value > 255 ? 255 : value;
  if (value == opacity) return;
  opacity = value;
  Invalidate();
}

void Group::SetFocus(View* view) {
  if (view && view->group != this) Panic(TextViewNotInGroup());
  if (view == focus) return;
  if (focused) {
    if (focus) focus->SetFocused(0);
    focus = view;
    if (view) view->SetFocused(1);
  } else {
    focus = view;
  }
}

void Group::CheckChild(View* view) {
  if (!view || view->group != this) Panic(TextViewNotInThisGroup());
}

void Group::Unlink(View* v) {
  (v->prevView ? v->prevView->nextView : first) = v->nextView;
  (v->nextView ? v->nextView->prevView : last) = v->prevView;
  v->nextView = v->prevView = nullptr;
}

void Group::LinkAfter(View* v, View* after) {
  v->prevView = after;
  v->nextView = after ? after->nextView : first;
  (v->nextView ? v->nextView->prevView : last) = v;
  (after ? after->nextView : first) = v;
}

void Group::Add(View* view, int32_t order) {
  if (!view) return;
  if (view->group) Panic(TextViewAlreadyInGroup());
  view->group = this;
  LinkAfter(view, last);
  if (order) Restack(view, order);
  if (view->visible) InvalidateChildArea(view->GetBounds());
  ChildChanged(view);
}

void Group::Remove(View* view) {
  CheckChild(view);
  const bool had_focus = focus == view;
  View* neighbour = had_focus ? NeighbourOf(view) : nullptr;
  Unlink(view);
  view->group = nullptr;
  if (had_focus) {
    if (focused) {
      SetFocus(neighbour);  // the removed view, still in the field, loses the focus
    } else {
      focus = neighbour;
    }
  }
  if (view->visible) InvalidateChildArea(view->GetBounds());
  ChildChanged(view);
}

void Group::Restack(View* view, int32_t order) {
  CheckChild(view);
  if (order == 0) return;
  View* at = view;
  if (order > 0) {
    for (int32_t i = 0; i < order && at->nextView; ++i) at = at->nextView;
  } else {
    for (int32_t i = 0; i > order && at->prevView; --i) at = at->prevView;
  }
  if (at == view) return;
  Unlink(view);
  LinkAfter(view, order > 0 ? at : at->prevView);
  view->Invalidate();
}

void Group::BringToFront(View* view) {
  CheckChild(view);
  if (view == last) return;
  Unlink(view);
  LinkAfter(view, last);
  view->Invalidate();
}

void Group::SendToBack(View* view) {
  CheckChild(view);
  if (view == first) return;
  Unlink(view);
  LinkAfter(view, nullptr);
  view->Invalidate();
}

void Group::InvalidateChildArea(Rect area) {
  if (!group) return;
  group->InvalidateChildArea(RectIntersect(RectMove(area, origin_of(bounds)), bounds));
}

Point Group::LocalToGlobal(Point p) {
  for (Group* g = this; g; g = g->group) p = PointAdd(p, origin_of(g->bounds));
  return p;
}

Point Group::GlobalToLocal(Point p) {
  for (Group* g = this; g; g = g->group) p = PointSub(p, origin_of(g->bounds));
  return p;
}

int32_t Group::DispatchEvent(Event* event) {
  int32_t handled = 0;
  if (Group* g = Cast<Group>(focus))
    handled = g->DispatchEvent(event);
  else if (focus)
    handled = focus->HandleEvent(event);
  return handled ? handled : HandleEvent(event);
}

int32_t Group::BroadcastEvent(Event* event) {
  for (View* v = last; v; v = v->prevView) {
    Group* g = Cast<Group>(v);
    if (int32_t handled = g ? g->BroadcastEvent(event) : v->HandleEvent(event)) return handled;
  }
  return HandleEvent(event);
}

Rect Group::GetGroupBounds() { return bounds; }
int32_t Group::GetOpacity() { return opacity; }
View* Group::GetFocus() { return focus; }

// ---- Root -----------------------------------------------------------------------

void Root::Init(XObject* o, const void* arg) {
  Group::Init(o, arg);
  cls = &Class;
  modalForm = nullptr;
  canvas = nullptr;
  dirtyCount = 0;
  background.Init(this, nullptr);
  Add(&background, 0);
  focused = 1;  // the root is always on the focus path
  background.SetBlendMode(kCopyMode);
  background.SetBounds(Rect{0, 0, 0, 0});
  background.SetColor(Color{0, 0, 0, 0});
}

void Root::Done() {
  if (!cls) return;
  background.Done();
  cls = &Group::Class;
  Group::Done();
}

void Root::Mark() {
  MarkObject(modalForm);
  MarkObject(canvas);
  MarkObject(&background);
  Group::Mark();
}

void Root::ReInit() {
  background.ReInit();
  Group::ReInit();
}

int32_t Root::IsShown() { return visible; }
Root* Root::GetRoot() { return this; }

void Root::SetBounds(Rect rect) {
  Group::SetBounds(rect);
  background.SetBounds(RectOrigin(bounds));
}

void Root::InvalidateChildArea(Rect area) {
  if (group) {
    Group::InvalidateChildArea(area);
    return;
  }
  area = RectIntersect(area, RectOrigin(bounds));
  if (RectIsEmpty(area)) return;
  for (int32_t i = 0; i < dirtyCount; ++i)
    if (!RectIsEmpty(RectIntersect(area, dirty[i]))) {
      dirty[i] = RectUnion(dirty[i], area);
      centres[i] = RectCenter(dirty[i]);
      return;
    }
  if (dirtyCount < 3) {
    dirty[dirtyCount] = area;
    centres[dirtyCount++] = RectCenter(area);
    return;
  }
  // Three areas already: merge the two nearest of the four centres.
  centres[3] = RectCenter(area);
  int32_t bi = 0, bj = 1;
  int64_t best = -1;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = i + 1; j < 4; ++j) {
      const int64_t dx = centres[i].x - centres[j].x, dy = centres[i].y - centres[j].y;
      const int64_t d = dx * dx + dy * dy;
      if (best < 0 || d < best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  if (bj == 3) {
    dirty[bi] = RectUnion(dirty[bi], area);
  } else {
    dirty[bi] = RectUnion(dirty[bi], dirty[bj]);
    dirty[bj] = area;
    centres[bj] = RectCenter(area);
  }
  centres[bi] = RectCenter(dirty[bi]);
}

int32_t Root::DispatchEvent(Event* event) {
  if (modalForm) return modalForm->DispatchEvent(event);
  return Group::DispatchEvent(event);
}

void Root::BeginModal(Forms::Form* form, intptr_t handler) {
  if (!form) return;
  if (modalForm)
    modalForm->SetFocused(0);
  else if (focus)
    focus->SetFocused(0);
  form->previousModal = modalForm;
  modalForm = form;
  if (handler) form->ModalHandlerIn(handler);
  form->modalHandler = handler;
  form->SetModal(1);
  form->SetFocused(1);
}

void Root::EndModal(int32_t result) {
  Forms::Form* form = modalForm;
  if (!form) Panic(TextNoModalForm());
  modalForm = form->previousModal;
  form->previousModal = nullptr;
  if (result && form->modalHandler) form->ModalHandlerOut(form->modalHandler);
  form->modalHandler = 0;
  form->SetFocused(0);
  form->SetModal(0);
  form->CloseModal(result);
  if (modalForm)
    modalForm->SetFocused(1);
  else if (focus)
    focus->SetFocused(1);
}

int32_t Root::ChangeLanguage(uint32_t language) {
  const uint32_t old = GetLanguage();
  if (language == old) return int32_t(old);
  SetLanguage(language);
  auto* e = Create<LanguageEvent>();
  e->Initialize(old, language);
  return BroadcastEvent(e);
}

uint32_t Root::QueryLanguage() { return GetLanguage(); }

Root* Root::InitCanvas(int32_t width, int32_t height) {
  if (!canvas) canvas = Create<Graphics::Canvas>();
  canvas->SetSize(width, height);
  SetBounds(Rect{0, 0, width, height});
  return this;
}

Rect Root::UpdateScreen() {
  Rect result{0, 0, 0, 0};
  for (int32_t i = 0; i < dirtyCount; ++i) {
    Rect area = dirty[i];
    area.x1 &= ~1;                 // down to even
    area.x2 = (area.x2 + 1) & ~1;  // up to even
    if (canvas) Draw(canvas, area, Point{0, 0});
    result = RectUnion(result, area);
  }
  dirtyCount = 0;
  return result;
}

// ---- events -------------------------------------------------------------------

void KeyEvent::Init(XObject* o, const void* arg) {
  Event::Init(o, arg);
  cls = &Class;
}

void KeyEvent::Initialize(int32_t c, int32_t d) {
  code = c;
  down = d;
}

void KeyEvent::InitializeChar(uint16_t c, int32_t d) {
  charCode = c;
  down = d;
}

void LanguageEvent::Init(XObject* o, const void* arg) {
  Event::Init(o, arg);
  cls = &Class;
}

void LanguageEvent::Initialize(uint32_t o, uint32_t n) {
  oldLanguage = o;
  newLanguage = n;
}

// ---- Resource -----------------------------------------------------------------

void Resource::Init(XObject* o, const void* arg) {
  XObject::Init(o, arg);
  cls = &Class;
  Resource::Attach(arg);
}

void Resource::Done() {
  if (!cls) return;
  Resource::Detach();
  cls = &XObject::Class;
  XObject::Done();
}

void Resource::Attach(const void* d) {
  if (d) MapListAdd(this, d);
  data = d;
}

void Resource::Detach() {
  if (!data) return;
  MapListRemove(this);
  data = nullptr;
}

// ---- Timer --------------------------------------------------------------------

namespace {
void timer_fired(XObject* owner) { static_cast<Timer*>(owner)->Trigger(); }
}  // namespace

void Timer::Init(XObject* o, const void* arg) {
  XObject::Init(o, arg);
  cls = &Class;
  record = nullptr;
  enabled = 0;
  begin = 0;
  period = 1000;
  onTrigger = Slot{nullptr, nullptr};
  CreateTimerRecord();
}

void Timer::Done() {
  if (!cls) return;
  DestroyTimerRecord();
  cls = &XObject::Class;
  XObject::Done();
}

void Timer::Mark() {
  MarkObject(onTrigger.object);
  XObject::Mark();
}

void Timer::Restart() {
  if (enabled) SetEnabled(0);
  SetEnabled(1);
}

void Timer::SetEnabled(int32_t flag) {
  if (flag == enabled) return;
  enabled = flag;
  if (flag)
    StartTimerRecord(begin, period);
  else
    StartTimerRecord(0, 0);
}

void Timer::SetBegin(int32_t ms) {
  if (ms < 0) ms = 0;
  if (ms == begin) return;
  begin = ms;
  if (enabled) StartTimerRecord(begin, period);
}

void Timer::SetPeriod(int32_t ms) {
  if (ms < 0) ms = 0;
  if (ms == period) return;
  period = ms;
  if (enabled) StartTimerRecord(begin, period);
}

void Timer::Trigger() { SendSignal(onTrigger.object, onTrigger.method, this); }
void Timer::CreateTimerRecord() { record = CreateTimer(&timer_fired, this); }

void Timer::DestroyTimerRecord() {
  if (record) DestroyTimer(record);
  record = nullptr;
}

void Timer::StartTimerRecord(int32_t b, int32_t p) {
  StopTimer(record);
  StartTimer(record, b, p);
}

int32_t Timer::GetEnabled() { return enabled; }
int32_t Timer::GetBegin() { return begin; }
int32_t Timer::GetPeriod() { return period; }
Slot Timer::GetOnTrigger() { return onTrigger; }
void Timer::SetOnTrigger(XObject* object, Method method) { onTrigger = Slot{object, method}; }

}  // namespace camui::Core
