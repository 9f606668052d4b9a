// The XML parser's state machine. Each character goes to the handler of the
// state on top of the stack:
//   0 document level      2 after "<!"        3 comment text   4 after "--"
//   5 instruction text    6 after '?'         7 element name   8 in a start tag
//   9 attribute name     10 attribute value  11 after '&'     12 content
//  13 after '<' in content 14 end tag name   15 "CDATA["      16 CDATA text
//  17 after ']'
// A start tag leaves 7, 8, 9, 10, 8, ... on the stack; completing it walks
// them back down to 7, so the attributes are met from the last to the first.
#include "shell/xmlparser.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Goes through unsigned char so that a byte from 0x80 up widens to 0x80..0xFF instead of being
// sign-extended.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

std::u16string Decimal(int64_t value) { return Ascii(std::to_string(value).c_str()); }

}  // namespace

// The tests climb through the code range and each relies on the ones before it. Below 0xAA just
// the ASCII letters pass, so '7' (0x37), '_' and ':' are refused there, while U+00E9 gets past the
// 0xD7 and 0xF7 exceptions and is accepted by the 0x2000 test.
bool XmlIsNameStart(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  if (c < 0xAA) return false;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c < 0xC0) return false;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c < 0x2000) return true;                   // Latin, Greek, Cyrillic, ... letters
  if (c < 0x3040) return false;                  // punctuation, symbols, CJK punctuation
  if (c >= 0xD800 && c <= 0xF8FF) return false;  // surrogates, private use
  if (c >= 0xFFF0) return false;
  return true;
}

// The result tells whether an error sink is set, not whether parsing may go on; the callers here
// ignore it and choose their own return value.
bool XmlParser::ReportError(const std::u16string& message, int32_t code) {
  if (!errors_) return false;
  errors_->ReportError(message.c_str(), code);
  return true;
}

void XmlParser::ReportPosition() {
  char text[64];
  std::snprintf(text, sizeof text, "LineNumber:%i Position:%i ", line_, position_);
  ReportError(Ascii(text) + u"Line:'" + lineText_ + u"'.", XmlErrorGeneral);
}

// Returns false in every case, so a state handler can end the parse by returning this call.
bool XmlParser::CharError(const char16_t* before, char16_t c, const char16_t* after) {
  ReportError(std::u16string(before) + c + after, XmlErrorBadCharacter);
  return false;
}

// Returns true so that a handler can return the push as its own result. Handlers update their
// Frame before pushing, because growing the stack may move the frames.
bool XmlParser::pushState(int32_t state) {
  states_.emplace_back(state);
  return true;
}

// The caller names the state it believes is on top. On a mismatch the stack is left alone and the
// error gives both numbers, so a wrong transition shows up here rather than as a lost frame.
bool XmlParser::popState(int32_t state) {
  if (states_.empty()) {
    ReportError(u"Internal parser error: no state.", XmlErrorNoState);
    return false;
  }
  if (Top().state == state) {
    states_.pop_back();
    return true;
  }
  char text[96];
  std::snprintf(text, sizeof text,
                "Internal parser error: can't popState('%i'), currentState('%i').", state,
                Top().state);
  ReportError(Ascii(text), XmlErrorStateOrder);
  return false;
}

// The name stack and the scope chain grow together: one new scope per name, with the current scope
// as its parent. Declarations made afterwards therefore end with this element.
void XmlParser::pushElement(const std::u16string& name) {
  elements_.push_back(name);
  scope_ = XmlRef<CXmlNamespaceScope>::Make(new CXmlNamespaceScope(scope_));
}

// Undoes one pushElement. The name must match the top entry; otherwise neither the names nor the
// scope change, which keeps the two in step.
bool XmlParser::popElement(const std::u16string& name) {
  if (elements_.empty()) {
    ReportError(u"Internal parser error: no element...", XmlErrorNoElement);
    return false;
  }
  if (elements_.back() != name) {
    ReportError(u"Internal parser error: popElement(" + name + u"), on top Element(" +
                    elements_.back() + u")...",
                XmlErrorElementOrder);
    return false;
  }
  elements_.pop_back();
  scope_ = scope_ ? scope_->GetParent() : XmlRef<CXmlNamespaceScope>();
  return true;
}

