// Text, number and path routines of the sensor numerics.
#include "numerics/textutil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool IsSpace(char c) { return c == ' '; }

// Copies at most size-1 characters and terminates.
void Put(char* dst, size_t size, const std::string& text) {
  if (dst == nullptr || size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = 0;
}

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

const char* kMagnitudeWords[4][6] = {
    {"", "\x5F\xB9\xB1\x2E", "\xFC\xFB\xFD\x2E", "\xFC\xFB\xAD\xF4\x2E", "\x5F\xAD\xFB\x2E", ""},
    {"", "ths ", "mln ", "bln ", "trln ", ""},
    {"", "mille", "millions ", "milliards ", "trillions ", ""},
    {"", "T ", "M ", "bln ", "trln ", ""},
};
}  // namespace

bool IsLineEnd(char c) { return c == 0 || c == '\n' || c == '\r'; }

bool IsSlashComment(const char* p) { return p && p[0] == '/' && (p[1] == '/' || p[1] == '*'); }

bool IsCommentStart(const char* p) {
  if (p == nullptr) return false;
  while (IsSpace(*p)) ++p;
  return *p == ';' || IsSlashComment(p);
}

const char* GetField(char* out, size_t size, const char* text, int32_t index, char separator,
                     bool quotes) {
  if (text == nullptr || *text == 0) return nullptr;
  Put(out, size, "");
  const char* p = text;
  while (IsSpace(*p)) ++p;
  if (*p == 0) return nullptr;
  if (*p == '\n') return p + 1;
  if (*p == '\r') return p[1] == '\n' ? p + 2 : p + 1;
  // Pass over index fields.
  for (int32_t skipped = 0; skipped < index; ++skipped) {
    bool inQuote = false;
    while (*p != 0 && (inQuote || *p != separator)) {
      if (quotes && *p == '"') {
        if (!inQuote) {
          inQuote = true;
        } else if (p[1] == '"') {
          ++p;
        } else if (p > text && p[-1] != '\\') {
          inQuote = false;
        }
      }
      ++p;
    }
    if (*p == separator && *p != 0) ++p;
  }
  if (*p == 0) return nullptr;
  if (*p == separator) return p + 1;
  std::string field;
  bool inQuote = false;
  while (*p != 0 && (inQuote || *p != separator)) {
    char c = *p;
    if (quotes && c == '"') {
      if (!inQuote) {
        inQuote = true;
      } else if (p[1] == '"') {
        field += '"';
        ++p;
      } else if (!field.empty() && p[-1] == '\\') {
        field.back() = '"';
      } else {
        inQuote = false;
      }
    } else {
      field += c;
    }
    ++p;
  }
  // The field's first character is never cut.
  while (field.size() > 1 && (field.back() == ' ' || field.back() == '\r' || field.back() == '\n'))
    field.pop_back();
  Put(out, size, field);
  return *p == separator ? p + 1 : p;
}

char* SplitPath(const char* path, char* dir, char* name, char* ext, size_t size) {
  Put(dir, size, "");
  Put(name, size, "");
  Put(ext, size, "");
  if (path == nullptr) return dir;
  std::string buf(path, std::min<size_t>(std::strlen(path), 1023));
  std::replace(buf.begin(), buf.end(), '/', '\\');
  size_t dot = buf.rfind('.');
  if (dot != std::string::npos) {
    Put(ext, size, buf.substr(dot + 1));
    buf.resize(dot);
  }
  size_t slash = buf.rfind('\\');
  if (slash != std::string::npos) {
    Put(name, size, buf.substr(slash + 1));
    buf.resize(slash);
    Put(dir, size, buf);
  } else {
    Put(name, size, buf);
  }
  return dir;
}

char* MakePath(char* dst, size_t size, const char* dir, const char* name, const char* ext) {
  std::string buf;
  if (dir && *dir) buf = dir;
  if (name && *name) {
    if (!buf.empty() && buf.back() != '\\') buf += '\\';
    buf += name;
  }
  if (ext && *ext) {
    buf += '.';
    buf += ext;
  }
  if (buf.size() > 511) buf.resize(511);
  Put(dst, size, buf);
  return dst;
}

const char* ExtractNumberChars(char* dst, const char* s) {
  static const char kChars[] = "0123456789+-.eE";
  *dst = 0;
  while (*s && !std::strchr(kChars, *s)) ++s;
  char* d = dst;
  while (*s && std::strchr(kChars, *s)) *d++ = *s++;
  *d = 0;
  return *dst ? s : nullptr;
}

const char* ExtractNumber(char* dst, const char* s) {
  *dst = 0;
  while (*s) {
    if (IsCommentStart(s) && (s[0] == ';' || IsSlashComment(s))) return s;
    char c = *s;
    if (std::isdigit(static_cast<unsigned char>(c))) break;
    if ((c == '+' || c == '-' || c == '.') && std::isdigit(static_cast<unsigned char>(s[1]))) break;
    ++s;
  }
  char* d = dst;
  while (*s && std::strchr("0123456789eE+-.", *s)) *d++ = *s++;
  *d = 0;
  return s;
}

