#include "ui/uiobject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

TEST(UiObjectRegistry, LivesWithItsImplementations) {
  EXPECT_EQ(UiObjectRegistry::Instance(), nullptr);
  PegThing a(PegRect{0, 0, 1, 1});
  {
    CUiWindow w1(PegRect{0, 0, 9, 9}, 1);
    CUiWindow w2(PegRect{0, 0, 9, 9}, 2);
    UiObjectRegistry* reg = UiObjectRegistry::Instance();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->Lookup(&a), nullptr);
    EXPECT_TRUE(reg->Register(&a, &w1));
    EXPECT_FALSE(reg->Register(&a, &w2));  // the first wrapper stays
    EXPECT_EQ(reg->Lookup(&a), &w1);
    EXPECT_EQ(w2.FindWrapper(&a), &w1);
  }
  // The last implementation gone: a new one starts empty.
  EXPECT_EQ(UiObjectRegistry::Instance(), nullptr);
  CUiWindow w3(PegRect{0, 0, 9, 9}, 3);
  EXPECT_EQ(UiObjectRegistry::Instance()->Lookup(&a), nullptr);
  EXPECT_EQ(UiObjectRegistry::Instance()->Unregister(&a), nullptr);
}

TEST(UiWindow, ChildrenSiblingsAndTypes) {
  PegKit kit(240, 297);
  CUiWindow parent(PegRect{0, 0, 99, 99}, 10);
  EXPECT_EQ(parent.GetKitType(), CUiWindow::kMadeFromId);
  EXPECT_EQ(parent.GetId(), 10);
  auto* a = new CUiWindow(PegRect{1, 1, 20, 20}, 11);
  auto* b = new CUiWindow(PegRect{1, 30, 20, 50}, 12);
  parent.AddChild(a);
  parent.AddChild(b);
  // The kit adds at the front: b, then a.
  EXPECT_EQ(parent.FirstChild(), b);
  EXPECT_EQ(b->NextSibling(), a);
  EXPECT_EQ(a->PreviousSibling(), b);
  EXPECT_EQ(a->Parent(), nullptr);  // the parent itself is not registered
  // A kit object the kit adds to the wrapped window is registered at once.
  auto* plain = new PegThing(PegRect{2, 2, 5, 5}, 13);
  auto* kw = new PegWindow(PegRect{2, 60, 40, 80});
  parent.GetKitObject()->Add(plain);
  parent.GetKitObject()->Add(kw);
  CUiObject* pw = UiObjectRegistry::Instance()->Lookup(plain);
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->GetKitObject(), plain);
  EXPECT_EQ(pw->GetKitType(), 0);
  ASSERT_NE(UiObjectRegistry::Instance()->Lookup(kw), nullptr);
  // Thing wrappers ask their owner for siblings.
  EXPECT_EQ(UiObjectRegistry::Instance()->Lookup(kw)->NextSibling(), pw);
  EXPECT_EQ(pw->PreviousSibling(), UiObjectRegistry::Instance()->Lookup(kw));

  parent.Detach(a);
  EXPECT_EQ(UiObjectRegistry::Instance()->Lookup(a->GetKitObject()), nullptr);
  EXPECT_EQ(a->GetKitObject()->Parent(), nullptr);
  delete a;  // owned kit window goes with it
  parent.Detach(b);
  delete b;
}

TEST(UiWindow, DestroyRemovesAtOnceAndDeletesOnMessageThree) {
  PegKit kit(240, 297);
  CUiWindow parent(PegRect{0, 0, 99, 99}, 10);
  auto* child = new CUiWindow(PegRect{1, 1, 20, 20}, 11);
  parent.AddChild(child);
  PegThing* kitChild = child->GetKitObject();
  CUiWindow::Destroy(child);
  EXPECT_EQ(parent.GetKitObject()->First(), nullptr);
  EXPECT_EQ(UiObjectRegistry::Instance()->Lookup(kitChild), nullptr);
  // Still queued: kit message 3 from the window to the presentation manager.
  PegMessage m;
  ASSERT_TRUE(kit.Queue().TryTake(&m));
  EXPECT_EQ(m.type, kPegMsgDestroy);
  EXPECT_EQ(m.source, kitChild);
  kit.Presentation().Dispatch(m);  // deletes it (ASan would see a leak otherwise)
}