// Returns 1 for a name without a colon and leaves the three outputs untouched, 0 when the prefix
// resolves, and -1 when it is unknown, after reporting it. With "p" declared as "u", "p:a" gives
// prefix "p", local "a", uri "u". The element's own declarations must already be in scope_.
int32_t XmlParser::ParseName(const std::u16string& qName, std::u16string& prefix,
                             std::u16string& local, std::u16string& uri) {
  const size_t colon = qName.find(u':');
  if (colon == std::u16string::npos) return 1;
  prefix = qName.substr(0, colon);
  local = qName.substr(colon + 1);
  if (scope_ && scope_->FindUri(prefix, uri)) return 0;
  ReportError(u"Unknown namespace. Prefix:'" + prefix + u"', NodeName:'" + qName + u"'",
              XmlErrorUnknownPrefix);
  return -1;
}

bool XmlParser::Parse(CXmlStream* stream) {
  if (!stream) return false;
  // Borrowed for the length of this call: each way out, the exception path included, sets it back
  // to null.
  stream_ = stream;
  line_ = position_ = 0;
  lineText_.clear();
  try {
    if (handler_) handler_->StartDocument();
    pushState(0);
    bool ok = true;
    for (;;) {
      const char16_t c = static_cast<char16_t>(stream_->ReadChar());
      // ReadChar's -1 becomes 0xFFFF in the cast, so that unit marks the end of the text.
      if (c == 0xFFFF) break;
      // Bounds the text quoted in error reports. After 81 characters without a line feed, the next
      // one starts a new count: a 200-character line raises line_ at its 82nd and 164th characters
      // as well as at its end.
      if (c == u'\n' || lineText_.size() > 80) {
        ++line_;
        lineText_.clear();
        position_ = 0;
      } else {
        lineText_.push_back(c);
        ++position_;
      }
      // Step reads the top frame, so an empty stack has to be caught first.
      ok = !states_.empty() && Step(c);
      if (!ok) break;
    }
    if (!ok) {
      ReportPosition();
      stream_ = nullptr;
      return false;
    }
    // At a proper end just the document state is left. The open names are checked before the
    // leftover states because they give the more useful message; an unfinished comment appears
    // here too, as the name "comment".
    popState(0);
    if (!elements_.empty()) {
      ReportError(u"ERROR: Tag '" + elements_.back() + u"' not closed...\n", XmlErrorNotClosed);
      ReportPosition();
      stream_ = nullptr;
      return false;
    }
    if (!states_.empty()) {
      ReportError(u"Internal parser error: State order not empty. Size='" +
                      Decimal(static_cast<int64_t>(states_.size())) + u"'.\n",
                  XmlErrorGeneral);
      while (!states_.empty()) {
        ReportError(u"\tState:'" + Decimal(Top().state) + u"'.\n", XmlErrorGeneral);
        states_.pop_back();
      }
      stream_ = nullptr;
      return false;
    }
    if (handler_) handler_->EndDocument();
    stream_ = nullptr;
    return true;
  } catch (...) {
    stream_ = nullptr;
    ReportError(u"Unhandled exception in parse routine...", XmlErrorGeneral);
    throw;
  }
}

bool XmlParser::Step(char16_t c) {
  switch (Top().state) {
    case 0: return StateInitial(c);
    case 2: return StateCommentStart(c);
    case 3: return StateComment(c);
    case 4: return StateCommentEnd(c);
    case 5: return StateInstruction(c);
    case 6: return StateInstructionEnd(c);
    case 7: return StateNodeName(c);
    case 8: return StateAttributes(c);
    case 9: return StateAttributeName(c);
    case 10: return StateAttributeValue(c);
    case 11: return StateEntity(c);
    case 12: return StateContent(c);
    case 13: return StateAfterLess(c);
    case 14: return StateEndNode(c);
    case 15: return StateCDataKeyword(c);
    case 16: return StateCData(c);
    case 17: return StateCDataEnd(c);
    default: return true;
  }
}

