// The one event interface of the shell's XML code: the parser reports what
// it reads as calls on an XmlContentHandler, every document reader is one,
// and the writer is one too. Names follow one rule: a prefixed name gives
// (namespace URI, local name, qualified name); a name without prefix gives
// (null, the whole name, null). Every result means "go on" when true.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "shell/xmlref.h"
#include "shell/xmlstream.h"

class XmlAttributes;

class XmlContentHandler {
 public:
  virtual ~XmlContentHandler() = default;
  // Attributes is null when the name was followed directly by '>' or '/';
  // the list lives only for this call.
  virtual bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                            XmlAttributes* attributes) = 0;
  virtual bool EndElement(const char16_t* uri, const char16_t* localName,
                          const char16_t* qName) = 0;
  virtual bool EndDocument() = 0;
  virtual bool StartDocument() = 0;
  virtual bool Comment(const char16_t* text) = 0;
  // The instruction's target (its text up to the first space).
  virtual bool ProcessingInstruction(const char16_t* target) = 0;
  virtual bool StartCData() = 0;
  // False: the parser keeps the character and passes it through Characters.
  virtual bool CDataChar(char16_t c) = 0;
  virtual bool EndCData() = 0;
  // The typed forms serve writers; the parser never calls them.
  virtual bool CharactersNarrow(const char* text) = 0;
  virtual bool CharactersReal(double value) = 0;
  virtual bool Characters(const char16_t* text) = 0;
  // An element's text outside its children, once, before its end tag.
  virtual bool CharactersString(std::u16string text) = 0;
  virtual bool CharactersInt(int32_t value) = 0;
  virtual bool CharactersUnsigned(uint32_t value) = 0;
};

// A reader's base: every event answers true and does nothing.
class XmlDefaultHandler : public XmlContentHandler {
 public:
  bool StartElement(const char16_t*, const char16_t*, const char16_t*, XmlAttributes*) override {
    return true;
  }
  bool EndElement(const char16_t*, const char16_t*, const char16_t*) override { return true; }
  bool EndDocument() override { return true; }
  bool StartDocument() override { return true; }
  bool Comment(const char16_t*) override { return true; }
  bool ProcessingInstruction(const char16_t*) override { return true; }
  bool StartCData() override { return true; }
  bool CDataChar(char16_t) override { return true; }
  bool EndCData() override { return true; }
  bool CharactersNarrow(const char*) override { return true; }
  bool CharactersReal(double) override { return true; }
  bool Characters(const char16_t*) override { return true; }
  bool CharactersString(std::u16string) override { return true; }
  bool CharactersInt(int32_t) override { return true; }
  bool CharactersUnsigned(uint32_t) override { return true; }
};

// Namespace URI, qualified name, local name, value; a null text is kept
// empty, and the getters give null for an empty text.
class XmlAttribute {
 public:
  XmlAttribute(const char16_t* uri, const char16_t* qName, const char16_t* localName,
               const char16_t* value);
  virtual ~XmlAttribute() = default;
  const char16_t* GetUri() const { return Or(uri_); }
  const char16_t* GetQName() const { return Or(qName_); }
  const char16_t* GetLocalName() const { return Or(localName_); }
  const char16_t* GetValue() const { return Or(value_); }

 private:
  static const char16_t* Or(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }
  std::u16string uri_, qName_, localName_, value_;
};

class XmlAttributes {
 public:
  virtual ~XmlAttributes() = default;
  // A prefixed name with a URI also records a namespace pair: (URI, local
  // name) for the prefix "xmlns", else (URI, prefix). False only when the
  // reference cannot be allocated.
  bool AddAttribute(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    const char16_t* value);
  uint32_t GetCount() const { return static_cast<uint32_t>(attributes_.size()); }
  // Makes `ref` share attribute `index`; false (ref untouched) past the end.
  bool GetAt(uint32_t index, XmlRef<XmlAttribute>& ref) const;
  bool FirstNamespace(XmlNamespacePair& pair);
  bool NextNamespace(XmlNamespacePair& pair);
  // ` name="value"` for each attribute in list order, escaped.
  CXmlText BuildAttributeText() const;

 private:
  std::list<XmlNamespacePair> namespaces_;
  std::list<XmlNamespacePair>::iterator position_ = namespaces_.end();
  std::vector<XmlRef<XmlAttribute>> attributes_;
};
