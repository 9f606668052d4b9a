// The XML writer: content handler calls in, XML text out on a CXmlStream,
// tab-indented with "\r\n" line ends, namespaces declared where first
// needed, text and attribute values escaped. A document writer binds a
// stream to a host, then makes the same calls the parser would make. A
// failed stream write makes the operation in progress return false; what
// was written before stays.
#pragma once

#include <string>
#include <vector>

#include "shell/xmlhandler.h"
#include "shell/xmlstream.h"

class XmlWriterHost;

class XmlWriter : public XmlContentHandler {
 public:
  explicit XmlWriter(XmlWriterHost* host) : host_(host) {}
  ~XmlWriter() override = default;
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) override;
  bool EndDocument() override;
  bool StartDocument() override;
  bool Comment(const char16_t* text) override;
  bool ProcessingInstruction(const char16_t* text) override;
  bool StartCData() override;
  bool CDataChar(char16_t) override { return true; }
  bool EndCData() override;
  bool CharactersNarrow(const char* text) override;
  bool CharactersReal(double value) override;
  bool Characters(const char16_t* text) override;
  bool CharactersString(std::u16string text) override;
  bool CharactersInt(int32_t value) override;
  bool CharactersUnsigned(uint32_t value) override;

  size_t Depth() const { return elements_.size(); }

 private:
  struct Element {
    std::u16string name;
    bool hasChildren = false;
  };
  template <class F>
  bool Guard(F write);
  void Indent(size_t from);
  void PopScope();
  void Put(const char16_t* text) { stream_->WriteString(text); }

  XmlWriterHost* host_;
  CXmlStream* stream_ = nullptr;
  std::vector<Element> elements_;
  XmlRef<CXmlNamespaceScope> scope_;
};

class XmlWriterHost {
 public:
  XmlWriterHost() : writer_(this) {}
  virtual ~XmlWriterHost() = default;
  bool SetStream(CXmlStream* stream) {
    if (!stream) return false;
    stream_ = stream;
    return true;
  }
  bool GetStream(CXmlStream** out) const {
    if (!out) return false;
    *out = stream_;
    return true;
  }
  bool Begin() { return false; }
  XmlWriter& Writer() { return writer_; }

 private:
  XmlWriter writer_;
  CXmlStream* stream_ = nullptr;
};