bool XmlParser::StateInitial(char16_t c) {
  if (c == u'<') {
    // The counter records that '<' was seen; a comment or an instruction sets it back to 0 when it
    // ends. A root element does not, so in "<a></a><b" the second '<' makes it 2 and 'b' is
    // refused.
    ++Top().counter;
    return true;
  }
  if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') return true;
  if (Top().counter != 1) return CharError(u"Bad character '", c, u"' in xml (psInitial).\n");
  if (c == u'!') {
    pushState(2);
    pushElement(u"comment");
    return true;
  }
  if (c == u'?') return pushState(5);
  if (XmlIsNameStart(c)) {
    pushState(7);
    // This character is already the first of the name, so it must go into the new frame or the
    // name would lose it.
    Top().Append(c);
    return true;
  }
  return CharError(u"Character '", c, u"' can't start element name.");
}

// The counter holds the number of dashes since "<!", and the comment text starts when it is
// exactly 2. Its first character arrives here and is handed on to the frame of state 3.
bool XmlParser::StateCommentStart(char16_t c) {
  Frame& f = Top();
  if (c == u'-') {
    if (f.counter >= 3) {
      ReportError(u"Bad character '-'in comment.", XmlErrorBadCharacter);
      return false;
    }
    ++f.counter;
    return true;
  }
  // On '!' a comment was assumed and its name pushed. A '[' shows it is a CDATA section instead,
  // so the name and its scope are taken back before the keyword is read.
  if (c == u'[') {
    popElement(u"comment");
    popState(2);
    return pushState(15);
  }
  if (f.counter == 2) {
    popState(2);
    pushState(3);
    Top().Append(c);
    return true;
  }
  ReportError(u"Bad character in comment.", XmlErrorBadCharacter);
  return false;
}

bool XmlParser::StateComment(char16_t c) {
  Frame& f = Top();
  // A dash is held back in the counter until the next character decides. In "a-b" the 'b' puts the
  // dash back first; in "a--" the second dash moves on to state 4, and neither dash reaches the
  // text.
  if (c == u'-') {
    if (++f.counter == 2) pushState(4);
    return true;
  }
  if (f.counter != 0) {
    f.Append(u'-');
    f.counter = 0;
  }
  f.Append(c);
  return true;
}

bool XmlParser::StateCommentEnd(char16_t c) {
  if (c != u'>') return CharError(u"Bad character '", c, u"' in comment end.");
  popState(4);
  // With state 4 gone, the frame of state 3 is on top again and still holds the whole comment
  // text.
  const std::u16string text = Top().GetText();
  if (handler_) handler_->Comment(text.c_str());
  popState(3);
  // Lets the document level accept a new '<' after the comment.
  if (!states_.empty()) Top().counter = 0;
  return popElement(u"comment");
}

bool XmlParser::StateInstruction(char16_t c) {
  if (c == u'?') {
    pushState(6);
    ++Top().counter;
    return true;
  }
  Top().Append(c);
  return true;
}

bool XmlParser::StateInstructionEnd(char16_t c) {
  // The text lies in the frame of state 5, below this one. The character right after '?' has to be
  // '>'; either way both frames are removed, so the stack stays in order.
  popState(6);
  const std::u16string text = Top().GetText();
  bool ok = true;
  if (c == u'>') {
    ProcessInstruction(text);
  } else {
    ReportError(u"Bad character in processing instruction:'" + text + u"'.", XmlErrorBadCharacter);
    ok = false;
  }
  popState(5);
  if (!states_.empty()) Top().counter = 0;
  return ok;
}

void XmlParser::ProcessInstruction(std::u16string text) {
  // The blanks become terminators: the handler reads the target only.
  size_t start = 0;
  // Looks at each blank-separated piece for an encoding: in `xml version="1.0" encoding="UTF-8"`
  // the third piece gives key "encoding" and, without its quotes, value UTF-8. When no blank is
  // left, end is text.size(), so start becomes one more than that and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(u' ', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string piece = text.substr(start, end - start);
    const size_t eq = piece.find(u'=');
    if (eq != std::u16string::npos) {
      std::u16string key = piece.substr(0, eq);
      for (auto& k : key)
        if (k >= u'A' && k <= u'Z') k = static_cast<char16_t>(k + 32);
      if (key == u"encoding") {
        std::u16string value = piece.substr(eq + 1);
        while (!value.empty() && (value.front() == u'"' || value.front() == u'\''))
          value.erase(0, 1);
        while (!value.empty() && (value.back() == u'"' || value.back() == u'\'')) value.pop_back();
        // Takes effect while the document is being read, so that the text after the declaration is
        // decoded as it asks.
        if (stream_) stream_->SetEncoding(value.c_str());
      }
    }
    start = end + 1;
  }
  const std::u16string target = text.substr(0, text.find(u' '));
  if (handler_) handler_->ProcessingInstruction(target.c_str());
}

