// Writers of map engine test files, from the format tables.
#include "kxtest/mapfiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "ce/bytes.h"
#include "ce/files.h"

namespace kxtest {

void PutLE16(Bytes& b, uint16_t v) { ce::append_le16(b, v); }
void PutLE32(Bytes& b, uint32_t v) { ce::append_le32(b, v); }
void PutLE64(Bytes& b, uint64_t v) { ce::append_le64(b, v); }
// Copies the bit pattern into an integer so that the byte order is settled by the little-endian
// append.
void PutDouble(Bytes& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  ce::append_le64(b, u);
}
// Overwrites four bytes in place; a buffer that ends too early is first grown with zeros.
void SetLE32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  ce::put_le32(b.data() + at, v);
}

// Lays out an 8-byte head, one 24-byte entry per member, the members' data in the same order, then
// the check word. Two members of 5 and 3 bytes have their data at 56 and 61, and the check word at
// 64.
Bytes BuildMapImage(const std::vector<ImageMember>& members, uint16_t check) {
  Bytes out;
  PutLE32(out, static_cast<uint32_t>(members.size()));
  PutLE32(out, 0);
  uint32_t dataAt = 8 + 24 * static_cast<uint32_t>(members.size());
  for (const auto& m : members) {
    std::string name = m.name, ext;
    // Only the last dot splits, so "a.b.clt" becomes "a.b" and "clt"; without a dot the extension
    // stays empty.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
      ext = name.substr(dot + 1);
      name = name.substr(0, dot);
    }
    uint8_t field[16] = {};
    // Name and extension have fixed widths of 9 and 7 bytes, zero padded. Longer ones are cut
    // silently, and a full field has no terminator, so names must differ within these widths.
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 9));
    std::memcpy(field + 9, ext.data(), std::min<size_t>(ext.size(), 7));
    out.insert(out.end(), field, field + 16);
    PutLE32(out, dataAt);
    PutLE32(out, static_cast<uint32_t>(m.data.size()));
    dataAt += static_cast<uint32_t>(m.data.size());
  }
  for (const auto& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
  PutLE16(out, check);
  return out;
}

// A null block gets neither tag nor header, while an empty one gets both, with length 0. Offsets
// are worked out before anything is written there: with both blocks there are 3 tags, headers at
// 60 and 88, and data from 116.
Bytes BuildTaggedBlockFile(const Bytes* a, const Bytes* b) {
  Bytes out(32, 0);
  uint32_t tags = (a ? 1u : 0u) + (b ? 1u : 0u) + 1u;  // plus one unrelated tag
  PutLE32(out, tags);
  const uint32_t headersAt = 36 + 8 * tags;
  uint32_t next = headersAt;
  PutLE32(out, 0x1000u);
  PutLE32(out, 0);
  uint32_t headerA = 0, headerB = 0;
  if (a) {
    headerA = next;
    next += 28;
  }
  if (b) {
    headerB = next;
    next += 28;
  }
  // The directory lists b before a, though headers and data come a first, so a reader has to
  // follow tags and offsets rather than position.
  if (b) {
    PutLE32(out, 0x7FFFFFF1u);
    PutLE32(out, headerB);
  }
  if (a) {
    PutLE32(out, 0x7FFFFFF0u);
    PutLE32(out, headerA);
  }
  uint32_t dataAt = next;
  // Each call writes 28 bytes, the size reserved above, and moves `dataAt` on; the calls must
  // therefore run in the order the data is appended.
  auto header = [&](const Bytes* blk) {
    PutLE32(out, 7);
    PutLE32(out, static_cast<uint32_t>(blk->size()));
    PutLE32(out, dataAt);
    for (int i = 0; i < 4; ++i) PutLE32(out, 0);
    dataAt += static_cast<uint32_t>(blk->size());
  };
  if (a) header(a);
  if (b) header(b);
  if (a) out.insert(out.end(), a->begin(), a->end());
  if (b) out.insert(out.end(), b->begin(), b->end());
  return out;
}

// The letter counts hundreds and the digits the rest: 0 gives ".a00", 123 gives ".b23". The letter
// stays within a to z up to 2599.
std::string VolumeName(const std::string& layer, uint32_t i) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), ".%c%02u", static_cast<char>('a' + i / 100), i % 100);
  return layer + buf;
}

