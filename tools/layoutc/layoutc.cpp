// Layout text compiler: parses every file into screens, lists and records,
// checks each field against its record's body, then writes the tables as
// arrays that refer to each other by address.
#include "layoutc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

struct Record {
  uint32_t tag = 0;
  size_t bodyAt = 0;  // into the byte pool
  size_t length = 0;
  bool data = false;  // a data block rather than a record body
};

struct List {
  std::vector<size_t> records;  // indexes into records
};

struct Screen {
  int16_t id = 0;
  bool hasFrame = false;
  int32_t frame[8] = {};  // l t r b landscape background fixed multiple
  int listed = 1;
  size_t list = 0;  // index into lists
  std::string where;
};

// A `layout` field waiting for every screen to be known.
struct Pending {
  size_t at;  // byte pool offset of the handle
  int16_t id;
  std::string where;
};

// Named fields of the built-in records' bodies: `NAME VALUES` in a record
// of that tag stands for the raw field at the name's offset. Kinds: the
// value widths, `rect`, `text` (with its size), `list`, `data` (SIZE).
struct NamedField {
  uint32_t tag;
  const char* name;
  const char* kind;
  int at;
  int size;  // text and data blocks
};
const NamedField kNamedFields[] = {
    {0, "rect", "rect", 0, 0},
    {0, "id", "i16", 8, 0},
    {0, "count", "u32", 12, 0},
    {0, "frames", "data", 16, 0},
    {5, "rect", "rect", 0, 0},
    {5, "id", "u16", 8, 0},
    {5, "items", "text", 16, 512},
    {5, "itemids", "u32", 528, 0},
    {5, "count", "u16", 1008, 0},
    {5, "style", "u32", 1012, 0},
    {5, "itemstyle", "u32", 1016, 0},
    {5, "backgrounds", "u16", 1020, 0},
    {5, "itembitmaps", "u16", 1024, 0},
    {5, "backdrop", "i16", 1028, 0},
    {5, "font", "i16", 1030, 0},
    {5, "colours", "u32", 1056, 0},
    {5, "itemcolour", "u32", 1064, 0},
    {5, "itemfont", "u16", 1068, 0},
    {7, "rect", "rect", 0, 0},
    {7, "id", "u16", 8, 0},
    {7, "textid", "u32", 48, 0},
    {7, "bitmaps", "u16", 52, 0},
    {7, "colours", "u32", 60, 0},
    {7, "text", "text", 68, 32},
    {7, "style", "u32", 100, 0},
    {12, "rect", "rect", 0, 0},
    {12, "text", "text", 8, 30},
    {12, "id", "i16", 38, 0},
    {12, "textid", "u32", 40, 0},
    {12, "enabled", "u8", 44, 0},
    {12, "extra", "u16", 46, 0},
    {12, "image", "text", 48, 260},
    {13, "rect", "rect", 0, 0},
    {13, "months", "u32", 8, 0},
    {13, "weekdays", "u32", 56, 0},
    {13, "title", "u32", 84, 0},
    {13, "parts", "u16", 88, 0},
    {13, "id", "u16", 102, 0},
    {13, "fonts", "u16", 104, 0},
    {14, "rect", "rect", 0, 0},
    {14, "id", "i16", 44, 0},
    {18, "rect", "rect", 0, 0},
    {18, "id", "i16", 8, 0},
    {18, "style", "u32", 12, 0},
    {18, "bitmaps", "u16", 16, 0},
    {18, "third", "u16", 20, 0},
    {18, "children", "list", 24, 0},
    {26, "rect", "rect", 0, 0},
    {26, "text", "text", 8, 36},
    {26, "id", "i16", 44, 0},
    {28, "rect", "rect", 0, 0},
    {28, "colour", "u32", 8, 0},
    {28, "bitmap", "u16", 12, 0},
    {28, "bar", "rect", 14, 0},
    {28, "children", "list", 24, 0},
    {29, "rect", "rect", 0, 0},
    {29, "steps", "i16", 8, 0},
    {29, "period", "i16", 10, 0},
    {29, "strip", "i16", 12, 0},
    {29, "handle", "rect", 14, 0},
    {29, "positions", "u16", 22, 0},
    {29, "bitmaps", "data", 24, 0},
    {29, "children", "list", 28, 0},
    {31, "rect", "rect", 0, 0},
    {31, "text", "text", 8, 30},
    {31, "id", "i16", 38, 0},
    {31, "style", "u32", 40, 0},
    {31, "textid", "u32", 44, 0},
    {31, "colours", "u32", 48, 0},
    {31, "font", "i16", 64, 0},
    {32, "rect", "rect", 0, 0},
    {32, "id", "i16", 8, 0},
    {32, "fields", "data", 12, 0},
    {37, "at", "i16", 0, 0},
    {37, "columns", "u16", 4, 0},
    {37, "rows", "i16", 6, 0},
    {37, "widths", "u16", 8, 0},
    {37, "id", "u16", 52, 0},
    {37, "flags", "u16", 56, 0},
    {39, "text", "text", 0, 30},
    {39, "close", "u8", 30, 0},
    {40, "id", "u16", 0, 0},
    {40, "children", "list", 4, 0},
    {40, "bitmap", "i16", 8, 0},
    {41, "rect", "rect", 0, 0},
    {41, "id", "u16", 8, 0},
    {41, "values", "data", 12, 0},
    {41, "count", "u32", 16, 0},
    {41, "copy", "u8", 20, 0},
    {41, "kind", "u32", 24, 0},
    {41, "type", "u32", 28, 0},
    {41, "margin", "u32", 32, 0},
    {41, "colours", "u16", 60, 0},
};

