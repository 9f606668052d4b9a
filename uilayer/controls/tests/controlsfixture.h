// What the control tests share: a detached kit of the UI's 240 x 297
// screen with a recording screen control on it, pen and key helpers that
// go through the kit's queue and presentation manager, PNG snapshots, and
// a small writer of compiled layout tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "ce/uiscript.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/basecontrol.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"

namespace ctest {

// A screen that keeps the signals its children send up.
class RecordingScreen : public CBaseControl {
 public:
  explicit RecordingScreen(const PegRect& r, uint16_t id = 50)
      : CBaseControl(id, r, 0, nullptr, nullptr) {}
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgFirstSignal) {
      signals.push_back(m.type);
      params.push_back(m.param);
      data.push_back(m.words[0]);
    }
    return CBaseControl::Message(m);
  }
  std::vector<WORD> signals;
  std::vector<int> params;
  std::vector<LONG> data;
};

struct KitFixture : ::testing::Test {
  PegKit kit{240, 297};
  RecordingScreen* screen = nullptr;
  void SetUp() override {
    PegResetResources();
    screen = new RecordingScreen({0, 0, 239, 296});
    kit.Presentation().Add(screen);
  }
  void Run() {
    kit.Presentation().Execute();
    kit.Presentation().DrawPending();
  }
  void Pen(WORD type, int x, int y, bool down = false) {
    PegMessage m(type, nullptr, static_cast<SHORT>(down ? 0x8000 : 0));
    m.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    kit.Queue().Post(m);
    Run();
  }
  void Tap(int x, int y) {
    Pen(kPegMsgPointerDown, x, y);
    Pen(kPegMsgPointerUp, x, y);
  }
  // Down at (x, y), moves in steps of `step` pixels to (x, y + dy), up.
  void Drag(int x, int y, int dy, int step = 4) {
    Pen(kPegMsgPointerDown, x, y);
    int at = 0;
    while (at != dy) {
      at = dy > 0 ? std::min(dy, at + step) : std::max(dy, at - step);
      Pen(kPegMsgPointerMove, x, y + at, true);
    }
    Pen(kPegMsgPointerUp, x, y + dy);
  }
  void Key(SHORT key) {
    kit.Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, key));
    Run();
  }
  PegColour At(int x, int y) { return kit.Screen().GetPixel(x, y); }
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : kit.Screen().TextJournal()) out.push_back(r.text);
    kit.Screen().ClearJournal();
    return out;
  }
  // Redraws everything and returns the texts drawn.
  std::vector<std::u16string> Redrawn() {
    Drawn();
    screen->Invalidate();
    Run();
    return Drawn();
  }
  void Snap(const std::string& name) {
    ce::write_png_565(ce::snapshot_dir() + "/" + name + ".png", kit.Screen().Pixels(), 240, 297);
  }
};

inline const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

// Compiled layout tables built in the test: records with full-length
// bodies, lists by handle.
class LayoutWriter {
 public:
  LayoutWriter() { tables.tags = LayoutLoader::BodyLengths(); }

  // A record of `tag` with a zero body of the tag's length; returns the
  // body to fill in.
  uint8_t* Record(uint32_t tag) {
    size_t length = 0;
    for (const LayoutTagEntry& t : tables.tags)
      if (t.tag == tag) length = t.bodyLength;
    bodies.emplace_back(std::max<size_t>(length, 4), 0);
    records.push_back({tag, bodies.back().data()});
    pending.push_back(&records.back());
    return bodies.back().data();
  }
  static void Rect(uint8_t* p, int l, int t, int r, int b) {
    ce::put_le16(p, static_cast<uint16_t>(l));
    ce::put_le16(p + 2, static_cast<uint16_t>(t));
    ce::put_le16(p + 4, static_cast<uint16_t>(r));
    ce::put_le16(p + 6, static_cast<uint16_t>(b));
  }
  uint8_t* IconText(int l, int t, int r, int b, uint16_t id, const char* text) {
    uint8_t* body = Record(kLayoutTagIconText);
    Rect(body, l, t, r, b);
    ce::put_le16(body + 8, id);
    std::strncpy(reinterpret_cast<char*>(body + 68), text, 31);
    ce::put_le32(body + 100, 0x20 | 0x200);  // left-aligned, enabled
    return body;
  }
  uint8_t* Group(int l, int t, int r, int b, uint32_t list) {
    uint8_t* body = Record(kLayoutTagGroup);
    Rect(body, l, t, r, b);
    Rect(body + 14, r - 9, t, r, b);
    ce::put_le32(body + 24, list);
    return body;
  }
  // Ends the records made since the last list as a list; its handle.
  uint32_t List() {
    std::vector<LayoutNode>& n = lists.emplace_back(pending.size() + 1);
    for (size_t i = 0; i < pending.size(); ++i) n[i] = {pending[i], &n[i + 1]};
    n[pending.size()] = {nullptr, nullptr};
    if (!pending.empty()) n[pending.size() - 1].next = nullptr;
    pending.clear();
    tables.lists.push_back(n.data());
    return static_cast<uint32_t>(tables.lists.size());
  }
  const LayoutNode* Node(uint32_t handle) const { return tables.lists[handle - 1]; }

  LayoutTables tables;
  std::deque<std::vector<uint8_t>> bodies;
  std::deque<LayoutRecord> records;
  std::deque<std::vector<LayoutNode>> lists;
  std::vector<LayoutRecord*> pending;
};

}  // namespace ctest
