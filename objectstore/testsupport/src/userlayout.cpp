// The product's user store layout in the tests' own layout model; see
// uds/test/userlayout.h.
#include <uds/test/userlayout.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "userdata/userlayout.h"

namespace lw {
namespace {

Table* TableOf(Layout& layout, int32_t id) {
  for (Table& t : layout.tables)
    if (t.id == id) return &t;
  return nullptr;
}

// Track points kept by the volume plug-in: keyed by their segment (field 1,
// link 101901), with the plug-in's per-segment aggregates as function
// indexes that links 101805 (count) and 101807 (length) reach in place of
// tables 1032 and 1033.
void MoveTrackPointsToStowvol(Layout& layout) {
  Table& points = *TableOf(layout, 1019);
  Table& segments = *TableOf(layout, 1018);
  const auto dropLinkField = [](Table& t, const std::u16string& id) {
    std::erase_if(t.fields, [&](const Field& f) { return f.name == u"Link" + id; });
    std::erase_if(t.indexes, [&](const Index& i) { return i.name == u"FK_" + id; });
  };
  dropLinkField(segments, u"101805");
  dropLinkField(segments, u"101807");
  std::erase_if(layout.refs, [](const Ref& r) { return r.id == 101805 || r.id == 101807; });
  std::erase_if(points.fields, [](const Field& f) { return f.name == u"Link101901"; });
  for (Index& i : points.indexes)
    if (i.name == u"FK_101901") i.keys = {1};
  int32_t nextIndex = 0;
  for (const Table& t : layout.tables)
    for (const Index& i : t.indexes) nextIndex = std::max(nextIndex, i.id + 1);
  points.flags = 8;  // no object root
  points.library = u"Stowvol.dll";
  points.functions = u"bbox(2,3);distance(2,3)";
  points.indexes.push_back({{1}, u"IX_BBOX", 0xFF01, nextIndex++});
  const int32_t countIndex = nextIndex++;
  points.indexes.push_back({{1}, u"IX_Count", 0xFF02, countIndex});
  points.indexes.push_back({{1}, u"IX_TimeMark", 0xFF03, nextIndex++});
  const int32_t lengthIndex = nextIndex++;
  points.indexes.push_back({{1}, u"IX_Length", 0xFF04, lengthIndex});
  layout.refs.push_back({1018, 1019, 0, countIndex, u"Ref101805", u"Count", 101805, 0, {}});
  layout.refs.push_back({1018, 1019, 0, lengthIndex, u"Ref101807", u"Length", 101807, 0, {}});
}

}  // namespace

uint16_t UserLinkField(int32_t refId) { return userlayout::UserLinkField(refId); }

Layout UserLayout(bool trackPointsInStowvol) {
  const userlayout::LayoutDesc& desc = userlayout::UserLayout();
  Layout layout;
  layout.version = 17;
  layout.name = desc.name;
  for (const userlayout::TableDesc& d : desc.tables) {
    Table t{d.id, d.name, {}, {}, 0, 0, u"", u""};
    for (const userlayout::FieldDesc& f : d.fields)
      t.fields.push_back({f.name, f.ordinal, 0, f.type});
    for (const userlayout::IndexDesc& i : d.indexes)
      t.indexes.push_back({i.keys, i.name, i.flags, i.id});
    layout.tables.push_back(t);
  }
  // The owner's key is its object id (no source index); the holder's
  // foreign-key index carries the link.
  for (const userlayout::LinkDesc& l : desc.links)
    layout.refs.push_back(
        {l.owner, l.holder, 0, l.holderIndex, l.name, l.second, l.id, l.flags, {}});
  if (trackPointsInStowvol) MoveTrackPointsToStowvol(layout);
  return layout;
}

bool WriteUserLayout(const std::filesystem::path& folder, const std::string& file,
                     bool trackPointsInStowvol) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::vector<uint8_t> bytes = Write(UserLayout(trackPointsInStowvol));
  std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace lw
