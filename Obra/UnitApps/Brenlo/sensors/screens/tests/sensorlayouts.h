// Layout tables of the sensor screens' tests, written here, and the tap
// that answers a message box.
#pragma once

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brenlo/screenstage.h"
#include "brenlo/testlayouts.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/screenhost.h"
#include "ce/winuser.h"
#include "sensors/barometerscreen.h"
#include "ui/layoutloader.h"

namespace sensortest {

// Screen 23 (the main page), screen 10 with the barometer control and its
// four value texts, screen 18 with the gate and one caption, the
// calibration start (14) and true north (15) screens with their instruction,
// the statistics screen (17) with the compass x cells and the read time.
struct SensorLayouts {
  SensorLayouts() {
    layouts.Screen(23, brenlotest::Layouts::Full(), {{900, "Main page 23", 10, 10, 229, 30}});
    Add(10, CBarometerScreen::kClassId,
        {{2004, "", 6, 96, 170, 135},
         {2005, "", 180, 108, 234, 135},
         {2008, "", 6, 209, 170, 248},
         {2009, "", 180, 221, 234, 248}});
    Add(18, CSensorGateScreen::kClassId, {{901, "Calibration menu", 10, 40, 229, 60}});
    Add(14, 3115, {{4, "Place unit", 8, 18, 232, 44}});
    Add(15, 3116, {{2, "Rotate unit", 0, 22, 240, 110}});
    Add(16, 3117, {{3, "Rotate the unit", 6, 22, 234, 66}});
    Add(17, 3118,
        {{20, "-64000", 34, 70, 102, 84},
         {23, "-64000", 102, 70, 170, 84},
         {39, "-64000", 170, 70, 238, 84},
         {47, "", 170, 224, 238, 238}});
  }
  // A screen whose one control of `classId` holds the texts as children.
  void Add(int16_t screen, uint16_t classId, std::vector<brenlotest::Layouts::Text> texts) {
    LayoutTables& t = layouts.tables;
    auto bodyLength = [&](uint32_t tag) {
      for (const LayoutTagEntry& e : t.tags)
        if (e.tag == tag) return static_cast<size_t>(e.bodyLength);
      return size_t{4};
    };
    std::vector<LayoutNode>& children = lists.emplace_back(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      std::vector<uint8_t>& b = bodies.emplace_back(bodyLength(kLayoutTagIconText), 0);
      ce::put_le16(&b[0], static_cast<uint16_t>(texts[i].l));
      ce::put_le16(&b[2], static_cast<uint16_t>(texts[i].t));
      ce::put_le16(&b[4], static_cast<uint16_t>(texts[i].r));
      ce::put_le16(&b[6], static_cast<uint16_t>(texts[i].b));
      ce::put_le16(&b[8], texts[i].id);
      std::strncpy(reinterpret_cast<char*>(&b[68]), texts[i].text, 31);
      ce::put_le32(&b[100], 0x20 | 0x200);
      LayoutRecord* r = &records.emplace_back(LayoutRecord{kLayoutTagIconText, b.data()});
      children[i] = {r, i + 1 < texts.size() ? &children[i + 1] : nullptr};
    }
    t.lists.push_back(children.data());
    const uint32_t handle = static_cast<uint32_t>(t.lists.size());
    std::vector<uint8_t>& c = bodies.emplace_back(bodyLength(2), 0);
    ce::put_le16(&c[4], 239);
    ce::put_le16(&c[6], 296);
    ce::put_le32(&c[8], (uint32_t{classId} << 16) | classId);
    ce::put_le32(&c[16], handle);
    LayoutRecord* control = &records.emplace_back(LayoutRecord{2, c.data()});
    std::vector<LayoutNode>& top = lists.emplace_back(1);
    top[0] = {control, nullptr};
    t.lists.push_back(top.data());
    frames.push_back(brenlotest::Layouts::Full());
    const ScreenDescriptor* d =
        &descriptors.emplace_back(ScreenDescriptor{screen, top.data(), nullptr, &frames.back()});
    t.descriptors.push_back(d);
    t.screens.push_back({screen, d});
  }
  brenlotest::Layouts layouts;
  std::deque<std::vector<uint8_t>> bodies;
  std::deque<LayoutRecord> records;
  std::deque<std::vector<LayoutNode>> lists;
  std::deque<LayoutFrame> frames;
  std::deque<ScreenDescriptor> descriptors;
};

// A file's bytes; empty when it does not open.
inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The first screen of type T, top-level or a child of one.
template <class T>
T* FindScreen() {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next()) {
    if (auto* t = dynamic_cast<T*>(s)) return t;
    for (PegThing* c = s->First(); c; c = c->Next())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  }
  return nullptr;
}

// Taps the button `id` of the message box on top.
inline void AnswerBox(WORD id) {
  PegThing* top = PegKit::Current()->Presentation().First();
  PegThing* button = top ? top->Find(id, true) : nullptr;
  ASSERT_NE(button, nullptr) << "no message box button " << id;
  const PegRect r = button->Rect();
  screentest::Host::Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
                           std::to_string(screentest::kTop + (r.top + r.bottom) / 2) + "; idle");
}

// Moves the clock on by `ms`, or until `text` is drawn (false when it
// never is). The runs wait on the UI thread, so the clock also moves while
// the windows are not idle.
inline bool Drive(screentest::Host& host, int ms, const std::u16string& text = u"") {
  const uint64_t end = ce::clock_now_ms() + static_cast<uint64_t>(ms);
  while (ce::clock_now_ms() < end) {
    if (ce::wait_ui_idle(5)) {
      if (!text.empty() && screentest::Host::Has(host.Drawn(), text)) return true;
      ce::virtual_clock_advance(100);
    } else {
      ce::virtual_clock_advance(25);
    }
  }
  return text.empty();
}

// Taps the button `id` of the message box on top, without waiting for the
// windows to settle afterwards (a run may wait on the clock right after).
inline void TapBoxNow(WORD id) {
  ASSERT_TRUE(ce::wait_ui_idle(10000));
  PegThing* top = PegKit::Current()->Presentation().First();
  PegThing* button = top ? top->Find(id, true) : nullptr;
  ASSERT_NE(button, nullptr) << "no message box button " << id;
  const PegRect r = button->Rect();
  screentest::Host::Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
                           std::to_string(screentest::kTop + (r.top + r.bottom) / 2));
}

}  // namespace sensortest
