// "Unit.xml": the device described to PC programs (model, identity, sizes,
// firmware package, installed applications and map images). Read by a
// content handler over the XML parser, written whole through the XML
// writer. Elements the reader does not model are dropped and not written
// back. Live figures (serial number, sizes) come from the caller; map
// entries are refreshed from each image's description as they are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/xmlhandler.h"

// Version texts of a program file's version resource.
struct UnitVersionInfo {
  std::u16string description;  // FileDescription
  std::u16string fileVersion;  // FileVersion, "major,minor,..."
  std::u16string privateBuild;
};
// Reads a file's version resource; false when it has none.
using UnitVersionReader = std::function<bool(const std::u16string& path, UnitVersionInfo& out)>;

class CUnitApplication : public XmlDefaultHandler {
 public:
  explicit CUnitApplication(std::u16string id) : id_(std::move(id)) {}
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t*, const char16_t*, const char16_t*) override;
  bool CharactersString(std::u16string text) override;
  // Description, Major, Minor and Build from the file's version resource.
  void ReadVersionInfo(const UnitVersionReader& reader);
  bool Write(XmlContentHandler& writer) const;

  std::u16string id_, fileName_, path_, description_, bitmap_;
  uint32_t major_ = 0, minor_ = 0, internal_ = 0, build_ = 0;

 private:
  int32_t child_ = 0;
};

class CUnitMapData : public XmlDefaultHandler {
 public:
  explicit CUnitMapData(std::u16string id) : id_(std::move(id)) {}
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool CharactersString(std::u16string text) override;
  // Refreshes the fields from the image's description, then writes "Data".
  bool Write(XmlContentHandler& writer);

  std::u16string id_, fileName_, path_, region_, vendor_, mapVersion_, build_;

 private:
  int32_t child_ = 0;
};

// What the unit measures at start for the document.
struct UnitLiveFacts {
  std::u16string serial;    // twelve digits; the check digit is added here
  uint32_t cardSizeMB = 0;  // written as NandFlashSize
  uint32_t programRamMB = 0;
  uint32_t diskSizeMB = 0;  // written as HDDSize
};

class CUnitDescription : public XmlDefaultHandler {
 public:
  CUnitDescription() = default;
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) override;
  bool CharactersString(std::u16string text) override;

  bool RefreshVersions(const UnitVersionReader& reader);
  // False at the first writer operation that fails.
  bool Write(XmlContentHandler* writer, const UnitLiveFacts& facts);

  std::u16string modelName_, modelNumber_;
  int32_t id_ = 0;
  std::u16string serialNumber_, usVersion_, major_, minor_, internal_, build_;
  std::u16string allowDeleteBM_ = u"True";
  uint32_t codeFlashSize_ = 0, nandFlashSize_ = 0, programRamSize_ = 0, hddSize_ = 0,
           sdCardSize_ = 0, cfCardSize_ = 0;
  std::u16string powerStatus_;
  std::vector<std::unique_ptr<CUnitApplication>> applications_;
  std::vector<std::unique_ptr<CUnitMapData>> maps_;

 private:
  bool AddEntry(int32_t kind, XmlAttributes* attributes);

  std::vector<std::u16string> stack_;
  int32_t state_ = 0;
};

// Element ids of the document and of its entries (0: not modelled).
int32_t UnitElementId(const char16_t* name);
int32_t ApplicationElementId(const char16_t* name);
int32_t MapDataElementId(const char16_t* name);

// Version texts from a program file's version resource (FileDescription,
// FileVersion, PrivateBuild of the 0x0409/1200 table).
UnitVersionReader DeviceVersionReader();

// Today's figures of the device for the document: the card's and the
// memory division's sizes and the device root's volume as the disk.
UnitLiveFacts DeviceLiveFacts(const std::u16string& serial);
