/*
 * Reads XML into a tree of XmlNode, answers a small set of XPath-like queries on it and writes it
 * back as UTF-8. Load turns a file into UTF-8 bytes and LoadXml hands them to XmlParser, where
 * Content and Element call each other to build the tree. Parents own their children and children
 * point back at their parents, which the namespace lookup and the ".." step follow upwards. An
 * unnamed node stands above the root element and also holds the selection namespaces, so those
 * must be set again after each load. Comments and processing instructions survive as raw pieces
 * that queries skip and XmlWriter copies out.
 */
#include "ce/msxml.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/utf.h>

#include <algorithm>
#include <cstdint>

namespace ce {

// Works by recursive descent over a borrowed string, which must outlive the parser. A false from
// any step ends the whole parse; there is no recovery, and the caller discards the partial tree.
struct XmlParser {
  const std::string& s;
  size_t at = 0;
  bool failed = false;

  // Needs at <= s.size(), since compare throws beyond that. Near the end it compares the shorter
  // remainder and so yields false.
  bool Starts(const char* t) const {
    return s.compare(at, std::char_traits<char>::length(t), t) == 0;
  }
  bool End() const { return at >= s.size(); }
  void SkipSpace() {
    while (!End() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
  }
  static bool NameChar(char c) {
    // Bytes from 0x80 up are accepted, so UTF-8 names pass without being decoded. The colon counts
    // too, which keeps a prefix as part of the name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || (static_cast<unsigned char>(c) >= 0x80);
  }
  bool Name(std::string& out) {
    const size_t start = at;
    while (!End() && NameChar(s[at])) ++at;
    out.assign(s, start, at - start);
    // The position has already moved past the characters read, even when the name is refused for
    // being empty or for its first character.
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
    // Collects UTF-8 bytes and converts once at the end, so a multi-byte character is not split.
    std::string plain;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        plain += raw[i];
        continue;
      }
      const size_t semi = raw.find(';', i);
      // At most 11 characters may stand between '&' and ';'. A bare '&' fails here or as an
      // unknown name further down.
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
        // Requires at least one digit: "#" plus one makes 2 characters, "#x" plus one makes 3.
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
          // Checked after every digit, so cp cannot overflow: the largest value carried on,
          // 0x10FFFF, times 16 plus 15 still fits in 32 bits.
          if (cp > 0x10FFFF) return false;
        }
        // Zero and lone surrogates are not XML characters.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        // Encodes the code point as UTF-8. For "&#233;" cp is 0xE9, giving 0xC0 | 3 = 0xC3 and
        // 0x80 | 0x29 = 0xA9.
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
    // An empty CDATA section thus leaves no node. CDATA and plain text give the same kind of node,
    // so a save writes CDATA back as escaped text.
    if (text.empty()) return;
    auto t = std::make_unique<XmlNode>();
    t->m_bIsText = true;
    t->m_Text = std::move(text);
    t->m_pParent = &parent;
    parent.m_Children.push_back(std::move(t));
  }
  // Keeps what stands from `start` to the parser's place as written.
  void AddRaw(XmlNode& parent, size_t start) {
    // The node gets no name, which is how Matches, Root and the root count in LoadXml pass over
    // it.
    auto t = std::make_unique<XmlNode>();
    t->m_bIsRaw = true;
    t->m_Text = ce::from_utf8(s.substr(start, at - start));
    t->m_pParent = &parent;
    parent.m_Children.push_back(std::move(t));
  }
  // Content up to the parent's end tag (or the end of the document).
  bool Content(XmlNode& parent, const std::string* endName, int depth) {
    // A null endName means document level, where running out of input is success and CDATA, end
    // tags and visible text are errors. Inside an element it is the reverse: input that ends
    // before the end tag fails. The longer markers "<!--" and "<![CDATA[" must be tested before
    // "<!", which would match them as well.
    while (!End()) {
      const size_t start = at;
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return false;
        AddRaw(parent, start);
      } else if (Starts("<![CDATA[")) {
        at += 9;
        const size_t p = s.find("]]>", at);
        if (p == std::string::npos || !endName) return false;
        AddText(parent, ce::from_utf8(s.substr(at, p - at)));
        at = p + 3;
      } else if (Starts("<?")) {
        if (!SkipPast("?>")) return false;
        // The declaration is written anew on a save.
        const bool declaration = s.compare(start, 6, "<?xml ") == 0 && start == 0;
        if (!declaration) AddRaw(parent, start);
      } else if (Starts("<!")) {
        if (!SkipPast(">")) return false;
        AddRaw(parent, start);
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
    // Entered with the position just after '<'. The limit bounds the recursion here and, through
    // the depth of the loaded tree, that of Text, Descendants and XmlWriter::Node.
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
      // Tested on the undecoded text, so "&lt;" is accepted in a value while a literal '<' is not.
      if (raw.find('<') != std::string::npos) return false;
      at = close + 1;
      std::u16string value;
      if (!Decode(raw, value)) return false;
      const std::u16string key = ce::from_utf8(attr);
      for (const auto& [k, v] : e->m_Attributes)
        if (k == key) return false;  // an attribute given twice
      e->m_Attributes.emplace_back(key, std::move(value));
    }
    // Taken before the move, which leaves e null. The node itself stays where it is on the heap,
    // so the pointer remains good while its children are parsed.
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

// Null means the attribute is absent, as opposed to present but empty. The pointer refers into
// this node and does not outlast a change to its attribute list.
const std::u16string* XmlNode::Attribute(const std::u16string& name) const {
  for (const auto& [k, v] : m_Attributes)
    if (k == name) return &v;
  return nullptr;
}

// Replaces the value in place, keeping the attribute order, and appends only a new name, so no
// name is doubled.
void XmlNode::SetAttribute(const std::u16string& name, const std::u16string& value) {
  for (auto& [k, v] : m_Attributes)
    if (k == name) {
      v = value;
      return;
    }
  m_Attributes.emplace_back(name, value);
}

std::u16string XmlNode::LocalName() const {
  const size_t colon = m_Name.find(u':');
  return colon == std::u16string::npos ? m_Name : m_Name.substr(colon + 1);
}

std::u16string XmlNode::NamespaceURI() const {
  const size_t colon = m_Name.find(u':');
  const std::u16string prefix = colon == std::u16string::npos ? u"" : m_Name.substr(0, colon);
  if (prefix == u"xml") return u"http://www.w3.org/XML/1998/namespace";
  const std::u16string declaration = prefix.empty() ? u"xmlns" : u"xmlns:" + prefix;
  // The nearest declaration wins, starting with the node itself. For b in <p:a
  // xmlns:p="u"><p:b/></p:a> it looks for "xmlns:p", finds it on the parent and returns "u"; an
  // undeclared prefix gives an empty string.
  for (const XmlNode* n = this; n; n = n->m_pParent)
    if (const std::u16string* uri = n->Attribute(declaration)) return *uri;
  return u"";
}

// Joins all text below the node in document order: <a>x<!--c--><b>y</b></a> gives "xy".
std::u16string XmlNode::Text() const {
  if (m_bIsRaw) return u"";
  if (m_bIsText) return m_Text;
  std::u16string out;
  for (const auto& c : m_Children) out += c->Text();
  return out;
}

bool XmlNode::HasText() const {
  // Looks at direct children only, so text inside a nested element does not count.
  for (const auto& c : m_Children)
    if (c->m_bIsText) return true;
  return false;
}

namespace {

struct Term {
  std::u16string attr;
  bool compares = false;  // @attr='value', else @attr
  std::u16string value;
};

// One stretch of a path between slashes. "//item[@id='3']/name" gives a step "item" with anyDepth
// set and one comparing term, then a plain step "name". All terms of a step must hold.
struct Step {
  std::u16string name;  // "*", ".", ".." or an element name
  bool anyDepth = false;
  std::vector<Term> terms;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// "@a and @b='x' and ..." between the brackets.
bool ParsePredicate(const std::u16string& text, std::vector<Term>& terms) {
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    // Every term has to begin with '@', so an empty predicate or a position such as [1] makes the
    // whole path invalid.
    if (i >= text.size() || text[i] != u'@') return false;
    const size_t start = ++i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != u'=') ++i;
    Term term;
    term.attr = text.substr(start, i - start);
    if (term.attr.empty()) return false;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && text[i] == u'=') {
      ++i;
      while (i < text.size() && IsSpace(text[i])) ++i;
      if (i >= text.size() || (text[i] != u'\'' && text[i] != u'"')) return false;
      const char16_t q = text[i++];
      const size_t close = text.find(q, i);
      if (close == std::u16string::npos) return false;
      term.compares = true;
      term.value = text.substr(i, close - i);
      i = close + 1;
      while (i < text.size() && IsSpace(text[i])) ++i;
    }
    terms.push_back(std::move(term));
    if (i == text.size()) return true;
    // After a term comes either the end of the text or "and" followed by a space; the next turn
    // then insists on another term.
    if (text.compare(i, 3, u"and") != 0 || i + 3 >= text.size() || !IsSpace(text[i + 3]))
      return false;
    i += 3;
  }
}

bool ParsePath(const std::u16string& path, std::vector<Step>& steps) {
  size_t i = 0;
  bool anyDepth = false;
  if (path.compare(0, 2, u"//") == 0) {
    anyDepth = true;
    i = 2;
  }
  // The bound includes path.size() so that an empty path enters the loop and is refused for its
  // empty name. A single leading '/' is refused the same way.
  while (i <= path.size()) {
    Step st;
    st.anyDepth = anyDepth;
    anyDepth = false;
    const size_t start = i;
    while (i < path.size() && path[i] != u'/' && path[i] != u'[') ++i;
    st.name = path.substr(start, i - start);
    if (st.name.empty()) return false;
    if (i < path.size() && path[i] == u'[') {
      // The closing bracket outside quoted text.
      size_t close = i + 1;
      // Quotes are tracked so that the ']' in [@a='x]'] does not end the predicate.
      char16_t quote = 0;
      for (; close < path.size(); ++close) {
        const char16_t c = path[close];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == u'\'' || c == u'"') {
          quote = c;
        } else if (c == u']') {
          break;
        }
      }
      if (close >= path.size()) return false;
      if (!ParsePredicate(path.substr(i + 1, close - i - 1), st.terms)) return false;
      i = close + 1;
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

using Namespaces = std::vector<std::pair<std::u16string, std::u16string>>;

// A prefix registered in ns is compared by namespace URI, so the document may use a different
// prefix for it. Any other name is compared as written: "item" does not match "p:item".
bool NameMatches(const XmlNode& n, const std::u16string& name, const Namespaces& ns) {
  if (name == u"*") return true;
  const size_t colon = name.find(u':');
  if (colon != std::u16string::npos) {
    const std::u16string prefix = name.substr(0, colon);
    for (const auto& [p, uri] : ns)
      if (p == prefix) return n.LocalName() == name.substr(colon + 1) && n.NamespaceURI() == uri;
  }
  return name == n.Name();
}

bool Matches(const XmlNode& n, const Step& st, const Namespaces& ns) {
  if (n.Name().empty()) return false;  // text pieces
  if (!NameMatches(n, st.name, ns)) return false;
  for (const Term& term : st.terms) {
    const std::u16string* v = n.Attribute(term.attr);
    if (!v || (term.compares && *v != term.value)) return false;
  }
  return true;
}

void Descendants(XmlNode* n, const Step& st, const Namespaces& ns, std::vector<XmlNode*>& out) {
  // Lists a node before its own descendants, which gives document order. The starting node itself
  // is not tested.
  for (const auto& c : n->Children()) {
    if (Matches(*c, st, ns)) out.push_back(c.get());
    Descendants(c.get(), st, ns, out);
  }
}

std::vector<XmlNode*> Evaluate(const XmlNode* context, const std::u16string& path) {
  std::vector<Step> steps;
  if (!ParsePath(path, steps)) return {};
  std::vector<XmlNode*> current{const_cast<XmlNode*>(context)};
  const XmlNode* document = context;
  while (document->Parent()) document = document->Parent();
  const Namespaces& ns = document->SelectionNamespaces();
  // A leading "//" searches from the document node whatever the context is; other paths start at
  // the context node.
  if (steps.front().anyDepth) current[0] = const_cast<XmlNode*>(document);
  for (const Step& st : steps) {
    std::vector<XmlNode*> next;
    for (XmlNode* n : current) {
      if (st.name == u".") {
        next.push_back(n);
      } else if (st.name == u"..") {
        // Siblings lead to the same parent, and nested "//" matches reach the same descendants, so
        // next may hold a node several times until the pass below.
        if (n->Parent()) next.push_back(n->Parent());
      } else if (st.anyDepth) {
        Descendants(n, st, ns, next);
      } else {
        for (const auto& c : n->Children())
          if (Matches(*c, st, ns)) next.push_back(c.get());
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
  // The entire path is evaluated before the first match is taken. A path that cannot be parsed
  // gives null, just like one without a match.
  auto all = Evaluate(this, path);
  return all.empty() ? nullptr : all.front();
}

std::vector<XmlNode*> XmlNode::SelectNodes(const std::u16string& path) const {
  return Evaluate(this, path);
}

bool XmlDocument::LoadXml(const std::string& utf8) {
  // Dropped before parsing, so a failed load leaves no document, and node pointers from the
  // previous one are no longer valid.
  m_pDocument.reset();
  auto doc = std::make_unique<XmlNode>();
  std::string text = utf8;
  // The mark must go first, because Content recognises the XML declaration only at offset 0 and
  // refuses other text outside the root.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  XmlParser p{text};
  if (!p.Content(*doc, nullptr, 0)) return false;
  int elements = 0;
  for (const auto& c : doc->Children())
    if (!c->Name().empty()) ++elements;
  // Content accepts any number of top-level elements, so the rule of exactly one root is enforced
  // here.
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
  // The bytes FF FE mark little-endian UTF-16, which is converted because the parser reads UTF-8.
  // Decoding starts at offset 2, after the mark, and an odd last byte is ignored. The encoding
  // named in the declaration is not consulted.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(get_le16(reinterpret_cast<const uint8_t*>(bytes.data() + i)));
    bytes = ce::to_utf8(wide);
  }
  return LoadXml(bytes);
}

XmlNode* XmlDocument::Root() {
  if (!m_pDocument) return nullptr;
  for (const auto& c : m_pDocument->Children())
    if (!c->Name().empty()) return c.get();
  return nullptr;
}

bool XmlDocument::SetSelectionNamespaces(const std::u16string& declarations) {
  if (!m_pDocument) return false;
  // Filled separately and moved in at the end, so a malformed declaration leaves the previous
  // namespaces in force. The input looks like "xmlns:p='urn:x' xmlns:q='urn:y'"; an empty string
  // clears the list.
  std::vector<std::pair<std::u16string, std::u16string>> ns;
  size_t i = 0;
  for (;;) {
    while (i < declarations.size() && IsSpace(declarations[i])) ++i;
    if (i == declarations.size()) break;
    if (declarations.compare(i, 6, u"xmlns:") != 0) return false;
    i += 6;
    const size_t eq = declarations.find(u'=', i);
    if (eq == std::u16string::npos || eq == i) return false;
    const std::u16string prefix = declarations.substr(i, eq - i);
    i = eq + 1;
    if (i >= declarations.size() || (declarations[i] != u'\'' && declarations[i] != u'"'))
      return false;
    const char16_t q = declarations[i++];
    const size_t close = declarations.find(q, i);
    if (close == std::u16string::npos) return false;
    ns.emplace_back(prefix, declarations.substr(i, close - i));
    i = close + 1;
  }
  m_pDocument->m_SelectionNamespaces = std::move(ns);
  return true;
}

struct XmlWriter {
  std::string out;

  void Escaped(const std::u16string& text, bool attribute) {
    // Going byte by byte works because every byte of a multi-byte UTF-8 character is 0x80 or above
    // and cannot equal one of these ASCII cases.
    for (const char c : ce::to_utf8(text)) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        // XML readers turn a literal tab or line break in an attribute value into a space, so
        // these are written as references there.
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
      }
    }
  }
  void Node(const XmlNode& n) {
    if (n.m_bIsRaw) {
      out += ce::to_utf8(n.m_Text);
      return;
    }
    if (n.m_bIsText) {
      Escaped(n.m_Text, false);
      return;
    }
    out += '<';
    out += ce::to_utf8(n.m_Name);
    for (const auto& [k, v] : n.m_Attributes) {
      out += ' ';
      out += ce::to_utf8(k);
      out += "=\"";
      Escaped(v, true);
      out += '"';
    }
    // An element read as <a></a> has no children and is therefore written as <a/>.
    if (n.m_Children.empty()) {
      out += "/>";
      return;
    }
    out += '>';
    for (const auto& c : n.m_Children) Node(*c);
    out += "</";
    out += ce::to_utf8(n.m_Name);
    out += '>';
  }
};

std::string XmlDocument::Xml() const {
  XmlWriter w;
  // Content drops the declaration it reads, so this one is not doubled. Space outside the root is
  // dropped as well, hence the line break added after each top-level piece.
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  if (m_pDocument)
    for (const auto& c : m_pDocument->m_Children) {
      w.Node(*c);
      w.out += "\r\n";
    }
  return w.out;
}

bool XmlDocument::Save(const WCHAR* path) const {
  if (!m_pDocument) return false;
  // The text is complete before CREATE_ALWAYS empties an existing file.
  const std::string text = Xml();
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                  put == text.size();
  // CloseHandle stands first so that it runs even after a failed write; with the operands swapped,
  // && would skip it and leak the handle. A short write also counts as failure.
  return CloseHandle(f) && ok;
}

}  // namespace ce
