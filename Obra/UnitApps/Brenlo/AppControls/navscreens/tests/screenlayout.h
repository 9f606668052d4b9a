// Layout tables the screen tests write: record bodies with their
// rectangle, lists by handle, application control records (tag 2) and
// screens, laid out as the layout compiler lays them out.
#pragma once

#include <deque>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegtypes.h"
#include "ui/layoutloader.h"
#include "ui/layoutreader.h"

namespace layouttest {

class ScreenLayout {
 public:
  ScreenLayout() { tables.tags = LayoutLoader::BodyLengths(); }
  ScreenLayout(const ScreenLayout&) = delete;
  ScreenLayout& operator=(const ScreenLayout&) = delete;

  // A zeroed body with the rectangle in its first eight bytes; the caller
  // writes the other fields, then makes it a record.
  std::vector<uint8_t>& Body(size_t length, const PegRect& r) {
    std::vector<uint8_t>& b = m_bodies.emplace_back(length, 0);
    ce::put_le16(&b[0], static_cast<uint16_t>(r.left));
    ce::put_le16(&b[2], static_cast<uint16_t>(r.top));
    ce::put_le16(&b[4], static_cast<uint16_t>(r.right));
    ce::put_le16(&b[6], static_cast<uint16_t>(r.bottom));
    return b;
  }
  const LayoutRecord* Record(uint32_t tag) {
    return &m_records.emplace_back(LayoutRecord{tag, m_bodies.back().data()});
  }
  // A list of the records; its handle.
  uint32_t List(const std::vector<const LayoutRecord*>& records) {
    std::vector<LayoutNode>& nodes = m_lists.emplace_back(records.size());
    for (size_t i = 0; i < records.size(); ++i)
      nodes[i] = {records[i], i + 1 < records.size() ? &nodes[i + 1] : nullptr};
    tables.lists.push_back(nodes.data());
    return static_cast<uint32_t>(tables.lists.size());
  }
  // An application control of the control factory (instance id `id`) with
  // the list of its children (0: none).
  const LayoutRecord* Control(uint16_t classId, uint16_t id, const PegRect& r, uint32_t children) {
    std::vector<uint8_t>& b = Body(24, r);
    ce::put_le32(&b[8], (static_cast<uint32_t>(id) << 16) | classId);
    ce::put_le32(&b[16], children);
    return Record(2);
  }
  // Screen `id` over the whole screen with `records` at its top.
  void Screen(int16_t id, const std::vector<const LayoutRecord*>& records) {
    const uint32_t list = List(records);
    LayoutFrame& f = m_frames.emplace_back();
    f.right = 239;
    f.bottom = 296;
    f.multiple = 1;
    ScreenDescriptor& d =
        m_screens.emplace_back(ScreenDescriptor{id, tables.lists[list - 1], nullptr, &f});
    tables.descriptors.push_back(&d);
    tables.screens.push_back({id, &d});
  }
  const ScreenDescriptor* Root() const { return &m_screens.front(); }

  LayoutTables tables;

 private:
  std::deque<std::vector<uint8_t>> m_bodies;
  std::deque<LayoutRecord> m_records;
  std::deque<std::vector<LayoutNode>> m_lists;
  std::deque<LayoutFrame> m_frames;
  std::deque<ScreenDescriptor> m_screens;
};

}  // namespace layouttest