// A window wrapper whose handler takes some messages itself.
class Closing : public CUiWindow {
 public:
  Closing(int* seen) : CUiWindow(PegRect{0, 0, 50, 50}, 20), m_seen(seen) {}
  int Message(CUiMessage& m) override {
    *m_seen = m.GetType();
    return m.GetType() == 200 ? 0 : kUiNotHandled;
  }

 private:
  int* m_seen;
};

TEST(UiWindow, HooksRouteMessagesAndCloseSignals) {
  PegKit kit(240, 297);
  int seen = 0;
  auto* w = new Closing(&seen);
  PegThing* kitWin = w->GetKitObject();
  kit.Presentation().Add(kitWin);
  EXPECT_EQ(kitWin->Message(PegMessage(200, kitWin)), 0);
  EXPECT_EQ(seen, 200);
  // The clicked signal of control 1000 closes the window and its wrapper.
  EXPECT_EQ(kitWin->Message(PegMessage(48772, kitWin)), kUiNotHandled);
  EXPECT_EQ(seen, 48772);
  EXPECT_EQ(kitWin->Parent(), nullptr);
  PegMessage m;
  while (kit.Queue().TryTake(&m)) kit.Presentation().Dispatch(m);
}

}  // namespace

namespace {

TEST(UiWindow, ADirectFillColourTakesThePaletteSlotsPlace) {
  PegKit kit(40, 30);
  auto* w = new CUiWindow(PegRect{0, 0, 39, 29}, 10);
  auto* inner = new CUiWindow(PegRect{20, 10, 29, 19}, 11);
  w->AddChild(inner);
  w->SetColor(0, kPegGreen);
  inner->SetColor(0, kPegGreen);
  w->SetFillColour(0x10F6);  // no palette entry has it
  kit.Presentation().Add(w->GetKitObject());
  kit.Presentation().DrawPending();
  const PegScreen& s = kit.Screen();
  EXPECT_EQ(s.GetPixel(3, 3), 0x10F6);
  EXPECT_EQ(s.GetPixel(24, 14), PegGetColour(kPegGreen)) << "children draw over the fill";
  kit.Presentation().Remove(w->GetKitObject());
  w->Detach(inner);
  delete inner;
  delete w;
}

}  // namespace

namespace {

// A kit window always made in the same storage: the next one is made where
// the last one deleted was, as a reusing allocator would.
class ReusedWindow : public PegWindow {
 public:
  using PegWindow::PegWindow;
  static void* operator new(std::size_t size) {
    if (size > sizeof(s_storage) || s_inUse) std::abort();
    s_inUse = true;
    return s_storage;
  }
  static void operator delete(void*) noexcept { s_inUse = false; }
  static bool InUse() { return s_inUse; }

