// Core classes of the camera's UI engine: views and groups (the view tree),
// events, shared resources, timers. Bounds are in the group's content
// coordinates (origin at the group's top-left); only the root's are screen
// coordinates. Every method runs on the one thread the window bridge admits.
#pragma once

#include "camui/xruntime.h"

namespace camui {
namespace Graphics {
struct Canvas;
}
namespace Forms {
struct Form;
}

namespace Core {

struct Group;
struct Root;
struct Event;

// Blend modes of a view: 2 blends by alpha, any other value copies.
enum : int32_t { kCopyMode = 1, kBlendMode = 2 };

struct View : XObject {
  View* nextView;  // towards the top of the group
  View* prevView;  // towards the bottom
  Group* group;
  uint32_t flags;
  int32_t focused;  // on the focus path
  int32_t visible;
  int32_t blendMode;

  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  virtual void SetVisible(int32_t flag);
  virtual void SetBlendMode(int32_t mode);
  virtual int32_t IsShown();
  virtual void InvalidateArea(Rect area, int32_t notify);
  virtual void Invalidate();
  // Paints the view; clip in canvas pixels, offset: the canvas position of
  // the group's content origin.
  virtual void Draw(Graphics::Canvas* canvas, Rect clip, Point offset);
  virtual void MoveBy(int32_t dx, int32_t dy);
  virtual Rect GetBounds();
  virtual Root* GetRoot();
  virtual void SetFocused(int32_t flag);
  virtual int32_t HandleEvent(Event* event);
  virtual void FocusChanged(int32_t flag);
  virtual int32_t IsVisible();
  virtual int32_t GetBlendMode();
  static const XClass Class;
};

struct Group : View {
  View* first;  // bottom-most child
  View* last;   // top-most child
  Rect bounds;
  int32_t opacity;
  View* focus;

  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  void Draw(Graphics::Canvas* canvas, Rect clip, Point offset) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  Rect GetBounds() override;
  void SetFocused(int32_t flag) override;
  virtual void ChildChanged(View* view);
  virtual View* NeighbourOf(View* view);
  virtual void SetBounds(Rect rect);
  virtual void SetOpacity(int32_t value);
  virtual void SetFocus(View* view);
  virtual void Add(View* view, int32_t order);
  virtual void Remove(View* view);
  virtual void Restack(View* view, int32_t order);
  virtual void BringToFront(View* view);
  virtual void SendToBack(View* view);
  virtual void InvalidateChildArea(Rect area);
  virtual Point LocalToGlobal(Point p);
  virtual Point GlobalToLocal(Point p);
  virtual int32_t DispatchEvent(Event* event);
  virtual int32_t BroadcastEvent(Event* event);
  virtual Rect GetGroupBounds();
  virtual int32_t GetOpacity();
  virtual View* GetFocus();
  static const XClass Class;

 protected:
  void CheckChild(View* view);  // panics unless the view is a child
  void Unlink(View* view);
  void LinkAfter(View* view, View* after);  // after null: at the bottom
};

struct Event : XObject {
  static const XClass Class;
};

// Codes the window bridge sends.
enum : int32_t {
  kKeyEnter = 2,
  kKeyUp = 5,
  kKeyDown = 6,
  kPenDown = 9,
  kPenUp = 10,
  kFrameUpdate = 11,
  kPenMove = 12
};

struct KeyEvent : Event {
  int32_t down;
  int32_t code;
  uint16_t charCode;
  int32_t x, y;  // root coordinates of a touch
  void Init(XObject* owner, const void* argument) override;
  virtual void Initialize(int32_t code, int32_t down);
  virtual void InitializeChar(uint16_t charCode, int32_t down);
  static const XClass Class;
};

struct LanguageEvent : Event {
  uint32_t oldLanguage, newLanguage;
  void Init(XObject* owner, const void* argument) override;
  virtual void Initialize(uint32_t oldLanguage, uint32_t newLanguage);
  static const XClass Class;
};

// A shared resource, registered in the resource map list under its data.
struct Resource : XObject {
  const void* data;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  virtual void Attach(const void* data);
  virtual void Detach();
  static const XClass Class;
};

struct Timer : XObject {
  TimerRecord* record;
  int32_t enabled;
  int32_t begin, period;  // milliseconds
  Slot onTrigger;

  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  virtual void Restart();
  virtual void SetEnabled(int32_t flag);
  virtual void SetBegin(int32_t ms);
  virtual void SetPeriod(int32_t ms);
  virtual void Trigger();
  virtual void CreateTimerRecord();
  virtual void DestroyTimerRecord();
  virtual void StartTimerRecord(int32_t begin, int32_t period);
  virtual int32_t GetEnabled();
  virtual int32_t GetBegin();
  virtual int32_t GetPeriod();
  virtual Slot GetOnTrigger();
  virtual void SetOnTrigger(XObject* object, Method method);
  static const XClass Class;
};

struct InstantType : XObject {
  static const XClass Class;
};

}  // namespace Core
}  // namespace camui
