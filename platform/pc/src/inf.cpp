// The INF reader: the file is read whole into sections of lines of fields;
// %name% is replaced from [Strings] when a field is read.
#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/utf.h>
#include <ce/wstr.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ce/setupapi.h"

namespace {

constexpr size_t kMaxInfBytes = 4u << 20;

struct Line {
  bool hasKey = false;
  std::u16string key;               // raw
  std::vector<std::u16string> raw;  // values, raw (quotes kept)
};

struct Section {
  std::u16string name;
  std::vector<Line> lines;
};

struct Inf {
  std::vector<Section> sections;
};

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool Same(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.substr(a, b - a);
}

int FindSection(const Inf& inf, const std::u16string& name) {
  for (size_t i = 0; i < inf.sections.size(); ++i)
    if (Same(inf.sections[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Splits one logical line (comment already cut) into key and values.
Line Split(const std::u16string& text) {
  Line line;
  std::vector<std::u16string> parts;
  std::u16string cur;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (!quoted && c == u'=' && !line.hasKey && parts.empty()) {
      line.hasKey = true;
      line.key = Trim(cur);
      cur.clear();
      continue;
    }
    if (!quoted && c == u',') {
      parts.push_back(Trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  parts.push_back(Trim(cur));
  line.raw = std::move(parts);
  return line;
}

std::u16string Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string s;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) s += ce::get_le16(bytes.data() + i);
    return s;
  }
  size_t start = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  return ce::from_utf8(std::string(bytes.begin() + static_cast<long>(start), bytes.end()));
}

bool Parse(const std::u16string& text, Inf& inf, UINT* errorLine) {
  Section* current = nullptr;
  std::u16string logical;
  UINT number = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == u'\r') raw.pop_back();
    // The comment ends the line unless it is inside quotes.
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == u'"') quoted = !quoted;
      if (!quoted && raw[i] == u';') {
        raw.resize(i);
        break;
      }
    }
    raw = Trim(raw);
    if (!raw.empty() && raw.back() == u'\\') {
      raw.pop_back();
      logical += raw;
      if (at <= text.size()) continue;
    }
    logical += raw;
    std::u16string line = Trim(logical);
    logical.clear();
    if (line.empty()) continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      if (close == std::u16string::npos) {
        if (errorLine) *errorLine = number;
        return false;
      }
      const std::u16string name = Trim(line.substr(1, close - 1));
      const int found = FindSection(inf, name);
      if (found >= 0) {
        current = &inf.sections[static_cast<size_t>(found)];
      } else {
        inf.sections.push_back({name, {}});
        current = &inf.sections.back();
      }
      continue;
    }
    if (!current) continue;  // lines before the first section mean nothing
    current->lines.push_back(Split(line));
  }
  return true;
}

// %name% from [Strings], "%%" as '%'; unknown names (directory ids such as
// %12%) stay as written. Then the quotes go ("" inside quotes is one).
std::u16string Resolve(const Inf& inf, const std::u16string& raw) {
  std::u16string out;
  const int strings = FindSection(inf, u"Strings");
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != u'%') {
      out += raw[i];
      continue;
    }
    const size_t close = raw.find(u'%', i + 1);
    if (close == std::u16string::npos) {
      out += raw.substr(i);
      break;
    }
    const std::u16string name = raw.substr(i + 1, close - i - 1);
    bool replaced = false;
    if (name.empty()) {
      out += u'%';
      replaced = true;
    } else if (strings >= 0) {
      for (const Line& l : inf.sections[static_cast<size_t>(strings)].lines) {
        if (l.hasKey && Same(l.key, name) && !l.raw.empty()) {
          std::u16string v = l.raw[0];
          if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
          out += v;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += raw.substr(i, close - i + 1);
    i = close;
  }
  std::u16string plain;
  bool quoted = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == u'"') {
      if (quoted && i + 1 < out.size() && out[i + 1] == u'"') {
        plain += u'"';
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    plain += out[i];
  }
  return plain;
}

Inf* Of(HINF h) { return h && h != INVALID_HANDLE_VALUE ? static_cast<Inf*>(h) : nullptr; }

const Line* LineOf(const INFCONTEXT* c) {
  const Inf* inf = c ? static_cast<const Inf*>(c->Inf) : nullptr;
  if (!inf || c->Section >= inf->sections.size()) return nullptr;
  const Section& s = inf->sections[c->Section];
  return c->Line < s.lines.size() ? &s.lines[c->Line] : nullptr;
}

// Copies text with its NUL into a buffer of `chars` characters.
BOOL Give(const std::u16string& text, WCHAR* buffer, DWORD chars, DWORD* required) {
  const DWORD need = static_cast<DWORD>(text.size() + 1);
  if (required) *required = need;
  if (!buffer) return TRUE;
  if (chars < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return TRUE;
}

std::u16string Field(const Inf& inf, const Line& l, DWORD field, bool* ok) {
  *ok = true;
  if (field == 0) return Resolve(inf, l.hasKey ? l.key : l.raw.front());
  if (field > l.raw.size()) {
    *ok = false;
    return {};
  }
  return Resolve(inf, l.raw[field - 1]);
}

// The line of `section` whose key (or first value) is `name`, or null.
const Line* Lookup(const Inf& inf, const std::u16string& section, const std::u16string& name) {
  const int s = FindSection(inf, section);
  if (s < 0) return nullptr;
  for (const Line& l : inf.sections[static_cast<size_t>(s)].lines) {
    bool ok = false;
    if (Same(Field(inf, l, 0, &ok), name)) return &l;
  }
  return nullptr;
}

std::u16string StripSlashes(std::u16string s) {
  while (!s.empty() && (s.front() == u'\\' || s.front() == u'/')) s.erase(0, 1);
  while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) s.pop_back();
  return s;
}

}  // namespace

