// The two documents that say which applications exist and which start:
// the unit description's Application elements become descriptors of the
// process manager (and its model and identity go to the unit information),
// and "Startup.xml" starts its applications through the slot library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/appprocess.h"
#include "shell/xmlhandler.h"

class UnitInfo;

// The character operations replace the current text; nothing accumulates.
class CShellDocumentReader : public XmlDefaultHandler {
 public:
  bool Characters(const char16_t* text) override;
  bool CharactersString(std::u16string text) override;
  bool CharactersInt(int32_t value) override;
  bool CharactersUnsigned(uint32_t value) override;
  bool CharactersReal(double value) override;
  bool CharactersNarrow(const char* text) override;

 protected:
  std::vector<int32_t> stack_;
  std::u16string text_;
};

class CUnitXmlHandler : public CShellDocumentReader {
 public:
  CUnitXmlHandler(CAppProcessManager& manager, UnitInfo* unit) : manager_(manager), unit_(unit) {}
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) override;

 private:
  CAppProcessManager& manager_;
  UnitInfo* unit_;
  std::unique_ptr<ApplicationRecord> current_;
};

class CStartupXmlHandler : public CShellDocumentReader {
 public:
  // Starts an application by id (the slot library's start); its answer is not read.
  using Start = std::function<void(uint32_t applicationId)>;
  CStartupXmlHandler(CAppProcessManager& manager, Start start)
      : manager_(manager), start_(std::move(start)) {}
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) override;

 private:
  CAppProcessManager& manager_;
  Start start_;
};

// An attribute's value by name; false when absent.
bool FindXmlAttribute(XmlAttributes* attributes, const char16_t* name, std::u16string& value);

// Parses a device file with a reader; false when it cannot be opened or
// the parser stopped.
bool ReadShellDocument(const std::u16string& path, XmlContentHandler& reader);
