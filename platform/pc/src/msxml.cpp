#include "ce/msxml.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/utf.h>

#include <algorithm>
#include <cstdint>

namespace ce {

struct XmlParser {
  const std::string& s;
  size_t at = 0;
  bool failed = false;

  bool Starts(const char* t) const {
    return s.compare(at, std::char_traits<char>::length(t), t) == 0;
  }
  bool End() const { return at >= s.size(); }
  void SkipSpace() {
    while (!End() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
  }
  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || (static_cast<unsigned char>(c) >= 0x80);
  }
  bool Name(std::string& out) {
    const size_t start = at;
    while (!End() && NameChar(s[at])) ++at;
    out.assign(s, start, at - start);
    return !out.empty() && !(out[0] >= '0' && out[0] <= '9') && out[0] != '-' && out[0] != '.';
  }
  // Skips to just after the marker; false when it never comes.
  bool SkipPast(const char* marker) {
    const size_t p = s.find(marker, at);
    if (p == std::string::npos) return false;
    at = p + std::char_traits<char>::length(marker);
    return true;
  }
  // Text with entity and character references replaced.
  bool Decode(const std::string& raw, std::u16string& out) {
    std::string plain;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        plain += raw[i];
        continue;
      }
      const size_t semi = raw.find(';', i);
      if (semi == std::string::npos || semi - i > 12) return false;
      const std::string ent = raw.substr(i + 1, semi - i - 1);
      if (ent == "lt")
        plain += '<';
      else if (ent == "gt")
        plain += '>';
      else if (ent == "amp")
        plain += '&';
      else if (ent == "quot")
        plain += '"';
      else if (ent == "apos")
        plain += '\'';
      else if (ent.size() > 1 && ent[0] == '#') {
        uint32_t cp = 0;
        const bool hex = ent[1] == 'x';
        if (ent.size() < (hex ? 3u : 2u)) return false;
        for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
          const char c = ent[k];
          int d = -1;
          if (c >= '0' && c <= '9')
            d = c - '0';
          else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
          else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
          if (d < 0) return false;
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
          if (cp > 0x10FFFF) return false;
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x80) {
          plain += static_cast<char>(cp);
        } else if (cp < 0x800) {
          plain += static_cast<char>(0xC0 | (cp >> 6));
          plain += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          plain += static_cast<char>(0xE0 | (cp >> 12));
          plain += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          plain += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          plain += static_cast<char>(0xF0 | (cp >> 18));
          plain += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          plain += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          plain += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else {
        return false;
      }
      i = semi;
    }
    out = ce::from_utf8(plain);
    return true;
  }
  void AddText(XmlNode& parent, std::u16string text) {
    if (text.empty()) return;
    auto t = std::make_unique<XmlNode>();
    t->m_bIsText = true;
    t->m_Text = std::move(text);
    t->m_pParent = &parent;
    parent.m_Children.push_back(std::move(t));
  }
  // Content up to the parent's end tag (or the end of the document).
  bool Content(XmlNode& parent, const std::string* endName, int depth) {
    while (!End()) {
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (Starts("<![CDATA[")) {
        at += 9;
        const size_t p = s.find("]]>", at);
        if (p == std::string::npos || !endName) return false;
        AddText(parent, ce::from_utf8(s.substr(at, p - at)));
        at = p + 3;
      } else if (Starts("<?") || Starts("<!")) {
        if (!SkipPast(">")) return false;
      } else if (Starts("</")) {
        at += 2;
        std::string name;
        if (!endName || !Name(name) || name != *endName) return false;
        SkipSpace();
        if (End() || s[at] != '>') return false;
        ++at;
        return true;
      } else if (s[at] == '<') {
        ++at;
        if (!Element(parent, depth + 1)) return false;
      } else {
        const size_t p = s.find('<', at);
        const std::string raw = s.substr(at, p == std::string::npos ? std::string::npos : p - at);
        at = p == std::string::npos ? s.size() : p;
        std::u16string text;
        if (!Decode(raw, text)) return false;
        if (!endName) {  // outside the root only space may stand
          for (char16_t c : text)
            if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
          continue;
        }
        AddText(parent, std::move(text));
      }
    }
    return endName == nullptr;
  }
  bool Element(XmlNode& parent, int depth) {
    if (depth > XmlDocument::kMaxDepth) return false;
    std::string name;
    if (!Name(name)) return false;
    auto e = std::make_unique<XmlNode>();
    e->m_Name = ce::from_utf8(name);
    e->m_pParent = &parent;
    for (;;) {
      SkipSpace();
      if (End()) return false;
      if (s[at] == '>' || Starts("/>")) break;
      std::string attr;
      if (!Name(attr)) return false;
      SkipSpace();
      if (End() || s[at] != '=') return false;
      ++at;
      SkipSpace();
      if (End() || (s[at] != '"' && s[at] != '\'')) return false;
      const char q = s[at++];
      const size_t close = s.find(q, at);
      if (close == std::string::npos) return false;
      const std::string raw = s.substr(at, close - at);
      if (raw.find('<') != std::string::npos) return false;
      at = close + 1;
      std::u16string value;
      if (!Decode(raw, value)) return false;
      const std::u16string key = ce::from_utf8(attr);
      for (const auto& [k, v] : e->m_Attributes)
        if (k == key) return false;  // an attribute given twice
      e->m_Attributes.emplace_back(key, std::move(value));
    }
    XmlNode* self = e.get();
    parent.m_Children.push_back(std::move(e));
    if (Starts("/>")) {
      at += 2;
      return true;
    }
    ++at;
    return Content(*self, &name, depth);
  }
};

