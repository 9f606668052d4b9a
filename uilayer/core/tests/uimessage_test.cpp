#include "ui/uimessage.h"

#include <gtest/gtest.h>

#include "ui/uiobject.h"

namespace {

TEST(UiMessage, TypeParamAndSignals) {
  CUiMessage m(0xFFFFu | (0xFFFFu << 16));
  EXPECT_EQ(m.GetType(), 65535);
  EXPECT_EQ(m.GetParam(), -1);
  m.SetParam(-300);
  EXPECT_EQ(m.GetParam(), -300);
  EXPECT_EQ(m.GetKitMessage()->type, 0xFFFF);

  struct Case {
    uint16_t type;
    bool signal, kind4;
  };
  const Case cases[] = {{48820, false, true},   {48772, true, true}, {0x8000, true, false},
                        {0x7FFF, false, false}, {20, false, true},   {10, false, false}};
  for (const Case& c : cases) {
    CUiMessage s(c.type);
    EXPECT_EQ(s.IsSignal(), c.signal) << c.type;
    EXPECT_EQ(s.IsKind4(), c.kind4) << c.type;
  }
}

TEST(UiMessage, PayloadShapes) {
  CUiMessage m;
  m.SetData(CUiMessage::kWord, 0xDEADBEEFu);
  EXPECT_EQ(m.GetWord(), 0xDEADBEEFu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.GetData(CUiMessage::kWord)), 0xDEADBEEFu);

  const int32_t pt[2] = {10, -2};
  m.SetData(CUiMessage::kPoint, reinterpret_cast<uintptr_t>(pt));
  EXPECT_EQ(m.GetKitMessage()->point.x, 10);
  EXPECT_EQ(m.GetKitMessage()->point.y, -2);
  auto* p = static_cast<int32_t*>(m.GetData(CUiMessage::kPoint));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], -2);

  const int32_t rc[4] = {-5, 6, 200, 296};
  m.SetData(CUiMessage::kRect, reinterpret_cast<uintptr_t>(rc));
  auto* r = static_cast<int32_t*>(m.GetData(CUiMessage::kRect));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], -5);
  EXPECT_EQ(r[3], 296);

  const int32_t words[2] = {7, -8};
  m.SetData(4, reinterpret_cast<uintptr_t>(words));
  EXPECT_EQ(m.GetKitMessage()->words[1], -8);
  const int16_t halves[4] = {1, 2, 3, 4};
  m.SetData(6, reinterpret_cast<uintptr_t>(halves));
  EXPECT_EQ(m.GetKitMessage()->rect.bottom, 4);
  const int32_t first = 1234;
  m.SetData(CUiMessage::kAddress, reinterpret_cast<uintptr_t>(&first));
  EXPECT_EQ(m.GetWord(), 1234u);
  EXPECT_EQ(m.GetData(8), m.GetKitMessage()->bytes);
  EXPECT_EQ(m.GetData(9), nullptr);
  m.SetData(2, 0);  // a null address writes nothing
  EXPECT_EQ(m.GetWord(), 1234u);
}

TEST(UiMessage, TargetedAndWrappedRecords) {
  CUiWindow w(PegRect{0, 0, 9, 9}, 5);
  CUiMessage t(&w, 33);
  EXPECT_EQ(t.GetTarget(), w.GetKitObject());
  EXPECT_EQ(t.GetType(), 33);
  // No scratch: points and rectangles are not given.
  EXPECT_EQ(t.GetData(CUiMessage::kPoint), nullptr);
  EXPECT_EQ(t.GetData(CUiMessage::kRect), nullptr);

  auto* rec = new PegMessage(14);
  rec->param = -7;
  CUiMessage owned(rec);  // takes the record
  EXPECT_EQ(owned.GetKitMessage(), rec);
  EXPECT_EQ(owned.GetParam(), -7);

  // The hooks' copy carries type, parameter, source, target and first word.
  PegThing src(PegRect{0, 0, 1, 1});
  PegMessage k(0x8004, w.GetKitObject(), -3);
  k.source = &src;
  k.words[0] = 99;
  k.words[1] = 100;
  CUiMessage c(k.type);
  UiCopyMessage(k, &c);
  EXPECT_EQ(c.GetType(), 0x8004);
  EXPECT_EQ(c.GetParam(), -3);
  EXPECT_EQ(c.GetTarget(), w.GetKitObject());
  EXPECT_EQ(c.GetKitMessage()->source, &src);
  EXPECT_EQ(c.GetWord(), 99u);
  EXPECT_EQ(c.GetKitMessage()->words[1], 0);  // only the first word travels
}

}  // namespace