// Writes a fixed 256-byte head and then a B-tree of the tiles, whose node offsets count from the
// start of the index. The caller's tiles may come in any order, since a sorted copy is used.
Bytes BuildTlm(const TlmDesc& desc) {
  Bytes out;
  PutLE32(out, 1);
  PutLE32(out, 0xABCD);
  PutLE16(out, desc.pixelsA);
  PutLE16(out, desc.pixelsB);
  PutLE32(out, desc.volumes);
  PutDouble(out, desc.rowHeight);
  PutDouble(out, desc.columnWidth);
  if (desc.withBounds) {
    for (double d : {desc.west, desc.south, desc.east, desc.north}) PutDouble(out, d);
  } else {
    // Without bounds, eight counting words fill the same 32 bytes, so later fields keep their
    // offsets.
    for (int i = 0; i < 8; ++i) PutLE32(out, static_cast<uint32_t>(i));
  }
  out.resize(152, 0);
  PutLE32(out, 256);  // index offset
  PutLE32(out, 77);
  out.resize(256, 0);

  std::vector<Tile> tiles = desc.tiles;
  // Column first, then row, is the key order of the tree; the splitting below relies on it.
  std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  });
  const uint32_t indexAt = 256;
  const uint32_t max = desc.maxEntries;
  const uint32_t headerSize = desc.indexKind == 1 ? 8 : 12;
  PutLE32(out, desc.indexKind);
  if (desc.indexKind == 1)
    PutLE32(out, max);
  else
    PutLE32(out, (max + 1) / 2);  // t, with max = 2t - 1
  // The root is written last, so its offset is unknown here; the slot is patched once `build`
  // returns.
  size_t rootSlot = out.size();
  PutLE32(out, 0);

  // Writes a subtree; returns its node offset relative to the index.
  std::function<uint32_t(size_t, size_t)> build = [&](size_t from, size_t n) -> uint32_t {
    std::vector<Tile> keys;
    std::vector<uint32_t> children;
    // A range that fits one node becomes a leaf; an empty tile list thus still yields a root leaf
    // with no keys.
    bool leaf = n <= max;
    if (leaf) {
      keys.assign(tiles.begin() + static_cast<std::ptrdiff_t>(from),
                  tiles.begin() + static_cast<std::ptrdiff_t>(from + n));
    } else {
      // Takes the fewest children that can hold the range, capped at max + 1, with one separator
      // key between neighbours. With max 3 and 10 tiles: c = 3, m = 2, and the remaining 8 tiles
      // split 3, 3, 2, so tiles 3 and 7 become the separators.
      size_t c = std::min<size_t>(max + 1, (n + 1 + max) / (max + 1));
      if (c < 2) c = 2;
      size_t m = c - 1, rest = n - m, at = from;
      for (size_t i = 0; i < c; ++i) {
        size_t size = rest / c + (i < rest % c ? 1 : 0);
        children.push_back(build(at, size));
        at += size;
        if (i < m) keys.push_back(tiles[at++]);
      }
    }
    // Taken only after the recursion, because the children have already been appended in front of
    // this node.
    uint32_t nodeAt = static_cast<uint32_t>(out.size()) - indexAt;
    if (desc.indexKind == 1) {
      PutLE32(out, 0x55);
      PutLE16(out, static_cast<uint16_t>(keys.size()));
      PutLE16(out, leaf ? 1 : 0);
    } else {
      PutLE32(out, 0);
      PutLE16(out, static_cast<uint16_t>(keys.size()));
      out.push_back(leaf ? 1 : 0);
      out.push_back(0);
      PutLE32(out, 0x55);
    }
    for (const Tile& t : keys) {
      PutLE32(out, static_cast<uint32_t>(t.column));
      PutLE32(out, static_cast<uint32_t>(t.row));
      PutLE32(out, t.volume);
      PutLE32(out, t.offset);
    }
    // Pads the key area to its full capacity, so the child offsets start at the same place in a
    // node however few keys it has. Leaves get zeros there.
    out.resize(indexAt + nodeAt + headerSize + max * 16, 0);
    for (size_t i = 0; i <= keys.size(); ++i) PutLE32(out, i < children.size() ? children[i] : 0);
    return nodeAt;
  };
  uint32_t root = build(0, tiles.size());
  SetLE32(out, rootSlot, root);
  return out;
}

// Names and values are written as given, without escaping, each line ending in CR LF.
std::string BuildIni(const std::vector<IniSection>& sections) {
  std::string s;
  for (const auto& sec : sections) {
    s += "[" + sec.name + "]\r\n";
    for (const auto& kv : sec.keys) s += kv.first + "=" + kv.second + "\r\n";
  }
  return s;
}

namespace {
std::atomic<uint32_t> g_rootCounter{0};
}

DeviceRoot::DeviceRoot() {
  // One folder per root and process, so tests running side by side never
  // share one.
  std::filesystem::path p =
      std::filesystem::temp_directory_path() /
      ("kxdev_" + std::to_string(::getpid()) + "_" + std::to_string(g_rootCounter++));
  // Clears what an earlier process with the same id may have left behind.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  m_host = p.string();
  // The device root is one setting for the process, so nested roots must be destroyed in reverse
  // order for the right one to return.
  m_saved = ce::device_root();
  ce::set_device_root(m_host);
}

DeviceRoot::~DeviceRoot() {
  // The root goes back first: a later case's device paths would make this
  // folder again.
  ce::set_device_root(m_saved);
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_host, ec);
}

void DeviceRoot::Write(const std::string& devicePath, const Bytes& data) const {
  std::string host;
  // Throwing makes a mistyped path fail the test at once; missing parent folders, by contrast, are
  // created.
  if (!ce::resolve_device_path(devicePath.c_str(), host))
    throw std::runtime_error("device path outside the root: " + devicePath);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream f(host, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f.good()) throw std::runtime_error("cannot write " + host);
}

void DeviceRoot::Write(const std::string& devicePath, const std::string& text) const {
  Write(devicePath, Bytes(text.begin(), text.end()));
}

// An unresolvable path, a missing file and an empty file all give an empty string.
std::string DeviceRoot::Read(const std::string& devicePath) const {
  std::string host;
  if (!ce::resolve_device_path(devicePath.c_str(), host)) return {};
  std::ifstream f(host, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace kxtest