const std::u16string* XmlNode::Attribute(const std::u16string& name) const {
  for (const auto& [k, v] : m_Attributes)
    if (k == name) return &v;
  return nullptr;
}

std::u16string XmlNode::Text() const {
  if (m_bIsText) return m_Text;
  std::u16string out;
  for (const auto& c : m_Children) out += c->Text();
  return out;
}

bool XmlNode::HasText() const {
  for (const auto& c : m_Children)
    if (c->m_bIsText) return true;
  return false;
}

namespace {

struct Step {
  std::u16string name;  // "*", ".", ".." or an element name
  bool anyDepth = false;
  bool hasPredicate = false;
  std::u16string attr, value;
};

bool ParsePath(const std::u16string& path, std::vector<Step>& steps) {
  size_t i = 0;
  bool anyDepth = false;
  if (path.compare(0, 2, u"//") == 0) {
    anyDepth = true;
    i = 2;
  }
  while (i <= path.size()) {
    Step st;
    st.anyDepth = anyDepth;
    anyDepth = false;
    const size_t start = i;
    while (i < path.size() && path[i] != u'/' && path[i] != u'[') ++i;
    st.name = path.substr(start, i - start);
    if (st.name.empty()) return false;
    if (i < path.size() && path[i] == u'[') {
      // [@name='text'] or [@name="text"]
      if (path.compare(i, 2, u"[@") != 0) return false;
      i += 2;
      const size_t eq = path.find(u'=', i);
      if (eq == std::u16string::npos) return false;
      st.attr = path.substr(i, eq - i);
      i = eq + 1;
      if (i >= path.size() || (path[i] != u'\'' && path[i] != u'"')) return false;
      const char16_t q = path[i++];
      const size_t close = path.find(q, i);
      if (close == std::u16string::npos || close + 1 >= path.size() || path[close + 1] != u']')
        return false;
      st.value = path.substr(i, close - i);
      st.hasPredicate = !st.attr.empty();
      if (!st.hasPredicate) return false;
      i = close + 2;
    }
    steps.push_back(std::move(st));
    if (i == path.size()) break;
    if (path[i] != u'/') return false;
    ++i;
    if (i < path.size() && path[i] == u'/') {
      anyDepth = true;
      ++i;
    }
    if (i == path.size()) return false;  // a trailing '/'
  }
  return !steps.empty();
}

bool Matches(const XmlNode& n, const Step& st) {
  if (n.Name().empty()) return false;  // text pieces
  if (st.name != u"*" && st.name != n.Name()) return false;
  if (!st.hasPredicate) return true;
  const std::u16string* v = n.Attribute(st.attr);
  return v && *v == st.value;
}

void Descendants(XmlNode* n, const Step& st, std::vector<XmlNode*>& out) {
  for (const auto& c : n->Children()) {
    if (Matches(*c, st)) out.push_back(c.get());
    Descendants(c.get(), st, out);
  }
}

std::vector<XmlNode*> Evaluate(const XmlNode* context, const std::u16string& path) {
  std::vector<Step> steps;
  if (!ParsePath(path, steps)) return {};
  std::vector<XmlNode*> current{const_cast<XmlNode*>(context)};
  if (steps.front().anyDepth) {
    while (current[0]->Parent()) current[0] = current[0]->Parent();  // from the document
  }
  for (const Step& st : steps) {
    std::vector<XmlNode*> next;
    for (XmlNode* n : current) {
      if (st.name == u".") {
        next.push_back(n);
      } else if (st.name == u"..") {
        if (n->Parent()) next.push_back(n->Parent());
      } else if (st.anyDepth) {
        Descendants(n, st, next);
      } else {
        for (const auto& c : n->Children())
          if (Matches(*c, st)) next.push_back(c.get());
      }
    }
    // Keep each node once, in the order first reached.
    std::vector<XmlNode*> unique;
    for (XmlNode* n : next)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    current = std::move(unique);
    if (current.empty()) break;
  }
  return current;
}

}  // namespace

XmlNode* XmlNode::SelectSingleNode(const std::u16string& path) const {
  auto all = Evaluate(this, path);
  return all.empty() ? nullptr : all.front();
}

std::vector<XmlNode*> XmlNode::SelectNodes(const std::u16string& path) const {
  return Evaluate(this, path);
}

bool XmlDocument::LoadXml(const std::string& utf8) {
  m_pDocument.reset();
  auto doc = std::make_unique<XmlNode>();
  std::string text = utf8;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  XmlParser p{text};
  if (!p.Content(*doc, nullptr, 0)) return false;
  int elements = 0;
  for (const auto& c : doc->Children())
    if (!c->Name().empty()) ++elements;
  if (elements != 1) return false;
  m_pDocument = std::move(doc);
  return true;
}

bool XmlDocument::Load(const WCHAR* path) {
  m_pDocument.reset();
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buf[8192];
  DWORD got = 0;
  bool ok = true;
  while (ok) {
    if (!ReadFile(f, buf, sizeof buf, &got, nullptr))
      ok = false;
    else if (got == 0)
      break;
    else if (bytes.size() + got > kMaxFile)
      ok = false;
    else
      bytes.append(buf, got);
  }
  CloseHandle(f);
  if (!ok) return false;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(get_le16(reinterpret_cast<const uint8_t*>(bytes.data() + i)));
    bytes = ce::to_utf8(wide);
  }
  return LoadXml(bytes);
}

}  // namespace ce