bool XmlParser::StateNodeName(char16_t c) {
  if (c == u'\n' || c == u'\r' || c == u' ') return pushState(8);
  if (c == u'/' || c == u'>') {
    const std::u16string name = Top().GetText();
    std::u16string prefix, local, uri;
    // The frame of state 7 stays on the stack until the end tag, under the content or end-tag
    // state pushed here.
    if (c == u'>') pushElement(name);
    const int32_t kind = ParseName(name, prefix, local, uri);
    if (kind < 0) {
      if (c == u'>') ReportError(u"ParseName() failed.", XmlErrorGeneral);
      return false;
    }
    if (handler_) {
      if (kind == 0)
        handler_->StartElement(uri.c_str(), local.c_str(), name.c_str(), nullptr);
      else
        handler_->StartElement(nullptr, name.c_str(), nullptr, nullptr);
    }
    if (c == u'>') return pushState(12);
    pushElement(name);
    pushState(14);
    // A counter of 1 in state 14 marks an element closed by its own '/'. For "<a/>" StateEndNode
    // then takes the name "a" from the state 7 frame below, since no name follows the slash.
    ++Top().counter;
    return true;
  }
  Top().Append(c);
  return true;
}

bool XmlParser::StateAttributes(char16_t c) {
  if (c == u'/' || c == u'>') {
    // Has to run before the next push: it expects state 8 on top and removes the attribute frames
    // down to state 7, where the new state belongs.
    if (!CompleteStartTag()) return false;
    pushState(c == u'/' ? 14 : 12);
    if (c == u'/') ++Top().counter;
    return true;
  }
  if (c == u'\n' || c == u'\r' || c == u' ') return true;
  if (XmlIsNameStart(c)) {
    pushState(9);
    Top().Append(c);
    return true;
  }
  return CharError(u"Character '", c, u"' can't start attribute name.");
}

bool XmlParser::StateAttributeName(char16_t c) {
  Frame& f = Top();
  if (c == u' ') {
    // Counts blanks after the name. "x =" is accepted, but in "x y=" the 'y' meets a counter above
    // 0 and is refused.
    ++f.counter;
    return true;
  }
  if (c == u'=') return pushState(10);
  if (f.counter != 0) {
    ReportError(u"Attribute name can't contain space.", XmlErrorGeneral);
    return false;
  }
  f.Append(c);
  return true;
}

// The counter is 0 before the opening quote and 1 inside the value: blanks are skipped in the
// first case and kept in the second, and other text before a quote is an error.
bool XmlParser::StateAttributeValue(char16_t c) {
  Frame& f = Top();
  if (c == u' ') {
    if (f.counter == 1) f.Append(c);
    return true;
  }
  if (c == u'"' || c == u'\'') {
    if (f.counter == 0) {
      f.counter = 1;
      return true;
    }
    // Pushes rather than pops: the name and value frames must remain on the stack for
    // CompleteStartTag to collect.
    if (f.counter == 1) return pushState(8);
  }
  // The decoded character is appended by StateEntity straight to this frame, so "&lt;" can put a
  // '<' into the value without meeting the check below.
  if (c == u'&') return pushState(11);
  if (c == u'<')
    return CharError(u"Attribute value can't contain character '", c, u"' use '&lt;'.");
  if (c == u'>')
    return CharError(u"Attribute value can't contain character '", c, u"' use '&gt;'.");
  if (f.counter != 1) {
    ReportError(u"Quote requared.", XmlErrorGeneral);
    return false;
  }
  f.Append(c);
  return true;
}