HINF SetupOpenInfFileW(LPCWSTR file, LPCWSTR, DWORD, UINT* errorLine) {
  if (errorLine) *errorLine = 0;
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  FILE* f = _wfopen(file, u"rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  bool tooBig = false;
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxInfBytes) {
      tooBig = true;
      break;
    }
  }
  std::fclose(f);
  auto inf = std::make_unique<Inf>();
  if (tooBig || !Parse(Decode(bytes), *inf, errorLine)) {
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
  return inf.release();
}

void SetupCloseInfFile(HINF inf) { delete Of(inf); }

BOOL SetupDiGetActualSectionToInstallW(HINF h, LPCWSTR section, WCHAR* buffer, DWORD chars,
                                       DWORD* required, WCHAR** extension) {
  Inf* inf = Of(h);
  if (!inf || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string base(section);
  std::u16string chosen = base;
  for (const char16_t* d : {u".NTamd64", u".NT"}) {
    if (FindSection(*inf, base + d) >= 0) {
      chosen = base + d;
      break;
    }
  }
  if (!Give(chosen, buffer, chars, required)) return FALSE;
  if (extension)
    *extension = buffer && chosen.size() > base.size() ? buffer + base.size() : nullptr;
  return TRUE;
}

BOOL SetupFindFirstLineW(HINF h, LPCWSTR section, LPCWSTR key, PINFCONTEXT context) {
  Inf* inf = Of(h);
  if (!inf || !section || !context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int s = FindSection(*inf, section);
  if (s < 0) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  const auto& lines = inf->sections[static_cast<size_t>(s)].lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (key && !(lines[i].hasKey && Same(Resolve(*inf, lines[i].key), key))) continue;
    *context = {inf, inf, static_cast<UINT>(s), static_cast<UINT>(i)};
    return TRUE;
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

BOOL SetupFindNextLine(PINFCONTEXT in, PINFCONTEXT out) {
  if (!LineOf(in) || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  INFCONTEXT next = *in;
  ++next.Line;
  if (!LineOf(&next)) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  *out = next;
  return TRUE;
}

BOOL SetupGetStringFieldW(PINFCONTEXT context, DWORD field, WCHAR* buffer, DWORD chars,
                          DWORD* required) {
  const Line* l = LineOf(context);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = false;
  const std::u16string text = Field(*static_cast<const Inf*>(context->Inf), *l, field, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Give(text, buffer, chars, required);
}

BOOL SetupGetSourceFileLocationW(HINF h, PINFCONTEXT context, LPCWSTR file, UINT* sourceId,
                                 WCHAR* buffer, DWORD chars, DWORD* required) {
  Inf* inf = Of(h);
  std::u16string name;
  if (file) {
    name = file;
  } else if (const Line* l = LineOf(context)) {
    bool ok = false;
    name = Field(*inf, *l, 0, &ok);
  }
  if (!inf || name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Line* entry = Lookup(*inf, u"SourceDisksFiles.amd64", name);
  if (!entry) entry = Lookup(*inf, u"SourceDisksFiles", name);
  if (!entry) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  bool ok = false;
  const std::u16string disk = Field(*inf, *entry, 1, &ok);
  const std::u16string own = Field(*inf, *entry, 2, &ok);
  if (sourceId) *sourceId = static_cast<UINT>(_wtol(disk.c_str()));
  std::u16string diskPath;
  const Line* d = Lookup(*inf, u"SourceDisksNames.amd64", disk);
  if (!d) d = Lookup(*inf, u"SourceDisksNames", disk);
  if (d) diskPath = StripSlashes(Field(*inf, *d, 4, &ok));
  std::u16string sub = diskPath;
  const std::u16string ownPart = StripSlashes(own);
  if (!ownPart.empty()) sub = sub.empty() ? ownPart : sub + u"\\" + ownPart;
  return Give(sub, buffer, chars, required);
}
