// Forms, controls, handlers and scroll bars. The controls of a form are its
// children that are Forms::Ctrl objects; every control operation skips the
// others.
#include "camui/uiforms.h"

#include "consttexts.h"

namespace camui::Forms {

CAMUI_DEFINE_CLASS(Handler, "Forms::Handler", XObject);
CAMUI_DEFINE_CLASS(Ctrl, "Forms::Ctrl", Core::Group);
CAMUI_DEFINE_CLASS(Form, "Forms::Form", Ctrl);
CAMUI_DEFINE_CLASS(ScrollBar, "Forms::ScrollBar", Core::Group);

// ---- Handler and Ctrl -------------------------------------------------------------

void Handler::Init(XObject* o, const void* arg) {
  XObject::Init(o, arg);
  cls = &Class;
  control = nullptr;
}

void Handler::Mark() {
  MarkObject(control);
  XObject::Mark();
}

void Ctrl::Init(XObject* o, const void* arg) {
  Core::Group::Init(o, arg);
  cls = &Class;
  modified = 0;
  handler = nullptr;
  bounds = Rect{0, 0, 200, 150};
}

void Ctrl::Mark() {
  MarkObject(handler);
  Core::Group::Mark();
}

void Ctrl::SetFocused(int32_t flag) {
  const int32_t was = focused;
  Core::Group::SetFocused(flag);
  if (was == focused || !handler) return;
  if (!flag) CommitIfModified();
  handler->FocusChanged(flag);
}

int32_t Ctrl::DispatchEvent(Core::Event* event) {
  int32_t handled = Core::Group::DispatchEvent(event);
  if (!handled && handler) handled = handler->HandleEvent(event);
  return handled;
}

int32_t Ctrl::CommitIfModified() {
  if (!modified || !handler) return 1;
  modified = 0;
  return handler->Commit();
}

void Ctrl::SetHandler(Handler* h) {
  if (h == handler) return;
  if (h && h->control && h->control != this) Panic(TextHandlerAttached());
  if (handler) handler->control = nullptr;
  handler = h;
  if (h) h->control = this;
}

// ---- Form -----------------------------------------------------------------------

void Form::Init(XObject* o, const void* arg) {
  Ctrl::Init(o, arg);
  cls = &Class;
  savedVisible = 0;
  previousModal = nullptr;
  modalHandler = 0;
  onResult = Slot{nullptr, nullptr};
  scrollBar = nullptr;
}

void Form::Mark() {
  MarkObject(previousModal);
  MarkObject(onResult.object);
  MarkObject(scrollBar);
  Ctrl::Mark();
}

void Form::PostUpdate() { PostSignal(this, MethodOf(&Form::OnUpdate)); }
void Form::OnUpdate(XObject*) { UpdateScrollBar(); }
Ctrl* Form::FocusedControl() { return Cast<Ctrl>(focus); }

Core::View* Form::NeighbourOf(View* view) {
  Ctrl* c = Cast<Ctrl>(view);
  if (!c) return nullptr;
  Ctrl* next = NextControl(c);
  return next ? next : PrevControl(c);
}

void Form::SetFocus(View* view) {
  Core::Group::SetFocus(Cast<Ctrl>(view));
  PostUpdate();
}

void Form::Add(View* view, int32_t order) {
  Core::Group::Add(view, order);
  if (Cast<Ctrl>(view)) PostUpdate();
}

void Form::Remove(View* view) {
  Core::Group::Remove(view);
  if (Cast<Ctrl>(view)) PostUpdate();
}

void Form::Restack(View* view, int32_t order) {
  Core::Group::Restack(view, order);
  if (order && Cast<Ctrl>(view)) PostUpdate();
}

intptr_t Form::ModalHandlerOut(intptr_t value) {
  Ctrl* c = FocusedControl();
  return c ? c->ModalHandlerOut(value) : value;
}

intptr_t Form::ModalHandlerIn(intptr_t value) {
  Ctrl* c = FocusedControl();
  return c ? c->ModalHandlerIn(value) : value;
}

void Form::SetModal(int32_t flag) {
  if (flag) {
    if (group) group->BringToFront(this);
    savedVisible = visible;
    SetVisible(1);
  } else {
    SetVisible(savedVisible);
  }
}

void Form::CloseModal(int32_t result) {
  modalHandler = result;
  SendSignal(onResult.object, onResult.method, this);
  modalHandler = 0;
}

int32_t Form::CountControls() {
  int32_t n = 0;
  for (View* v = first; v; v = v->nextView) n += Cast<Ctrl>(v) != nullptr;
  return n;
}

int32_t Form::IndexOfControl(Ctrl* control) {
  if (!control) return -1;
  if (control->group != this) Panic(TextControlNotInForm());
  int32_t i = 0;
  for (View* v = first; v; v = v->nextView) {
    if (v == control) return i;
    i += Cast<Ctrl>(v) != nullptr;
  }
  return -1;
}

Ctrl* Form::ControlAt(int32_t index) {
  if (index < 0) return nullptr;
  for (View* v = first; v; v = v->nextView)
    if (Ctrl* c = Cast<Ctrl>(v)) {
      if (index-- == 0) return c;
    }
  return nullptr;
}

Ctrl* Form::FirstControl() { return ControlAt(0); }

Ctrl* Form::LastControl() {
  for (View* v = last; v; v = v->prevView)
    if (Ctrl* c = Cast<Ctrl>(v)) return c;
  return nullptr;
}

Ctrl* Form::NextControl(Ctrl* control) {
  if (!control) return nullptr;
  if (control->group != this) Panic(TextControlNotInForm());
  for (View* v = control->nextView; v; v = v->nextView)
    if (Ctrl* c = Cast<Ctrl>(v)) return c;
  return nullptr;
}

Ctrl* Form::PrevControl(Ctrl* control) {
  if (!control) return nullptr;
  if (control->group != this) Panic(TextControlNotInForm());
  for (View* v = control->prevView; v; v = v->prevView)
    if (Ctrl* c = Cast<Ctrl>(v)) return c;
  return nullptr;
}

void Form::FocusFirstControl() {
  if (Ctrl* c = FirstControl()) SetFocus(c);
}

void Form::FocusLastControl() {
  if (Ctrl* c = LastControl()) SetFocus(c);
}

void Form::FocusNextControl() {
  if (Ctrl* c = NextControl(FocusedControl())) SetFocus(c);
}

void Form::FocusPrevControl() {
  if (Ctrl* c = PrevControl(FocusedControl())) SetFocus(c);
}

void Form::UpdateScrollBar() {
  if (!scrollBar) return;
  scrollBar->SetRange(CountControls());
  Ctrl* c = FocusedControl();
  const int32_t at = c ? IndexOfControl(c) : -1;
  scrollBar->SetPosition(at);
  scrollBar->SetPage(at == -1 ? scrollBar->GetRange() : 1);
}

intptr_t Form::ShiftValuesToEnd(intptr_t value) {
  Ctrl* c = LastControl();
  if (!c) return 0;
  const intptr_t result = c->ModalHandlerOut(0);
  for (Ctrl* before = PrevControl(c); before; c = before, before = PrevControl(c))
    c->ModalHandlerIn(before->ModalHandlerOut(0));
  c->ModalHandlerIn(value);
  return result;
}

intptr_t Form::ShiftValuesToStart(intptr_t value) {
  Ctrl* c = FirstControl();
  if (!c) return 0;
  const intptr_t result = c->ModalHandlerOut(0);
  for (Ctrl* after = NextControl(c); after; c = after, after = NextControl(c))
    c->ModalHandlerIn(after->ModalHandlerOut(0));
  c->ModalHandlerIn(value);
  return result;
}

void Form::SetScrollBar(ScrollBar* bar) {
  if (bar == scrollBar) return;
  scrollBar = bar;
  PostUpdate();
}

void Form::SetOnResult(XObject* object, Method method) { onResult = Slot{object, method}; }

// ---- ScrollBar --------------------------------------------------------------------

void ScrollBar::Init(XObject* o, const void* arg) {
  Core::Group::Init(o, arg);
  cls = &Class;
  autoHide = 0;
  range = 100;
  page = 50;
  position = 0;
}

void ScrollBar::SetBounds(Rect rect) {
  Core::Group::SetBounds(rect);
  UpdateScroll();
}

void ScrollBar::ScrollChanged(int32_t, int32_t, int32_t, int32_t) {}

void ScrollBar::UpdateScroll() {
  const int32_t p = page < 0 ? 0 : page > range ? range : page;
  const int32_t largest = range - p;
  if (range > 0 && p < range) {
    ScrollChanged(position < 0 ? 0 : position > largest ? largest : position, p, range, largest);
    SetVisible(1);
  } else {
    ScrollChanged(0, 0, 0, largest);
    SetVisible(!autoHide);
  }
}

void ScrollBar::SetAutoHide(int32_t flag) {
  if (flag == autoHide) return;
  autoHide = flag;
  UpdateScroll();
}

void ScrollBar::SetRange(int32_t value) {
  if (value == range) return;
  range = value;
  UpdateScroll();
}

void ScrollBar::SetPage(int32_t value) {
  if (value == page) return;
  page = value;
  UpdateScroll();
}

void ScrollBar::SetPosition(int32_t value) {
  if (value == position) return;
  position = value;
  UpdateScroll();
}

}  // namespace camui::Forms
