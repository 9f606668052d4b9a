// Test helpers of the shell's XML code: a handler that records every event
// as a line of text, an error handler that keeps the reports, and parsing of
// a byte string through the file stream (memory, no file).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <ce/utf.h>

#include <string>
#include <vector>

#include "shell/xmlparser.h"

namespace shelltest {

inline std::string U8(const char16_t* text) { return text ? ce::to_utf8(text) : "(null)"; }

class Recorder : public XmlContentHandler {
 public:
  std::vector<std::string> events;
  bool takeCData = false;  // CDataChar's answer
  std::string stopAtEnd;   // EndElement of this name answers false
  bool StartElement(const char16_t* uri, const char16_t* local, const char16_t* q,
                    XmlAttributes* attributes) override {
    std::string e = "start " + U8(uri) + " " + U8(local) + " " + U8(q);
    if (!attributes) {
      e += " [none]";
    } else {
      e += " [";
      for (uint32_t i = 0; i < attributes->GetCount(); ++i) {
        XmlRef<XmlAttribute> a;
        attributes->GetAt(i, a);
        e += (i ? " " : "") + U8(a->GetUri()) + "|" + U8(a->GetLocalName()) + "|" +
             U8(a->GetQName()) + "=" + U8(a->GetValue());
      }
      e += "]";
    }
    events.push_back(e);
    return true;
  }
  bool EndElement(const char16_t* uri, const char16_t* local, const char16_t* q) override {
    events.push_back("end " + U8(uri) + " " + U8(local) + " " + U8(q));
    return stopAtEnd.empty() || U8(local) != stopAtEnd;
  }
  bool EndDocument() override { return Add("enddoc"); }
  bool StartDocument() override { return Add("startdoc"); }
  bool Comment(const char16_t* t) override { return Add("comment " + U8(t)); }
  bool ProcessingInstruction(const char16_t* t) override { return Add("pi " + U8(t)); }
  bool StartCData() override { return Add("startcdata"); }
  bool CDataChar(char16_t) override { return takeCData; }
  bool EndCData() override { return Add("endcdata"); }
  bool CharactersNarrow(const char*) override { return true; }
  bool CharactersReal(double) override { return true; }
  bool Characters(const char16_t* t) override { return Add("chars " + U8(t)); }
  bool CharactersString(std::u16string t) override { return Add("text " + U8(t.c_str())); }
  bool CharactersInt(int32_t) override { return true; }
  bool CharactersUnsigned(uint32_t) override { return true; }

 private:
  bool Add(const std::string& e) {
    events.push_back(e);
    return true;
  }
};

struct Reports : XmlErrorHandler {
  std::vector<std::pair<std::string, int32_t>> all;
  void ReportError(const char16_t* message, int32_t code) override {
    all.emplace_back(U8(message), code);
  }
  bool Has(int32_t code, const std::string& text = "") const {
    for (const auto& [m, c] : all)
      if (c == code && (text.empty() || m == text)) return true;
    return false;
  }
};

// Opens the bytes (which must outlive the stream) as a file stream would
// open a file of that content; an empty input uses an empty host file, as
// fmemopen refuses a size of 0.
inline bool OpenBytes(CXmlFileStream& stream, const std::string& bytes) {
  FILE* f = bytes.empty() ? std::tmpfile()
                          : ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  return f && stream.Attach(f, static_cast<uint32_t>(bytes.size()), u"r");
}

struct ParseResult {
  bool ok = false;
  std::vector<std::string> events;
  Reports reports;
};

inline ParseResult ParseBytes(const std::string& bytes, Recorder recorder = Recorder()) {
  ParseResult r;
  CXmlFileStream stream;
  EXPECT_TRUE(OpenBytes(stream, bytes));
  XmlParser parser;
  parser.SetContentHandler(&recorder);
  parser.SetErrorHandler(&r.reports);
  r.ok = parser.Parse(&stream);
  r.events = recorder.events;
  return r;
}

}  // namespace shelltest
