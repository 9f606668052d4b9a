#include "ui/uiobject.h"

#include <gtest/gtest.h>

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
