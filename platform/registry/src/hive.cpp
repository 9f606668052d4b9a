// The key tree and the text hive reader and writer (format in hive.h).
#include "hive.h"
#include "ce/bytes.h"

#include <cstdio>

#include "ce/utf.h"
#include "ce/wstr.h"

namespace ce::reg {

namespace {

const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
constexpr std::string_view kHeader = "TrekRegistry 1";
constexpr std::string_view kTrailer = "[End]";

bool is_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void put_text(std::string& out, std::u16string_view s) {
  out += '"';
  std::u16string plain;
  auto flush = [&] {
    out += ce::to_utf8(plain);
    plain.clear();
  };
  for (char16_t c : s) {
    if (c == u'\\' || c == u'"') {
      plain += u'\\';
      plain += c;
    } else if (c < 0x20 || c == 0x7F || is_surrogate(c)) {
      flush();
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      plain += c;
    }
  }
  flush();
  out += '"';
}

void put_hex(std::string& out, const std::vector<uint8_t>& data) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

// A REG_SZ that the quoted form gives back byte for byte: whole units, one
// NUL, at the end.
bool plain_string(const Value& v) {
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return false;
  size_t units = v.data.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    bool nul = v.data[2 * i] == 0 && v.data[2 * i + 1] == 0;
    if (nul != (i + 1 == units)) return false;
  }
  return true;
}

void put_value(std::string& out, const Value& v) {
  if (v.name.empty()) {
    out += '@';
  } else {
    put_text(out, v.name);
  }
  out += '=';
  if (plain_string(v)) {
    std::u16string s(v.data.size() / 2 - 1, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<char16_t>(ce::get_le16(v.data.data() + 2 * i));
    put_text(out, s);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char buf[16];
    uint32_t d = ce::get_le32(v.data.data());
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(d));
    out += buf;
  } else {
    out += v.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(v.type) + "):";
    put_hex(out, v.data);
  }
  out += '\n';
}

void put_key(std::string& out, const Key& k, const std::string& path) {
  out += '[';
  out += path;
  out += "]\n";
  if (!k.keyClass.empty()) {
    out += "!class=";
    put_text(out, k.keyClass);
    out += '\n';
  }
  for (const auto& v : k.values) put_value(out, v);
  for (const auto& [folded, sub] : k.subkeys)
    put_key(out, *sub, path + "\\" + ce::to_utf8(sub->name));
}

// ---- reading ------------------------------------------------------------------

struct Reader {
  std::string_view line;
  size_t pos = 0;
  std::string why;

  bool fail(const char* reason) {
    if (why.empty()) why = reason;
    return false;
  }
  bool eat(char c) {
    if (pos < line.size() && line[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool eat(std::string_view s) {
    if (line.substr(pos, s.size()) != s) return false;
    pos += s.size();
    return true;
  }
  static int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool text(std::u16string& out) {
    if (!eat('"')) return fail("a quoted text was expected");
    std::string plain;
    auto flush = [&] {
      std::u16string w = ce::from_utf8(plain);
      out += w;
      plain.clear();
    };
    while (pos < line.size()) {
      char c = line[pos++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        plain += c;
        continue;
      }
      if (pos >= line.size()) break;
      char e = line[pos++];
      if (e == '\\' || e == '"') {
        plain += e;
      } else if (e == 'u' && pos + 4 <= line.size()) {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) {
          int h = hexval(line[pos++]);
          if (h < 0) return fail("bad \\u escape");
          u = u * 16 + static_cast<uint32_t>(h);
        }
        flush();
        out += static_cast<char16_t>(u);
      } else {
        return fail("unknown escape");
      }
    }
    return fail("unterminated text");
  }
  bool bytes(std::vector<uint8_t>& out) {
    while (pos < line.size()) {
      if (pos + 2 > line.size()) return fail("bad hex byte");
      int hi = hexval(line[pos]), lo = hexval(line[pos + 1]);
      if (hi < 0 || lo < 0) return fail("bad hex byte");
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
      if (out.size() > CE_REG_MAX_VALUE_DATA) return fail("value data too long");
      pos += 2;
      if (pos < line.size() && !eat(',')) return fail("',' expected between hex bytes");
      if (pos == line.size() && line.back() == ',') return fail("trailing ','");
    }
    return true;
  }
  bool value(Value& v) {
    if (eat('@')) {
      v.name.clear();
    } else if (!text(v.name)) {
      return false;
    } else if (v.name.empty() || v.name.size() > CE_REG_MAX_VALUE_NAME) {
      return fail("bad value name");
    }
    if (!eat('=')) return fail("'=' expected");
    if (pos < line.size() && line[pos] == '"') {
      std::u16string s;
      if (!text(s)) return false;
      v.type = REG_SZ;
      s.push_back(u'\0');
      if (s.size() * 2 > CE_REG_MAX_VALUE_DATA) return fail("value data too long");
      for (char16_t c : s) ce::append_le16(v.data, static_cast<uint16_t>(c));
    } else if (eat("dword:")) {
      if (line.size() - pos != 8) return fail("dword needs 8 hex digits");
      uint32_t d = 0;
      for (int i = 0; i < 8; ++i) {
        int h = hexval(line[pos++]);
        if (h < 0) return fail("bad dword digit");
        d = d * 16 + static_cast<uint32_t>(h);
      }
      v.type = REG_DWORD;
      v.data.assign(4, 0);
      ce::put_le32(v.data.data(), d);
    } else if (eat("hex:")) {
      v.type = REG_BINARY;
      if (!bytes(v.data)) return false;
    } else if (eat("hex(")) {
      uint32_t t = 0;
      size_t digits = 0;
      while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 10) {
        t = t * 10 + static_cast<uint32_t>(line[pos++] - '0');
        ++digits;
      }
      if (!digits || !eat("):")) return fail("bad hex(type)");
      v.type = t;
      if (!bytes(v.data)) return false;
    } else {
      return fail("unknown value form");
    }
    if (pos != line.size()) return fail("text after the value");
    return true;
  }
};

Key* open_path(Tree& tree, std::string_view path, std::string& why) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t cut = path.find('\\', start);
    std::string_view part =
        path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    parts.push_back(ce::from_utf8(part));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  Key* k = nullptr;
  for (size_t i = 0; i < kRootCount && !k; ++i)
    if (ce::reg::fold(parts[0]) == ce::reg::fold(ce::from_utf8(kRootNames[i])))
      k = tree.roots[i].get();
  if (!k) {
    why = "unknown root key";
    return nullptr;
  }
  if (parts.size() - 1 > kMaxDepth) {
    why = "key nested too deep";
    return nullptr;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!valid_key_name(parts[i])) {
      why = "bad key name";
      return nullptr;
    }
    bool created = false;
    k = k->make_subkey(parts[i], created);
  }
  return k;
}

}  // namespace

