// Attribute records and lists handed to StartElement.
#include "shell/xmlhandler.h"

namespace {
// Turns a null pointer into an empty string, since a std::u16string must not be built from null;
// the record then owns its copy.
std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }
}  // namespace

XmlAttribute::XmlAttribute(const char16_t* uri, const char16_t* qName, const char16_t* localName,
                           const char16_t* value)
    : uri_(Text(uri)), qName_(Text(qName)), localName_(Text(localName)), value_(Text(value)) {}

bool XmlAttributes::AddAttribute(const char16_t* uri, const char16_t* localName,
                                 const char16_t* qName, const char16_t* value) {
  // Notes which prefix stands for the uri: "xmlns:p" files the local name, "p:x" files "p", and a
  // name without a colon files the empty prefix.
  if (qName && *qName && uri && *uri) {
    const std::u16string q(qName);
    const size_t colon = q.find(u':');
    const std::u16string prefix = colon == std::u16string::npos ? u"" : q.substr(0, colon);
    if (prefix == u"xmlns")
      namespaces_.push_back({uri, Text(localName)});
    else
      namespaces_.push_back({uri, prefix});
  }
  auto ref =
      XmlRef<XmlAttribute>::Make(new (std::nothrow) XmlAttribute(uri, qName, localName, value));
  if (!ref) return false;
  attributes_.push_back(ref);
  return true;
}

bool XmlAttributes::GetAt(uint32_t index, XmlRef<XmlAttribute>& ref) const {
  if (index >= attributes_.size()) return false;
  ref = attributes_[index];
  return true;
}

// Starts the walk that NextNamespace continues through the shared position_. Adding an attribute
// in between can invalidate that iterator, so finish adding first. At the end both return false
// and leave pair as it was.
bool XmlAttributes::FirstNamespace(XmlNamespacePair& pair) {
  position_ = namespaces_.begin();
  if (position_ == namespaces_.end()) return false;
  pair = *position_;
  return true;
}

bool XmlAttributes::NextNamespace(XmlNamespacePair& pair) {
  if (position_ != namespaces_.end()) ++position_;
  if (position_ == namespaces_.end()) return false;
  pair = *position_;
  return true;
}

CXmlText XmlAttributes::BuildAttributeText() const {
  CXmlText text;
  for (const auto& ref : attributes_) {
    const XmlAttribute* a = ref.get();
    // Stored values are raw; the escaping is done by CXmlText::AddAttribute.
    text.AddAttribute(a->GetQName() ? a->GetQName() : a->GetLocalName(), a->GetValue());
  }
  return text;
}
