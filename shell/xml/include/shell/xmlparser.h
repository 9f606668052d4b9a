// The shell's XML parser: a push parser over a stack of states that reads a
// document character by character from a CXmlStream and reports it as calls
// on an XmlContentHandler. It resolves namespace prefixes through one scope
// per open element, decodes the five predefined entities and numeric
// character references, and switches the stream's encoding when a
// processing instruction names one. Nesting costs heap, never stack. One
// parser reads one document on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/xmlhandler.h"
#include "shell/xmlstream.h"

class XmlErrorHandler {
 public:
  virtual ~XmlErrorHandler() = default;
  virtual void ReportError(const char16_t* message, int32_t code) = 0;
};

// Error codes handed to the error handler with each report.
enum XmlParseError : int32_t {
  XmlErrorGeneral = 4,         // names, quotes, positions, internal state order
  XmlErrorNoElement = 5,       // popElement on an empty element stack
  XmlErrorElementOrder = 6,    // an end tag that is not the open element's
  XmlErrorNoState = 7,         // popState on an empty state stack
  XmlErrorStateOrder = 8,      // popState of a state not on top
  XmlErrorBadCharacter = 9,    // a character the current state refuses
  XmlErrorUnknownPrefix = 10,  // a namespace prefix declared nowhere
  XmlErrorAttributeState = 11,
  XmlErrorNotClosed = 12,  // input ended inside an element
};

class XmlParser {
 public:
  XmlParser() = default;
  virtual ~XmlParser() = default;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  bool SetContentHandler(XmlContentHandler* handler) {
    handler_ = handler;
    return handler != nullptr;
  }
  void SetErrorHandler(XmlErrorHandler* handler) { errors_ = handler; }
  // True when the whole input was accepted. Exceptions of the stream or the
  // handler are reported and passed on.
  bool Parse(CXmlStream* stream);

 private:
  struct Frame {
    explicit Frame(int32_t s) : state(s) {}
    int32_t state;
    int32_t counter = 0;
    std::u16string text;
    void Append(char16_t c) { text.push_back(c); }
    // The text up to its first NUL, as the zero-terminated original gave it.
    std::u16string GetText() const { return std::u16string(text.c_str()); }
  };

  bool Step(char16_t c);
  bool pushState(int32_t state);
  bool popState(int32_t state);
  void pushElement(const std::u16string& name);
  bool popElement(const std::u16string& name);
  int32_t ParseName(const std::u16string& qName, std::u16string& prefix, std::u16string& local,
                    std::u16string& uri);
  bool AddElementToContent();
  bool CompleteStartTag();
  bool ReportError(const std::u16string& message, int32_t code);
  void ReportPosition();
  bool CharError(const char16_t* before, char16_t c, const char16_t* after);
  void ProcessInstruction(std::u16string text);
  bool DecodeEntity(const std::u16string& name, char16_t& out);
  Frame& Top() { return states_.back(); }

  bool StateInitial(char16_t c);
  bool StateCommentStart(char16_t c);
  bool StateComment(char16_t c);
  bool StateCommentEnd(char16_t c);
  bool StateInstruction(char16_t c);
  bool StateInstructionEnd(char16_t c);
  bool StateNodeName(char16_t c);
  bool StateAttributes(char16_t c);
  bool StateAttributeName(char16_t c);
  bool StateAttributeValue(char16_t c);
  bool StateEntity(char16_t c);
  bool StateContent(char16_t c);
  bool StateAfterLess(char16_t c);
  bool StateEndNode(char16_t c);
  bool StateCDataKeyword(char16_t c);
  bool StateCData(char16_t c);
  bool StateCDataEnd(char16_t c);

  CXmlStream* stream_ = nullptr;
  XmlErrorHandler* errors_ = nullptr;
  XmlContentHandler* handler_ = nullptr;
  std::vector<Frame> states_;
  std::vector<std::u16string> elements_;
  XmlRef<CXmlNamespaceScope> scope_;
  int32_t line_ = 0;
  int32_t position_ = 0;
  std::u16string lineText_;
};

// The parser's name-start test: letters only (upper case, lower case or
// alphabetic in the C library's classes); '_' and ':' do not start names.
bool XmlIsNameStart(char16_t c);