Value* Key::find_value(std::u16string_view name) {
  std::u16string f = fold(name);
  for (auto& v : values)
    if (fold(v.name) == f) return &v;
  return nullptr;
}

Key* Key::find_subkey(std::u16string_view name) const {
  auto it = subkeys.find(fold(name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

Key* Key::make_subkey(const std::u16string& name, bool& created) {
  auto& slot = subkeys[fold(name)];
  created = !slot;
  if (!slot) {
    slot = std::make_shared<Key>();
    slot->name = name;
    slot->parent = this;
    slot->depth = depth + 1;
    GetSystemTimeAsFileTime(&slot->written);
  }
  return slot.get();
}

Tree::Tree() {
  for (size_t i = 0; i < kRootCount; ++i) {
    roots[i] = std::make_shared<Key>();
    roots[i]->name = ce::from_utf8(kRootNames[i]);
  }
}

std::u16string fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ce_towlower(c);
  return out;
}

bool valid_key_name(std::u16string_view s) {
  if (s.empty() || s.size() > CE_REG_MAX_KEY_NAME) return false;
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F || c == u'\\' || is_surrogate(c)) return false;
  return true;
}

const char* root_name(size_t i) { return i < kRootCount ? kRootNames[i] : ""; }

std::string write_hive(const Tree& tree) {
  std::string out(kHeader);
  out += "\n; The registry. Written by the platform; edit only while no program runs.\n";
  for (const auto& root : tree.roots) put_key(out, *root, ce::to_utf8(root->name));
  out += kTrailer;
  out += '\n';
  return out;
}

bool parse_hive(std::string_view text, Tree& tree, std::string& error) {
  size_t lineNo = 0, start = 0;
  Key* current = nullptr;
  bool ended = false;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ended) {
      if (line.empty()) continue;
      return fail("text after [End]");
    }
    if (lineNo == 1) {
      if (line != kHeader) return fail("not a registry hive");
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line == kTrailer) {
      ended = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.size() < 3 || line.back() != ']') return fail("bad key line");
      std::string why;
      current = open_path(tree, line.substr(1, line.size() - 2), why);
      if (!current) return fail(why);
      continue;
    }
    if (!current) return fail("a value before any key");
    Reader r;
    r.line = line;
    if (r.eat("!class=")) {
      std::u16string cls;
      if (!r.text(cls) || r.pos != line.size())
        return fail(r.why.empty() ? "bad class line" : r.why);
      current->keyClass = cls;
      continue;
    }
    Value v;
    if (!r.value(v)) return fail(r.why);
    if (Value* old = current->find_value(v.name)) {
      *old = std::move(v);
    } else {
      current->values.push_back(std::move(v));
    }
  }
  if (lineNo == 0) {
    error = "empty file";
    return false;
  }
  if (!ended) {
    ++lineNo;
    return fail("no [End] line: the hive was cut short");
  }
  return true;
}

}  // namespace ce::reg
