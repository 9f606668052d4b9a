// Layout tables written by tests and benchmarks: screens with a frame and
// icon-text records, laid out as the layout compiler lays them out
// (full-length bodies, lists by handle).
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "ce/bytes.h"
#include "ui/layoutloader.h"
#include "ui/layoutreader.h"

namespace brenlotest {

class Layouts {
 public:
  Layouts() { tables.tags = LayoutLoader::BodyLengths(); }

  // A screen whose records are the icon texts given (id, text, rect).
  struct Text {
    uint16_t id;
    const char* text;
    int l, t, r, b;
  };
  // An application control of the control factory's table (tag 2).
  struct Control {
    uint16_t classId;
    uint16_t id;
    int l, t, r, b;
  };
  void Screen(int16_t id, LayoutFrame frame, std::vector<Text> texts,
              std::vector<Control> controls = {}) {
    std::vector<LayoutRecord*> records;
    for (const Text& x : texts) {
      std::vector<uint8_t>& body = m_bodies.emplace_back(BodyLength(kLayoutTagIconText), 0);
      ce::put_le16(&body[0], static_cast<uint16_t>(x.l));
      ce::put_le16(&body[2], static_cast<uint16_t>(x.t));
      ce::put_le16(&body[4], static_cast<uint16_t>(x.r));
      ce::put_le16(&body[6], static_cast<uint16_t>(x.b));
      ce::put_le16(&body[8], x.id);
      std::strncpy(reinterpret_cast<char*>(&body[68]), x.text, 31);
      ce::put_le32(&body[100], 0x20 | 0x200);  // left-aligned, enabled
      records.push_back(&m_records.emplace_back(LayoutRecord{kLayoutTagIconText, body.data()}));
    }
    for (const Control& c : controls) {
      std::vector<uint8_t>& body = m_bodies.emplace_back(BodyLength(kControlTag), 0);
      ce::put_le16(&body[0], static_cast<uint16_t>(c.l));
      ce::put_le16(&body[2], static_cast<uint16_t>(c.t));
      ce::put_le16(&body[4], static_cast<uint16_t>(c.r));
      ce::put_le16(&body[6], static_cast<uint16_t>(c.b));
      ce::put_le32(&body[8], (static_cast<uint32_t>(c.id) << 16) | c.classId);
      records.push_back(&m_records.emplace_back(LayoutRecord{kControlTag, body.data()}));
    }
    std::vector<LayoutNode>& nodes = m_lists.emplace_back(records.size());
    for (size_t i = 0; i < records.size(); ++i)
      nodes[i] = {records[i], i + 1 < records.size() ? &nodes[i + 1] : nullptr};
    tables.lists.push_back(nodes.empty() ? nullptr : nodes.data());
    const LayoutFrame* f = &m_frames.emplace_back(frame);
    const ScreenDescriptor* d = &m_descriptors.emplace_back(
        ScreenDescriptor{id, nodes.empty() ? nullptr : nodes.data(), nullptr, f});
    tables.descriptors.push_back(d);
    tables.screens.push_back({id, d});
  }
  static LayoutFrame Frame(int16_t l, int16_t t, int16_t r, int16_t b, uint8_t multiple = 1) {
    LayoutFrame f{};
    f.left = l;
    f.top = t;
    f.right = r;
    f.bottom = b;
    f.multiple = multiple;
    return f;
  }
  static LayoutFrame Full(uint8_t multiple = 1) { return Frame(0, 0, 239, 296, multiple); }
  const ScreenDescriptor* Root() const { return &m_descriptors.front(); }

  LayoutTables tables;

 private:
  static constexpr uint32_t kControlTag = 2;
  size_t BodyLength(uint32_t tag) const {
    for (const LayoutTagEntry& t : tables.tags)
      if (t.tag == tag) return t.bodyLength;
    return 4;
  }
  std::deque<std::vector<uint8_t>> m_bodies;
  std::deque<LayoutRecord> m_records;
  std::deque<std::vector<LayoutNode>> m_lists;
  std::deque<LayoutFrame> m_frames;
  std::deque<ScreenDescriptor> m_descriptors;
};

}  // namespace brenlotest
