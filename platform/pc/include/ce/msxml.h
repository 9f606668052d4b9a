// The settings-file DOM of the PC side: a small XML parser (elements,
// attributes, text, entities, comments, CDATA, processing instructions
// skipped) and the XPath subset the link's settings need: child steps
// separated by '/', a leading "//" for any depth, "*", "." and "..", and
// predicates [@name='text'] or [@name="text"] comparing attribute text.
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
  // The text of the element and its descendants, in document order.
  std::u16string Text() const;
  // Whether the element holds any text of its own (the typed value is text).
  bool HasText() const;
  // The first node, or every node, the path reaches from here; null or
  // empty for a path outside the subset.
  XmlNode* SelectSingleNode(const std::u16string& path) const;
  std::vector<XmlNode*> SelectNodes(const std::u16string& path) const;

 private:
  friend class XmlDocument;
  friend struct XmlParser;
  std::u16string m_Name;  // empty for the document and for text pieces
  std::u16string m_Text;  // text pieces only
  std::vector<std::pair<std::u16string, std::u16string>> m_Attributes;
  std::vector<std::unique_ptr<XmlNode>> m_Children;
  XmlNode* m_pParent = nullptr;
  bool m_bIsText = false;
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

 private:
  std::unique_ptr<XmlNode> m_pDocument;
};

}  // namespace ce