bool XmlParser::DecodeEntity(const std::u16string& name, char16_t& out) {
  static const struct {
    const char16_t* name;
    char16_t c;
  } kNamed[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'}};
  for (const auto& e : kNamed) {
    if (name == e.name) {
      out = e.c;
      return true;
    }
  }
  if (name.size() < 3 || name.find(u'#') == std::u16string::npos) {
    ReportError(u"Unknown special character '" + name, XmlErrorBadCharacter);
    return false;
  }
  const size_t x = name.find(u'x');
  // Rewrites the number so that strtoll with base 0 recognises it: "#x41" becomes "0x41" and "#65"
  // becomes "65", both giving 'A'.
  const std::u16string number = x != std::u16string::npos ? u"0" + name.substr(x) : name.substr(1);
  std::string narrow;
  for (char16_t u : number) narrow.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  // The device's conversion is 32-bit: it saturates where ours would not.
  errno = 0;
  int64_t value = std::strtoll(narrow.c_str(), nullptr, 0);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  out = static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  return true;
}

bool XmlParser::StateEntity(char16_t c) {
  if (c != u';') {
    Top().Append(c);
    ++Top().counter;
    return true;
  }
  const std::u16string name = Top().GetText();
  // The entity frame must go before decoding ends, because the result belongs to the frame below,
  // an attribute value or element content.
  popState(11);
  char16_t decoded = 0;
  if (!DecodeEntity(name, decoded)) return false;
  if (states_.empty()) return false;
  Top().Append(decoded);
  return true;
}

// Text gathers in the element's single content frame, blanks included but without tabs and line
// ends. It is handed over at the end tag, so "<a>x<b/>y</a>" reports b first and then "xy" as one
// run.
bool XmlParser::StateContent(char16_t c) {
  if (c == u'&') return pushState(11);
  if (c == u'\t' || c == u'\n' || c == u'\r') return true;
  if (c == u'<') return pushState(13);
  Top().Append(c);
  return true;
}

bool XmlParser::StateAfterLess(char16_t c) {
  if (c == u'!') {
    popState(13);
    pushState(2);
    pushElement(u"comment");
    return true;
  }
  if (c == u'/') {
    // Removes states 13 and 12 in turn, reading the gathered text in between, while its frame
    // still exists. State 14 then lies directly on the element's state 7, as StateEndNode expects.
    popState(13);
    const std::u16string text = Top().GetText();
    if (!text.empty() && handler_) handler_->CharactersString(text);
    popState(12);
    return pushState(14);
  }
  if (c == u'?') {
    popState(13);
    return pushState(5);
  }
  if (c == u'\t' || c == u'\n' || c == u'\r') return true;
  if (XmlIsNameStart(c)) {
    popState(13);
    pushState(7);
    Top().Append(c);
    return true;
  }
  return CharError(u"Invalid character '", c, u"' in psNodeCommentOrEndOrNode.");
}

bool XmlParser::StateEndNode(char16_t c) {
  if (c == u' ') return true;
  if (c != u'>') {
    Top().Append(c);
    return true;
  }
  std::u16string name;
  // A nonzero counter means "<a/>": the name comes from the start tag's frame, reached by popping
  // first. For "</a>" the name was gathered here and must be read before the pop.
  if (Top().counter != 0) {
    popState(14);
    if (states_.empty()) return false;
    name = Top().GetText();
  } else {
    name = Top().GetText();
    popState(14);
  }
  std::u16string prefix, local, uri;
  // Resolved before popElement, since the prefix may be declared on this very element and its
  // scope goes away with it.
  const int32_t kind = ParseName(name, prefix, local, uri);
  if (kind < 0) return false;
  bool result = true;
  if (handler_) {
    result = kind == 0 ? handler_->EndElement(uri.c_str(), local.c_str(), name.c_str())
                       : handler_->EndElement(nullptr, name.c_str(), nullptr);
  }
  // A name that does not match is reported here and stays in elements_, which makes Parse return
  // false at the end of the text.
  popElement(name);
  popState(7);
  return result;
}

bool XmlParser::StateCDataKeyword(char16_t c) {
  static const char16_t kKeyword[] = u"CDATA[";
  Frame& f = Top();
  // The counter is the index of the next letter expected of "CDATA[". As '[' occurs just at index
  // 5, matching it means the keyword is complete.
  if (f.counter >= 0 && f.counter < 6 && c == kKeyword[f.counter]) {
    ++f.counter;
    if (c == u'[') {
      popState(15);
      pushState(16);
      if (handler_) handler_->StartCData();
    }
    return true;
  }
  return CharError(u"Unknown character '", c, u"' CDATA section");
}

bool XmlParser::StateCData(char16_t c) {
  if (c == u']') {
    const std::u16string text = Top().GetText();
    if (handler_) handler_->Characters(text.c_str());
    popState(16);
    return pushState(17);
  }
  // Each character is offered to the handler first and kept in the frame when it declines.
  // Characters, called at the ']', thus passes on just the declined ones, possibly none.
  if (handler_ && !handler_->CDataChar(c)) Top().Append(c);
  return true;
}

bool XmlParser::StateCDataEnd(char16_t c) {
  Frame& f = Top();
  // The first ']' was consumed by StateCData, so this state waits for the second and then for '>'.
  // The pop uncovers the state in which the section began.
  if (f.counter == 0 && c == u']') {
    ++f.counter;
    return true;
  }
  if (f.counter == 1 && c == u'>') {
    popState(17);
    if (handler_) handler_->EndCData();
    return true;
  }
  ReportError(u"CDATA section not closed.'", XmlErrorBadCharacter);
  return false;
}

bool XmlParser::CompleteStartTag() {
  // Attributes by qualified name; met from last to first, so the first
  // insert of a name (the tag's last) wins.
  std::map<std::u16string, std::u16string> attributes;
  std::u16string name, value;
  // For `<a x="1" y="2">` the stack above 7 is 8 9 10 8 9 10 8. Popping from the top meets value
  // 2, name y, then the 8 that stores the pair, and after that the same for x. State 7 itself is
  // kept, as it holds the element name.
  int32_t expected = 8;
  for (;;) {
    if (!popState(expected)) return false;
    if (states_.empty()) return false;
    const int32_t top = Top().state;
    if (top == 7) break;
    switch (top) {
      case 9: name = Top().GetText(); break;
      case 10: value = Top().GetText(); break;
      case 8:
        attributes.emplace(name, value);
        name.clear();
        value.clear();
        break;
      default:
        ReportError(u"Unallowed state in AddElementToContent()...", XmlErrorAttributeState);
        return false;
    }
    expected = top;
  }
  const std::u16string element = Top().GetText();
  // Opens the element's scope before the declarations are filed, so that they land in it and not
  // in the parent's.
  pushElement(element);
  // Declarations are taken out in a pass of their own, because a prefix may be used earlier in the
  // tag than it is declared, as in `<p:a p:x="1" xmlns:p="u">`. They do not appear in the list the
  // handler receives.
  for (auto it = attributes.begin(); it != attributes.end();) {
    if (it->first.compare(0, 5, u"xmlns") == 0) {
      const size_t colon = it->first.find(u':');
      scope_->Declare(it->second,
                      colon == std::u16string::npos ? u"" : it->first.substr(colon + 1));
      it = attributes.erase(it);
    } else {
      ++it;
    }
  }
  XmlAttributes list;
  // The map is sorted, so the handler gets the attributes in order of qualified name, not in the
  // order of the tag. A name without a prefix is passed as the local name, with no uri.
  for (const auto& [qName, v] : attributes) {
    const size_t colon = qName.find(u':');
    if (colon == std::u16string::npos) {
      list.AddAttribute(nullptr, qName.c_str(), nullptr, v.c_str());
      continue;
    }
    const std::u16string prefix = qName.substr(0, colon);
    std::u16string uri;
    if (!scope_->FindUri(prefix, uri)) {
      ReportError(u"Unknown namespace. Prefix:'" + prefix + u"' Attribute Name:'" + qName + u"'.",
                  XmlErrorUnknownPrefix);
      return false;
    }
    const std::u16string local = qName.substr(colon + 1);
    list.AddAttribute(uri.c_str(), local.c_str(), qName.c_str(), v.c_str());
  }
  std::u16string prefix, local, uri;
  const int32_t kind = ParseName(element, prefix, local, uri);
  if (kind < 0) return false;
  if (!handler_) return true;
  // The list lives on this call's stack, so a handler must not keep the pointer. A false result
  // from the handler ends the parse.
  return kind == 0 ? handler_->StartElement(uri.c_str(), local.c_str(), element.c_str(), &list)
                   : handler_->StartElement(nullptr, element.c_str(), nullptr, &list);
}