// The raw form of a named field line, or an empty vector when `w` names
// no field of `tag` (the raw form is then taken as it stands).
std::vector<std::string> Named(uint32_t tag, const std::vector<std::string>& w) {
  for (const NamedField& f : kNamedFields) {
    if (f.tag != tag || w[0] != f.name) continue;
    const std::string kind = f.kind;
    // The raw forms of these kinds start with an offset; a name carries its own.
    const size_t raw = kind == "rect"   ? 6
                       : kind == "text" ? 4
                       : kind == "list" ? 2
                       : kind == "data" ? 3
                                        : 0;
    if (raw && w[0] == kind && w.size() == raw) return {};
    std::vector<std::string> out = {kind, std::to_string(f.at)};
    if (kind == "text") out.push_back(std::to_string(f.size));
    out.insert(out.end(), w.begin() + 1, w.end());
    return out;
  }
  return {};
}

class Compiler {
 public:
  bool Run(const std::vector<LayoutText>& files, std::string* error);
  std::string Emit(const std::string& function) const;

 private:
  // Open blocks, innermost last.
  enum class Block { kScreen, kList, kRecord, kData };
  struct Open {
    Block kind;
    size_t index;  // screen, list or record index
  };

  void RunPass(const std::vector<LayoutText>& files);
  bool Line(const std::vector<std::string>& words);
  bool Fail(const std::string& why) {
    m_error = m_where + ": " + why;
    return false;
  }
  bool Number(const std::string& word, int64_t lo, int64_t hi, int64_t* out);
  bool Field(const std::vector<std::string>& w, Record& r);

  std::vector<uint8_t> m_bytes;
  std::vector<Record> m_records;
  std::vector<Record> m_data;  // blocks of bytes bodies refer to
  std::vector<List> m_lists;
  std::vector<Screen> m_screens;
  std::map<uint32_t, uint32_t> m_tags;
  std::map<int16_t, size_t> m_screenById;
  std::vector<Pending> m_pending;
  std::vector<Open> m_open;
  std::string m_where;
  std::string m_error;
  // The tag table is read from every file first, so screens may come in
  // any file order.
  bool m_tagsPass = false;
};

// Words of a line; a double-quoted word keeps its spaces and takes the
// escapes \" \\ \n and \xHH. False for an unterminated quote.
bool Split(const std::string& line, std::vector<std::string>* out, std::string* why) {
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string word = "\"";
      for (++i;; ++i) {
        if (i >= line.size()) {
          *why = "unterminated text";
          return false;
        }
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char e = line[++i];
          if (e == 'n') {
            word += '\n';
          } else if (e == 'x' && i + 2 < line.size()) {
            word += static_cast<char>(std::strtol(line.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
          } else {
            word += e;
          }
        } else {
          word += line[i];
        }
      }
      ++i;
      out->push_back(word);
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' &&
             line[j] != '#')
        ++j;
      out->push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return true;
}