 private:
  alignas(PegWindow) static inline unsigned char s_storage[sizeof(PegWindow)];
  static inline bool s_inUse = false;
};

// Whichever way the kit deletes a window with what it holds, the wrappers
// the program keeps of its children are found no more and let go of them
// (deleting them later deletes nothing twice).
TEST(UiObjectRegistry, ObjectsTheKitDeletesWithTheirWindowLeaveNoEntry) {
  const auto destroy = [](PegKit& kit, CUiWindow* parent) {
    CUiWindow::Destroy(parent);
    PegMessage m;
    while (kit.Queue().TryTake(&m)) kit.Presentation().Dispatch(m);
  };
  struct Way {
    const char* legend;
    bool inKeeper;  // else on the presentation
    void (*end)(PegKit& kit, CUiWindow* parent);
  } ways[] = {
      {"the parent's wrapper is deleted", true, [](PegKit&, CUiWindow* parent) { delete parent; }},
      {"a child window is destroyed through the kit", true, destroy},
      {"a screen is destroyed through the kit", false, destroy},
      {"the kit deletes the parent's window", true,
       [](PegKit&, CUiWindow* parent) {
         delete parent->GetKitObject();
         EXPECT_EQ(parent->GetKitObject(), nullptr);
         delete parent;
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.legend);
    PegKit kit(240, 297);
    CUiWindow keeper(PegRect{0, 0, 9, 9}, 1);  // holds the registry
    auto* parent = new CUiWindow(PegRect{0, 0, 99, 99}, 10);
    if (way.inKeeper)
      keeper.AddChild(parent);
    else
      kit.Presentation().Add(parent->GetKitObject());
    auto* panel = new CUiWindow(PegRect{1, 1, 50, 50}, 11);
    auto* button = new CUiThing(PegRect{2, 2, 9, 9}, 12);
    auto* label = new PegThing(PegRect{2, 20, 9, 29}, 13);
    auto* labelWrapper = new CUiThing(label);
    parent->AddChild(panel);
    panel->AddChild(button);
    panel->AddChild(labelWrapper);
    const PegThing* gone[] = {panel->GetKitObject(), button->GetKitObject(), label};
    UiObjectRegistry* reg = UiObjectRegistry::Instance();
    for (const PegThing* t : gone) ASSERT_NE(reg->Lookup(t), nullptr);
    way.end(kit, parent);
    for (const PegThing* t : gone) EXPECT_EQ(reg->Lookup(t), nullptr);
    EXPECT_EQ(panel->GetKitObject(), nullptr);
    EXPECT_EQ(button->GetKitObject(), nullptr);
    EXPECT_EQ(labelWrapper->GetKitObject(), nullptr);
    delete labelWrapper;
    delete button;
    delete panel;
  }
}

TEST(UiObjectRegistry, AWindowMadeWhereADeletedOneWasGetsItsOwnWrapper) {
  PegKit kit(240, 297);
  auto* first = new CUiWindow(PegRect{0, 0, 99, 99}, 10);
  auto* inner = new ReusedWindow(PegRect{1, 1, 50, 50});
  auto* innerWrapper = new CUiWindow(inner);
  first->AddChild(innerWrapper);
  CUiWindow second(PegRect{0, 0, 99, 99}, 20);
  delete first;  // and its window with the inner one
  ASSERT_FALSE(ReusedWindow::InUse());
  // The kit adds a window at the freed address: it is adopted afresh.
  auto* again = new ReusedWindow(PegRect{2, 2, 40, 40});
  ASSERT_EQ(static_cast<PegThing*>(again), static_cast<PegThing*>(inner));
  second.GetKitObject()->Add(again);
  CUiObject* found = second.FindWrapper(again);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, innerWrapper);
  EXPECT_EQ(found->GetKitObject(), again);
  EXPECT_EQ(second.FirstChild(), found);
  delete innerWrapper;
}

TEST(UiObjectRegistry, AThingOutlivingItsWrapperIsNotFound) {
  PegKit kit(240, 297);
  CUiWindow parent(PegRect{0, 0, 99, 99}, 10);
  auto* thing = new PegThing(PegRect{1, 1, 9, 9}, 11);
  auto* wrapper = new CUiThing(thing);
  parent.AddChild(wrapper);
  ASSERT_EQ(parent.FindWrapper(thing), wrapper);
  delete wrapper;  // a borrowed thing stays in the window
  EXPECT_EQ(parent.FindWrapper(thing), nullptr);
  EXPECT_EQ(parent.FirstChild(), nullptr);
  EXPECT_EQ(parent.GetKitObject()->First(), thing);
}

// A wrapper whose window the kit deleted with its parent still ends when
// destroyed.
class Counted : public CUiWindow {
 public:
  Counted(int* ended) : CUiWindow(PegRect{1, 1, 20, 20}, 30), m_ended(ended) {}
  ~Counted() override { ++*m_ended; }

 private:
  int* m_ended;
};

TEST(UiWindow, DestroyEndsAWrapperWhoseWindowWentAlready) {
  PegKit kit(240, 297);
  int ended = 0;
  auto* parent = new CUiWindow(PegRect{0, 0, 99, 99}, 10);
  auto* child = new Counted(&ended);
  parent->AddChild(child);
  delete parent;
  ASSERT_EQ(child->GetKitObject(), nullptr);
  CUiWindow::Destroy(child);
  EXPECT_EQ(ended, 1);
}

}  // namespace