const char* ExtractIdentifier(char* dst, const char* s) {
  *dst = 0;
  while (*s && !std::isalnum(static_cast<unsigned char>(*s))) ++s;
  char* d = dst;
  while (*s && (std::isalnum(static_cast<unsigned char>(*s)) || *s == '_')) *d++ = *s++;
  *d = 0;
  return *dst ? s : nullptr;
}

char* CopyToEnd(char* dst, const char* s) {
  if (s == nullptr) return dst;
  size_t n = std::strlen(s);
  std::memcpy(dst, s, n + 1);
  return dst + n;
}

char* CopyBounded(char* dst, const char* src, size_t size) {
  if (dst == nullptr || size == 0) return dst;
  size_t i = 0;
  for (; src && i + 1 < size && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  dst[size - 1] = 0;
  return dst;
}

char* InsertAtStart(char* buf, const char* s) {
  if (buf == nullptr || s == nullptr) return buf;
  size_t n = std::strlen(s);
  std::memmove(buf + n, buf, std::strlen(buf) + 1);
  std::memcpy(buf, s, n);
  return buf + n;
}

char* ReplaceSpan(char* from, char* last, const char* s) {
  char* rest = *last ? last + 1 : last;
  size_t n = s ? std::strlen(s) : 0;
  std::memmove(from + n, rest, std::strlen(rest) + 1);
  if (n) std::memcpy(from, s, n);
  return from + n;
}

char* ReplaceFirst(char* str, const char* find, const char* repl) {
  if (find == nullptr || repl == nullptr) return *str ? str + 1 : str;
  if (*find == 0) return nullptr;
  char* at = std::strstr(str, find);
  if (at == nullptr) return nullptr;
  return ReplaceSpan(at, at + std::strlen(find) - 1, repl);
}

const char* ValueAfterEquals(const char* line, char key) {
  if (key != 0 && key != line[0]) return line;
  const char* eq = std::strchr(line, '=');
  if (eq == nullptr) return line;
  ++eq;
  while (IsSpace(*eq)) ++eq;
  return eq;
}

char* SplitKeyValue(const char* str, char* key, char* value, char separator) {
  while (IsSpace(*str)) ++str;
  *key = *value = 0;
  if (*str == '\r' || *str == '\n') return key;
  const char* sep = std::strchr(str, separator);
  if (sep == nullptr) {
    std::string k(str);
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
    std::strcpy(key, k.c_str());
    return key;
  }
  std::string k(str, sep), v(sep + 1);
  while (!k.empty() && k.back() == ' ') k.pop_back();
  size_t start = v.find_first_not_of(' ');
  v = start == std::string::npos ? "" : v.substr(start);
  size_t end = v.find_first_of("\r\n");
  if (end != std::string::npos) v.resize(end);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  std::strcpy(key, k.c_str());
  std::strcpy(value, v.c_str());
  return key;
}

char* CollapseSpaces(char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (*p == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += *p;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::strcpy(s, out.c_str());
  return s;
}

char* TrimTrailingSpaces(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
  return s;
}

char* ExpandTabs(char* s, int32_t width) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (*p == '\t') {
      out.append(static_cast<size_t>(std::max(width, 0)), ' ');
    } else {
      out += *p;
    }
  }
  std::strcpy(s, out.c_str());  // the caller sizes the buffer for the expansion
  return s;
}

char* RemoveChars(char* s, const char* set) {
  if (set == nullptr || *set == 0) return s;
  char* d = s;
  for (const char* p = s; *p; ++p) {
    if (!std::strchr(set, *p)) *d++ = *p;
  }
  *d = 0;
  return s;
}

int32_t BracketBalance(const char* s) {
  int32_t balance = 0;
  for (; *s; ++s) {
    if (std::strchr("([{<", *s)) ++balance;
    if (std::strchr(")]}>", *s)) --balance;
  }
  return balance;
}

const char* FindMatchingBracket(const char* s, const char* end) {
  static const char kOpen[] = "([{<", kClose[] = ")]}>";
  const char* o = std::strchr(kOpen, *s);
  const char* c = std::strchr(kClose, *s);
  if (*s == 0 || (!o && !c)) return nullptr;
  char open = o ? *o : kOpen[c - kClose];
  char close = o ? kClose[o - kOpen] : *c;
  int32_t depth = 0;
  int32_t dir = o ? 1 : -1;
  for (const char* p = s;; p += dir) {
    if (*p == 0) return nullptr;
    if (*p == open) depth += dir;
    if (*p == close) depth -= dir;
    if (depth == 0) return p;
    if (p == end) return nullptr;
  }
}