bool Compiler::Number(const std::string& word, int64_t lo, int64_t hi, int64_t* out) {
  if (word.empty() || word[0] == '"') return Fail("a number is expected, not '" + word + "'");
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (errno != 0 || *end != 0) return Fail("'" + word + "' is no number");
  if (v < lo || v > hi)
    return Fail("'" + word + "' is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  *out = v;
  return true;
}

bool Compiler::Field(const std::vector<std::string>& given, Record& r) {
  const std::vector<std::string> named = r.data ? std::vector<std::string>{} : Named(r.tag, given);
  const std::vector<std::string>& w = named.empty() ? given : named;
  const std::string& kind = w[0];
  int64_t at = 0;
  if (w.size() < 2 || !Number(w[1], 0, 0xFFFFFF, &at))
    return w.size() < 2 ? Fail(kind + " needs an offset") : false;
  auto room = [&](size_t bytes) {
    if (static_cast<size_t>(at) + bytes > r.length)
      return Fail(
          kind + " at " + std::to_string(at) + " (" + std::to_string(bytes) + " bytes) is past " +
          (r.data ? std::string("the data block") : "the body of tag " + std::to_string(r.tag)) +
          " (" + std::to_string(r.length) + " bytes)");
    return true;
  };
  auto put = [&](size_t off, uint64_t v, size_t width) {
    for (size_t k = 0; k < width; ++k)
      m_bytes[r.bodyAt + off + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  struct Width {
    const char* name;
    size_t bytes;
    int64_t lo, hi;
  };
  static const Width kWidths[] = {{"u8", 1, 0, 0xFF},          {"i8", 1, -128, 127},
                                  {"u16", 2, 0, 0xFFFF},       {"i16", 2, -32768, 32767},
                                  {"u32", 4, 0, 0xFFFFFFFFLL}, {"i32", 4, INT32_MIN, INT32_MAX}};
  for (const Width& wd : kWidths) {
    if (kind != wd.name) continue;
    if (w.size() < 3) return Fail(kind + " needs a value");
    if (!room(wd.bytes * (w.size() - 2))) return false;
    for (size_t k = 2; k < w.size(); ++k) {
      int64_t v = 0;
      if (!Number(w[k], wd.lo, wd.hi, &v)) return false;
      put(static_cast<size_t>(at) + wd.bytes * (k - 2), static_cast<uint64_t>(v), wd.bytes);
    }
    return true;
  }
  if (kind == "text") {
    int64_t size = 0;
    if (w.size() != 4 || w[3].empty() || w[3][0] != '"')
      return Fail("text needs an offset, a size and a quoted text");
    if (!Number(w[2], 1, 0xFFFF, &size) || !room(static_cast<size_t>(size))) return false;
    const std::string chars = w[3].substr(1);
    // The reader's texts end with a zero byte.
    if (chars.size() >= static_cast<size_t>(size))
      return Fail("text of " + std::to_string(chars.size()) + " bytes does not fit " +
                  std::to_string(size) + " with its end");
    for (size_t k = 0; k < chars.size(); ++k)
      m_bytes[r.bodyAt + static_cast<size_t>(at) + k] = static_cast<uint8_t>(chars[k]);
    return true;
  }
  if (kind == "list") {
    if (w.size() != 2) return Fail("list takes only an offset");
    if (!room(4)) return false;
    m_lists.push_back({});
    // Handle: the list's index + 1 (an empty list's handle names no node).
    put(static_cast<size_t>(at), m_lists.size(), 4);
    m_open.push_back({Block::kList, m_lists.size() - 1});
    return true;
  }
  if (kind == "rect") {
    if (w.size() != 6) return Fail("rect needs an offset and L T R B");
    if (!room(8)) return false;
    for (size_t k = 0; k < 4; ++k) {
      int64_t v = 0;
      if (!Number(w[2 + k], INT16_MIN, INT16_MAX, &v)) return false;
      put(static_cast<size_t>(at) + 2 * k, static_cast<uint64_t>(v), 2);
    }
    return true;
  }
  if (kind == "data") {
    int64_t size = 0;
    if (w.size() != 3 || !Number(w[2], 1, 0xFFFF, &size))
      return w.size() != 3 ? Fail("data needs an offset and a size") : false;
    if (!room(4)) return false;
    Record d;
    d.data = true;
    d.bodyAt = m_bytes.size();
    d.length = static_cast<size_t>(size);
    m_data.push_back(d);
    // Handle: the block's index + 1; its bytes follow in the pool.
    put(static_cast<size_t>(at), m_data.size(), 4);
    m_bytes.resize(m_bytes.size() + d.length, 0);
    m_open.push_back({Block::kData, m_data.size() - 1});
    return true;
  }
  if (kind == "layout") {
    int64_t id = 0;
    if (w.size() != 3 || !Number(w[2], INT16_MIN, INT16_MAX, &id))
      return w.size() != 3 ? Fail("layout needs an offset and a screen id") : false;
    if (!room(4)) return false;
    m_pending.push_back({r.bodyAt + static_cast<size_t>(at), static_cast<int16_t>(id), m_where});
    return true;
  }
  return Fail("unknown field '" + kind + "'");
}

bool Compiler::Line(const std::vector<std::string>& w) {
  const std::string& d = w[0];
  const Block inner = m_open.empty() ? Block::kScreen : m_open.back().kind;
  int64_t v = 0;
  if (m_tagsPass && d != "tag") return true;
  if (!m_tagsPass && d == "tag") return m_open.empty() ? true : Fail("tag inside a block");
  if (d == "end") {
    if (w.size() != 1) return Fail("end takes nothing");
    if (m_open.empty()) return Fail("end without a block");
    m_open.pop_back();
    // A screen's `end` closes its list and the screen.
    if (!m_open.empty() && m_open.back().kind == Block::kScreen) m_open.pop_back();
    return true;
  }
  if (d == "tag") {
    int64_t len = 0;
    if (w.size() != 3) return Fail("tag needs a tag and a body length");
    if (!Number(w[1], 0, 0xFFFFFFFFLL, &v) || !Number(w[2], 0, 0xFFFF, &len)) return false;
    auto [it, added] = m_tags.emplace(static_cast<uint32_t>(v), static_cast<uint32_t>(len));
    if (!added && it->second != len)
      return Fail("tag " + w[1] + " listed before with length " + std::to_string(it->second));
    return true;
  }
  if (d == "screen") {
    if (!m_open.empty()) return Fail("screen inside a block");
    if (w.size() != 2 || !Number(w[1], INT16_MIN, INT16_MAX, &v))
      return w.size() != 2 ? Fail("screen needs an id") : false;
    const auto id = static_cast<int16_t>(v);
    if (auto it = m_screenById.find(id); it != m_screenById.end())
      return Fail("screen " + w[1] + " is described already at " + m_screens[it->second].where);
    m_lists.push_back({});
    Screen s;
    s.id = id;
    s.list = m_lists.size() - 1;
    s.where = m_where;
    m_screens.push_back(s);
    m_screenById[id] = m_screens.size() - 1;
    m_open.push_back({Block::kScreen, m_screens.size() - 1});
    m_open.push_back({Block::kList, s.list});
    return true;
  }
  if (m_open.empty()) return Fail("'" + d + "' outside a screen");
  if (inner == Block::kRecord) return Field(w, m_records[m_open.back().index]);
  if (inner == Block::kData) return Field(w, m_data[m_open.back().index]);
  // In a list: the screen's own list also takes the screen's lines.
  const bool screenList = m_open.size() >= 2 && m_open[m_open.size() - 2].kind == Block::kScreen;
  if (d == "record") {
    if (w.size() != 2 && w.size() != 4) return Fail("record needs a tag (and 'length N')");
    if (!Number(w[1], 0, 0xFFFFFFFFLL, &v)) return false;
    Record r;
    r.tag = static_cast<uint32_t>(v);
    auto known = m_tags.find(r.tag);
    if (w.size() == 4) {
      int64_t len = 0;
      if (w[2] != "length") return Fail("record " + w[1] + ": 'length' expected");
      if (!Number(w[3], 0, 0xFFFF, &len)) return false;
      if (known != m_tags.end() && known->second != len)
        return Fail("tag " + w[1] + " has a body of " + std::to_string(known->second) +
                    " bytes, not " + w[3]);
      r.length = static_cast<size_t>(len);
    } else {
      if (known == m_tags.end()) return Fail("tag " + w[1] + " is not in the tag table");
      r.length = known->second;
    }
    r.bodyAt = m_bytes.size();
    m_bytes.resize(m_bytes.size() + r.length, 0);
    m_records.push_back(r);
    m_lists[m_open.back().index].records.push_back(m_records.size() - 1);
    m_open.push_back({Block::kRecord, m_records.size() - 1});
    return true;
  }
  if (!screenList) return Fail("'" + d + "' inside a list");
  Screen& s = m_screens[m_open[m_open.size() - 2].index];
  if (d == "frame") {
    if (w.size() < 5 || (w.size() - 5) % 2) return Fail("frame needs L T R B and name-value pairs");
    for (int k = 0; k < 4; ++k) {
      if (!Number(w[1 + k], INT16_MIN, INT16_MAX, &v)) return false;
      s.frame[k] = static_cast<int32_t>(v);
    }
    static const char* kNames[] = {"landscape", "background", "fixed", "multiple"};
    for (size_t k = 5; k < w.size(); k += 2) {
      int slot = -1;
      for (int n = 0; n < 4; ++n)
        if (w[k] == kNames[n]) slot = 4 + n;
      if (slot < 0) return Fail("frame has no '" + w[k] + "'");
      if (!Number(w[k + 1], 0, slot == 5 ? 0xFFFF : 0xFF, &v)) return false;
      s.frame[slot] = static_cast<int32_t>(v);
    }
    s.hasFrame = true;
    return true;
  }
  if (d == "listed") {
    if (w.size() != 2 || !Number(w[1], 0, 16, &v))
      return w.size() != 2 ? Fail("listed needs a count") : false;
    s.listed = static_cast<int>(v);
    return true;
  }
  return Fail("unknown directive '" + d + "'");
}

bool Compiler::Run(const std::vector<LayoutText>& files, std::string* error) {
  for (int pass = 0; pass < 2 && m_error.empty(); ++pass) {
    m_tagsPass = pass == 0;
    RunPass(files);
  }
  for (size_t i = 0; m_error.empty() && i < m_pending.size(); ++i) {
    const Pending& p = m_pending[i];
    auto it = m_screenById.find(p.id);
    if (it == m_screenById.end()) {
      m_where = p.where;
      Fail("layout names screen " + std::to_string(p.id) + ", which no file describes");
      break;
    }
    const uint32_t handle = static_cast<uint32_t>(it->second + 1);
    for (size_t k = 0; k < 4; ++k) m_bytes[p.at + k] = static_cast<uint8_t>(handle >> (8 * k));
  }
  if (!m_error.empty()) {
    if (error) *error = m_error;
    return false;
  }
  return true;
}

void Compiler::RunPass(const std::vector<LayoutText>& files) {
  for (const LayoutText& f : files) {
    std::istringstream in(f.text);
    std::string line;
    std::vector<std::string> words;
    for (int n = 1; std::getline(in, line); ++n) {
      m_where = f.name + ":" + std::to_string(n);
      std::string why;
      if (!Split(line, &words, &why)) {
        Fail(why);
        break;
      }
      if (!words.empty() && !Line(words)) break;
    }
    if (m_error.empty() && !m_open.empty()) {
      m_where = f.name;
      Fail("a block is not closed at the end of the file");
    }
    if (!m_error.empty()) break;
  }
}

std::string Compiler::Emit(const std::string& function) const {
  std::ostringstream o;
  o << "// Generated by layoutc; do not edit.\n#include \"ui/layoutreader.h\"\n\n"
    << "void " << function << "(LayoutTables* tables);\n\nnamespace {\n\n";
  // Arrays need an element; the dummies are never referred to. The bodies
  // stay writable: the program removes pages of its product variant.
  o << "uint8_t kBytes[] = {";
  for (size_t i = 0; i < m_bytes.size(); ++i)
    o << (i % 16 ? " " : "\n    ") << unsigned{m_bytes[i]} << ",";
  if (m_bytes.empty()) o << "0";
  o << "};\n\nconst LayoutRecord kRecords[] = {\n";
  for (const Record& r : m_records) o << "    {" << r.tag << "u, kBytes + " << r.bodyAt << "},\n";
  if (m_records.empty()) o << "    {0, nullptr},\n";
  // Nodes of one list sit together, each naming the next.
  std::vector<size_t> firstNode(m_lists.size(), SIZE_MAX);
  o << "};\n\nextern const LayoutNode kNodes[];\nconst LayoutNode kNodes[] = {\n";
  size_t node = 0;
  for (size_t l = 0; l < m_lists.size(); ++l) {
    const auto& recs = m_lists[l].records;
    if (!recs.empty()) firstNode[l] = node;
    for (size_t k = 0; k < recs.size(); ++k, ++node) {
      o << "    {&kRecords[" << recs[k] << "], ";
      if (k + 1 < recs.size())
        o << "&kNodes[" << node + 1 << "]},\n";
      else
        o << "nullptr},\n";
    }
  }
  if (node == 0) o << "    {nullptr, nullptr},\n";
  o << "};\n\nconst LayoutFrame kFrames[] = {\n";
  for (const Screen& s : m_screens) {
    const int32_t* f = s.frame;
    o << "    {" << f[0] << ", " << f[1] << ", " << f[2] << ", " << f[3] << ", " << f[4]
      << ", {0, 0, 0}, " << f[5] << ", " << f[6] << ", " << f[7] << "},\n";
  }
  if (m_screens.empty()) o << "    {},\n";
  auto list = [&](size_t l) {
    return firstNode[l] == SIZE_MAX ? std::string("nullptr")
                                    : "&kNodes[" + std::to_string(firstNode[l]) + "]";
  };
  o << "};\n\nconst ScreenDescriptor kScreens[] = {\n";
  for (size_t i = 0; i < m_screens.size(); ++i) {
    const Screen& s = m_screens[i];
    o << "    {" << s.id << ", " << list(s.list) << ", nullptr, "
      << (s.hasFrame ? "&kFrames[" + std::to_string(i) + "]" : std::string("nullptr")) << "},\n";
  }
  if (m_screens.empty()) o << "    {0, nullptr, nullptr, nullptr},\n";
  o << "};\n\n}  // namespace\n\nvoid " << function << "(LayoutTables* tables) {\n"
    << "  tables->screens = {";
  for (size_t i = 0; i < m_screens.size(); ++i)
    for (int k = 0; k < m_screens[i].listed; ++k)
      o << "\n      {" << m_screens[i].id << ", &kScreens[" << i << "]},";
  o << "};\n  tables->tags = {";
  for (const auto& [tag, len] : m_tags) o << "{" << tag << "u, " << len << "u}, ";
  o << "};\n  tables->descriptors = {";
  for (size_t i = 0; i < m_screens.size(); ++i) o << "&kScreens[" << i << "], ";
  o << "};\n  tables->lists = {";
  for (size_t l = 0; l < m_lists.size(); ++l) o << list(l) << ", ";
  o << "};\n  tables->data = {";
  for (const Record& d : m_data) o << "{kBytes + " << d.bodyAt << ", " << d.length << "u}, ";
  o << "};\n  tables->writable.push_back({kBytes, sizeof kBytes});\n}\n";
  return o.str();
}

}  // namespace

bool CompileLayouts(const std::vector<LayoutText>& files, const std::string& function,
                    std::string* cpp, std::string* error) {
  Compiler c;
  if (!c.Run(files, error)) return false;
  if (cpp) *cpp = c.Emit(function);
  return true;
}
