// The DOM of the PC side: a small XML parser (elements, attributes, text,
// entities, CDATA; comments, processing instructions and the document type
// kept as they stand) and the XPath subset its users need: child steps
// separated by '/', a leading "//" for any depth, "*", "." and "..", and
// predicates of terms joined by "and", each @name (the attribute is there)
// or @name='text' / @name="text" (its text). A step "p:name" whose prefix
// the selection namespaces declare matches by local name and namespace;
// any other name matches the name as written. No DTD is read: only the
// five predefined entities and character references. Attributes can be
// set and the document saved as UTF-8.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ce {

class XmlNode {
 public:
  const std::u16string& Name() const { return m_Name; }
  XmlNode* Parent() const { return m_pParent; }
  const std::vector<std::unique_ptr<XmlNode>>& Children() const { return m_Children; }
  // The attribute's text, or null.
  const std::u16string* Attribute(const std::u16string& name) const;
  // Sets (or adds, last) an attribute of an element.
  void SetAttribute(const std::u16string& name, const std::u16string& value);
  // The name after its prefix, and the namespace its prefix (or none: the
  // default namespace) stands for where the element is; empty when none.
  std::u16string LocalName() const;
  std::u16string NamespaceURI() const;
  // The text of the element and its descendants, in document order.
  std::u16string Text() const;
  // Whether the element holds any text of its own (the typed value is text).
  bool HasText() const;
  // The first node, or every node, the path reaches from here; null or
  // empty for a path outside the subset.
  XmlNode* SelectSingleNode(const std::u16string& path) const;
  std::vector<XmlNode*> SelectNodes(const std::u16string& path) const;
  // A document node's selection namespaces (prefix, namespace).
  const std::vector<std::pair<std::u16string, std::u16string>>& SelectionNamespaces() const {
    return m_SelectionNamespaces;
  }

 private:
  friend class XmlDocument;
  friend struct XmlParser;
  friend struct XmlWriter;
  std::u16string m_Name;  // empty for the document and for text pieces
  std::u16string m_Text;  // text pieces only
  std::vector<std::pair<std::u16string, std::u16string>> m_Attributes;
  std::vector<std::unique_ptr<XmlNode>> m_Children;
  XmlNode* m_pParent = nullptr;
  bool m_bIsText = false;
  bool m_bIsRaw = false;  // a comment, processing instruction or document type, as written
  // The document node's selection namespaces: prefix and namespace.
  std::vector<std::pair<std::u16string, std::u16string>> m_SelectionNamespaces;
};

class XmlDocument {
 public:
  static constexpr size_t kMaxFile = 4u << 20;
  static constexpr int kMaxDepth = 128;

  // Reads and parses a file (UTF-8, or UTF-16 with a byte-order mark);
  // false when it cannot be read or is not well-formed.
  bool Load(const WCHAR* path);
  bool LoadXml(const std::string& utf8);
  // The document node: its one child element is the root element.
  XmlNode* Document() { return m_pDocument.get(); }
  XmlNode* Root();
  // "xmlns:p='uri' xmlns:q=\"uri\" ...": the prefixes selections use. False
  // (nothing changed) for text of another form or before a load.
  bool SetSelectionNamespaces(const std::u16string& declarations);
  // The document as UTF-8 text with an XML declaration; Save writes it to
  // a file (created or replaced), false when that fails.
  std::string Xml() const;
  bool Save(const WCHAR* path) const;

 private:
  std::unique_ptr<XmlNode> m_pDocument;
};

}  // namespace ce