char* FormatMagnitude(char* buf, size_t size, double x, int32_t digits, int32_t style) {
  int32_t e = 0;
  if (x > 0 && std::isfinite(x)) e = std::max(0, static_cast<int32_t>(std::log10(x)));
  double scale = 1;
  int32_t word = 0;
  if (e >= 12) {
    scale = 1e-12, word = 4;
  } else if (e >= 9) {
    scale = 1e-9, word = 3;
  } else if (e >= 6) {
    scale = 1e-6, word = 2;
  } else if (e >= 3) {
    scale = 1e-3, word = 1;
  }
  double y = x * scale;
  int32_t d = std::clamp(digits, 0, 9);
  int32_t width = y < 10 ? d + 3 : d + 4;
  int32_t precision = y < 10 ? d : std::max(d - 1, 0);
  const char* magnitude = kMagnitudeWords[std::clamp(style, 0, 3)][word];
  char text[160];
  std::snprintf(text, sizeof text, "%*.*f %s", width, precision, y, magnitude);
  std::string s(text);
  s.erase(0, s.find_first_not_of(' '));
  size_t space = s.find(' ');
  std::string number = s.substr(0, space), rest = space == std::string::npos ? "" : s.substr(space);
  if (number.find_first_of(".,") != std::string::npos) {
    while (!number.empty() && number.back() == '0') number.pop_back();
  }
  if (!number.empty() && (number.back() == '.' || number.back() == ',')) number.pop_back();
  Put(buf, size, number + rest);
  return buf;
}

double ParseMagnitude(const char* text, int32_t style) {
  if (text == nullptr || *text == 0) return 1.0;
  const char* const* row = kMagnitudeWords[std::clamp(style, 0, 3)];
  for (int32_t k = 1; k <= 4; ++k) {
    if (*row[k] && StartsWith(text, row[k])) return std::pow(10.0, 3 * k);
  }
  return 1.0;
}

void RemoveIniSection(const char* path, const char* header) {
  if (path == nullptr || header == nullptr) return;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return;
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return;
  std::string outPath(path, dot);
  outPath += ".frwl";
  FILE* out = std::fopen(outPath.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return;
  }
  char line[1024];
  bool keep = true;
  while (std::fgets(line, sizeof line, in)) {
    const char* p = line;
    while (IsSpace(*p)) ++p;
    if (*p == '[') keep = !StartsWith(p, header);
    if (keep) std::fputs(line, out);
  }
  std::fclose(out);
  std::fclose(in);
}

char* MakeRelativePath(char* dst, const char* base, const char* path, int32_t /*flag*/) {
  size_t common = 0, lastSlash = 0;
  if (path[0] != '.') {
    for (; base[common] && path[common] &&
           std::tolower(static_cast<unsigned char>(base[common])) ==
               std::tolower(static_cast<unsigned char>(path[common]));
         ++common) {
      if (base[common] == '\\') lastSlash = common + 1;
    }
  }
  if (lastSlash <= 2) {
    std::strcpy(dst, path);
    return dst;
  }
  std::string out;
  for (const char* p = base + lastSlash; *p; ++p) {
    if (*p == '\\' && p[1] != 0) out += "..\\";
  }
  if (base[lastSlash] != 0 && base[std::strlen(base) - 1] != '\\') out += "..\\";
  out += path + lastSlash;
  std::strcpy(dst, out.c_str());
  return dst;
}

char* ResolvePath(char* dst, const char* base, const char* rel) {
  if (rel == nullptr || *rel == 0) {
    *dst = 0;
    return dst;
  }
  if (base == nullptr || *base == 0 || rel[1] == ':') {
    std::strcpy(dst, rel);
    return dst;
  }
  std::string b(base);
  if (rel[0] == '.') {
    if (!b.empty() && b.back() == '\\') b.pop_back();
    while (StartsWith(rel, "..\\")) {
      size_t slash = b.rfind('\\');
      b = slash == std::string::npos ? "" : b.substr(0, slash);
      rel += 3;
    }
    if (StartsWith(rel, ".\\")) rel += 2;
  } else {
    size_t at;
    while ((at = b.find("..\\")) != std::string::npos) b.erase(at, 3);
    if (!b.empty() && b.back() == '\\') b.pop_back();
  }
  b += '\\';
  b += rel;
  std::strcpy(dst, b.c_str());
  return dst;
}

bool FilesExist(const char* path, const char* extensions) {
  auto opens = [](const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
  };
  if (extensions == nullptr) return opens(path);
  char dir[1024], name[1024];
  SplitPath(path, dir, name, nullptr, sizeof dir);
  const char* p = extensions;
  char ext[256];
  while (p && *p) {
    const char* next = GetField(ext, sizeof ext, p, 0, ',', false);
    if (*ext) {
      char full[1024];
      MakePath(full, sizeof full, dir, name, ext);
      if (!opens(full)) return false;
    }
    if (next == nullptr || next == p) break;
    p = next;
  }
  return true;
}
