// Writers of place-name index files for the tests, from the format table:
// a 62-byte header (text, entry count), 32-byte root entries, then nodes of
// 16 bytes each followed by their child offsets; and the companion file of
// 8-byte key records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ce/bytes.h"

namespace nlttest {

typedef std::vector<uint8_t> Bytes;

inline int32_t AlphabetRank(char c) {
  static const std::string sorted = [] {
    std::string s = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ !\"#$%&'()*+,-./:<=>?@[\\]^";
    std::sort(s.begin(), s.end());
    return s;
  }();
  const size_t at = sorted.find(c);
  return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

struct Trie {
  int8_t type = 1;
  int32_t key = -1;
  std::vector<std::string> words;
  int32_t present = 1;
};

struct Built {
  Bytes file;
  std::vector<int32_t> roots;  // root offset of each trie, in order
};

namespace detail {
struct Node {
  std::map<int32_t, Node> children;  // by rank
  uint32_t count = 0;
};
inline int32_t Layout(Node& n, int32_t at, std::map<const Node*, int32_t>& offsets) {
  offsets[&n] = at;
  at += 16 + 4 * static_cast<int32_t>(n.children.size());
  for (auto& [rank, child] : n.children) at = Layout(child, at, offsets);
  return at;
}
inline void Write(const Node& n, int32_t parent, Bytes& out,
                  const std::map<const Node*, int32_t>& offsets) {
  const int32_t at = offsets.at(&n);
  uint64_t bitmap = 0;
  for (auto& [rank, child] : n.children) bitmap |= uint64_t{1} << rank;
  ce::put_le32(&out[at], static_cast<uint32_t>(parent));
  out[at + 4] = static_cast<uint8_t>(n.count > 255 ? 255 : n.count);
  ce::put_le64(&out[at + 5], bitmap);
  int32_t slot = at + 16;
  for (auto& [rank, child] : n.children) {
    ce::put_le32(&out[slot], static_cast<uint32_t>(offsets.at(&child)));
    slot += 4;
  }
  for (auto& [rank, child] : n.children) Write(child, at, out, offsets);
}
}  // namespace detail

// `rootEntries` false writes no root table (type-4 files, whose roots are in
// the companion). Every word must use the alphabet only.
inline Built BuildNlt(const std::vector<Trie>& tries, const std::string& headerText = "PN.IDX.R.1",
                      bool rootEntries = true, int32_t countOverride = -1) {
  Built b;
  b.file.assign(62, 0);
  std::copy(headerText.begin(), headerText.end(), b.file.begin());
  const uint16_t count = rootEntries ? static_cast<uint16_t>(tries.size()) : 0;
  ce::put_le16(&b.file[60], countOverride >= 0 ? static_cast<uint16_t>(countOverride) : count);
  const size_t table = b.file.size();
  b.file.resize(table + 32u * count);
  for (const Trie& t : tries) {
    detail::Node root;
    for (const std::string& w : t.words) {
      detail::Node* n = &root;
      ++n->count;
      for (char c : w) {
        n = &n->children[AlphabetRank(c)];
        ++n->count;
      }
    }
    std::map<const detail::Node*, int32_t> offsets;
    const int32_t start = static_cast<int32_t>(b.file.size());
    const int32_t end = detail::Layout(root, start, offsets);
    b.file.resize(static_cast<size_t>(end));
    detail::Write(root, -1, b.file, offsets);
    b.roots.push_back(start);
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t* e = &b.file[table + 32 * i];
    e[16] = static_cast<uint8_t>(tries[i].type);
    ce::put_le32(e + 20, static_cast<uint32_t>(tries[i].key));
    ce::put_le32(e + 24, static_cast<uint32_t>(tries[i].present));
    ce::put_le32(e + 28, static_cast<uint32_t>(b.roots[i]));
  }
  return b;
}

// Record of key k (from 1) at (k - 1) x 8: key, root offset.
inline Bytes BuildIdx(const std::vector<int32_t>& roots) {
  Bytes out;
  for (size_t i = 0; i < roots.size(); ++i) {
    ce::append_le32(out, static_cast<uint32_t>(i + 1));
    ce::append_le32(out, static_cast<uint32_t>(roots[i]));
  }
  return out;
}

}  // namespace nlttest
