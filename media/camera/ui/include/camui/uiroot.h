// The root of the view tree: a group the size of the screen that owns the
// canvas, collects invalidated areas in at most three dirty rectangles and
// redraws them once per frame, and keeps the stack of modal forms (which
// then take every event).
#pragma once

#include "camui/uiviews.h"

namespace camui::Core {

struct Root : Group {
  Forms::Form* modalForm;  // top of the modal stack
  Graphics::Canvas* canvas;
  Views::Rectangle background;  // embedded; the bottom-most child
  Rect dirty[3];
  Point centres[4];
  int32_t dirtyCount;

  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  void ReInit() override;
  int32_t IsShown() override;
  Root* GetRoot() override;
  void SetBounds(Rect rect) override;
  void InvalidateChildArea(Rect area) override;
  int32_t DispatchEvent(Event* event) override;
  // handler: a value handed to the form's ModalHandlerIn and, at a non-zero
  // result, back through its ModalHandlerOut.
  virtual void BeginModal(Forms::Form* form, intptr_t handler);
  virtual void EndModal(int32_t result);
  virtual int32_t ChangeLanguage(uint32_t language);
  virtual uint32_t QueryLanguage();
  virtual Root* InitCanvas(int32_t width, int32_t height);
  // Redraws the dirty areas; the part of the canvas to copy to the screen.
  virtual Rect UpdateScreen();
  static const XClass Class;
};

}  // namespace camui::Core
