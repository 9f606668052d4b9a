// Forms of the UI engine: controls that may carry a handler, forms that
// hold controls, track the focused one, run modally under the root and
// report a result through a slot, and scroll bars that keep a range, a page
// and a position consistent. A form keeps its scroll bar in step with its
// controls through a posted signal (delivered by DeliverSignals).
#pragma once

#include "camui/uiroot.h"

namespace camui::Forms {

struct Ctrl;

struct Handler : XObject {
  Ctrl* control;
  void Init(XObject* owner, const void* argument) override;
  void Mark() override;
  virtual int32_t HandleEvent(Core::Event* event) { return (void)event, 0; }
  virtual void FocusChanged(int32_t flag) { (void)flag; }
  virtual int32_t Commit() { return 1; }
  static const XClass Class;
};

struct Ctrl : Core::Group {
  int32_t modified;
  Handler* handler;
  void Init(XObject* owner, const void* argument) override;
  void Mark() override;
  void SetFocused(int32_t flag) override;
  int32_t DispatchEvent(Core::Event* event) override;
  virtual intptr_t ModalHandlerOut(intptr_t value) { return value; }
  virtual intptr_t ModalHandlerIn(intptr_t value) { return value; }
  virtual int32_t CommitIfModified();
  virtual void SetHandler(Handler* handler);
  virtual Handler* GetHandler() { return handler; }
  static const XClass Class;
};

struct ScrollBar;

struct Form : Ctrl {
  int32_t savedVisible;
  Form* previousModal;
  intptr_t modalHandler;
  Slot onResult;
  ScrollBar* scrollBar;

  void Init(XObject* owner, const void* argument) override;
  void Mark() override;
  View* NeighbourOf(View* view) override;
  void SetFocus(View* view) override;
  void Add(View* view, int32_t order) override;
  void Remove(View* view) override;
  void Restack(View* view, int32_t order) override;
  intptr_t ModalHandlerOut(intptr_t value) override;
  intptr_t ModalHandlerIn(intptr_t value) override;
  virtual void SetModal(int32_t flag);
  virtual void CloseModal(int32_t result);
  virtual int32_t CountControls();
  virtual int32_t IndexOfControl(Ctrl* control);
  virtual Ctrl* ControlAt(int32_t index);
  virtual Ctrl* FirstControl();
  virtual Ctrl* LastControl();
  virtual Ctrl* NextControl(Ctrl* control);
  virtual Ctrl* PrevControl(Ctrl* control);
  virtual void FocusFirstControl();
  virtual void FocusLastControl();
  virtual void FocusNextControl();
  virtual void FocusPrevControl();
  virtual void UpdateScrollBar();
  virtual intptr_t ShiftValuesToEnd(intptr_t value);
  virtual intptr_t ShiftValuesToStart(intptr_t value);
  virtual void SetScrollBar(ScrollBar* bar);
  virtual Slot GetOnResult() { return onResult; }
  virtual void SetOnResult(XObject* object, Method method);
  virtual ScrollBar* GetScrollBar() { return scrollBar; }
  static const XClass Class;

 private:
  void PostUpdate();
  void OnUpdate(XObject* sender);
  Ctrl* FocusedControl();
};

struct ScrollBar : Core::Group {
  int32_t autoHide;
  int32_t range, page, position;
  void Init(XObject* owner, const void* argument) override;
  void SetBounds(Rect rect) override;
  virtual void ScrollChanged(int32_t position, int32_t page, int32_t range, int32_t largest);
  virtual void UpdateScroll();
  virtual void SetAutoHide(int32_t flag);
  virtual void SetRange(int32_t value);
  virtual void SetPage(int32_t value);
  virtual void SetPosition(int32_t value);
  virtual int32_t GetAutoHide() { return autoHide; }
  virtual int32_t GetRange() { return range; }
  virtual int32_t GetPage() { return page; }
  virtual int32_t GetPosition() { return position; }
  static const XClass Class;
};

}  // namespace camui::Forms
