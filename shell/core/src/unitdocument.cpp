// Reading and writing "Unit.xml".
#include "shell/unitdocument.h"

#include <ce/debug.h>
#include <ce/utf.h>

#include <string_view>

#include "shell/unitfacts.h"
#include "widedecimal.h"

namespace {

// An "Application" or "Data" element without an "ID": its content is
// skipped up to its end tag.
constexpr int32_t kSkipping = -1;

int32_t Lookup(const char16_t* name, std::initializer_list<std::u16string_view> names) {
  if (!name) return 0;
  int32_t id = 1;
  for (const auto& n : names) {
    if (n == name) return id;
    ++id;
  }
  return 0;
}

std::u16string Number(uint32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// One element holding only text, through the call the document names.
bool TextElement(XmlContentHandler& w, const char16_t* name, const std::u16string& text) {
  return w.StartElement(nullptr, name, nullptr, nullptr) && w.CharactersString(text) &&
         w.EndElement(nullptr, name, nullptr);
}
bool CharsElement(XmlContentHandler& w, const char16_t* name, const std::u16string& text) {
  return w.StartElement(nullptr, name, nullptr, nullptr) && w.Characters(text.c_str()) &&
         w.EndElement(nullptr, name, nullptr);
}
bool NumberElement(XmlContentHandler& w, const char16_t* name, uint32_t value) {
  return w.StartElement(nullptr, name, nullptr, nullptr) && w.CharactersUnsigned(value) &&
         w.EndElement(nullptr, name, nullptr);
}
bool Start(XmlContentHandler& w, const char16_t* name) {
  return w.StartElement(nullptr, name, nullptr, nullptr);
}
bool End(XmlContentHandler& w, const char16_t* name) {
  return w.EndElement(nullptr, name, nullptr);
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& file, bool always) {
  if (!always && !folder.empty() && folder.back() == u'\\') return folder + file;
  return folder + u"\\" + file;
}

}  // namespace

int32_t UnitElementId(const char16_t* name) {
  return Lookup(name, {u"ModelName",       u"ModelNumber",    u"ID",
                       u"SerialNumber",    u"USVersion",      u"CodeFlashSize",
                       u"NandFlashSize",   u"ProgramRAMSize", u"HDDSize",
                       u"SDCardSize",      u"CFcardSize",     u"PowerStatus",
                       u"AllowDeleteBM",   u"Application",    u"Data",
                       u"FirmwarePackage", u"Version",        u"Major",
                       u"Minor",           u"Internal",       u"Build"});
}

int32_t ApplicationElementId(const char16_t* name) {
  return Lookup(name, {u"FileName", u"Description", u"Path", u"Bitmap", u"Version", u"Major",
                       u"Minor", u"Internal", u"Build"});
}

int32_t MapDataElementId(const char16_t* name) {
  return Lookup(name, {u"FileName", u"Path", u"Region", u"Vendor", u"MapVersion", u"Build"});
}

// ---- application entries ------------------------------------------------------

bool CUnitApplication::StartElement(const char16_t*, const char16_t* localName, const char16_t*,
                                    XmlAttributes*) {
  child_ = ApplicationElementId(localName);
  return true;
}

bool CUnitApplication::EndElement(const char16_t*, const char16_t*, const char16_t*) {
  child_ = 0;
  return true;
}

bool CUnitApplication::CharactersString(std::u16string text) {
  if (text.empty()) return true;
  switch (child_) {
    case 1: fileName_ = text; break;
    case 2: description_ = text; break;
    case 3: path_ = text; break;
    case 4: bitmap_ = text; break;
    case 6: major_ = WideDecimal(text); break;
    case 7: minor_ = WideDecimal(text); break;
    case 8: internal_ = WideDecimal(text); break;
    case 9: build_ = WideDecimal(text); break;
    default: break;
  }
  return true;
}

void CUnitApplication::ReadVersionInfo(const UnitVersionReader& reader) {
  UnitVersionInfo info;
  if (!reader || !reader(JoinPath(path_, fileName_, false), info)) return;
  if (!info.description.empty()) description_ = info.description;
  if (!info.fileVersion.empty()) {
    NKDbgPrintfW(u"FileVersion: %ls\n", info.fileVersion.c_str());
    const size_t comma = info.fileVersion.find(u',');
    major_ = WideDecimal(info.fileVersion.substr(0, comma));
    // Fewer numbers than two: the minor starts at 0.
    minor_ = comma == std::u16string::npos ? 0 : WideDecimal(info.fileVersion.substr(comma + 1));
  }
  if (!info.privateBuild.empty()) build_ = WideDecimal(info.privateBuild);
}

bool CUnitApplication::Write(XmlContentHandler& w) const {
  XmlAttributes attributes;
  attributes.AddAttribute(nullptr, u"ID", nullptr, id_.c_str());
  return w.StartElement(nullptr, u"Application", nullptr, &attributes) &&
         TextElement(w, u"FileName", fileName_) && TextElement(w, u"Path", path_) &&
         TextElement(w, u"Bitmap", bitmap_) && Start(w, u"Version") &&
         NumberElement(w, u"Major", major_) && NumberElement(w, u"Minor", minor_) &&
         NumberElement(w, u"Internal", internal_) && NumberElement(w, u"Build", build_) &&
         End(w, u"Version") && End(w, u"Application");
}

// ---- map entries -------------------------------------------------------------------

bool CUnitMapData::StartElement(const char16_t*, const char16_t* localName, const char16_t*,
                                XmlAttributes*) {
  child_ = MapDataElementId(localName);
  return true;
}

bool CUnitMapData::CharactersString(std::u16string text) {
  switch (child_) {
    case 1: fileName_ = text; break;
    case 2: path_ = text; break;
    case 3: region_ = text; break;
    case 4: vendor_ = text; break;
    case 5: mapVersion_ = text; break;
    case 6: build_ = text; break;
    default: break;
  }
  return true;
}

bool CUnitMapData::Write(XmlContentHandler& w) {
  UnitMapDescription d{build_, mapVersion_, region_, vendor_};
  if (ReadMapDescription(JoinPath(path_, fileName_, true), d)) {
    build_ = d.build;
    mapVersion_ = d.version;
    region_ = d.region;
    vendor_ = d.vendor;
  }
  XmlAttributes attributes;
  attributes.AddAttribute(nullptr, u"ID", nullptr, id_.c_str());
  return w.StartElement(nullptr, u"Data", nullptr, &attributes) &&
         TextElement(w, u"FileName", fileName_) && TextElement(w, u"Path", path_) &&
         TextElement(w, u"Region", region_) && TextElement(w, u"Vendor", vendor_) &&
         TextElement(w, u"MapVersion", mapVersion_) && TextElement(w, u"Build", build_) &&
         End(w, u"Data");
}

// ---- the document ----------------------------------------------------------------------

bool CUnitDescription::AddEntry(int32_t kind, XmlAttributes* attributes) {
  if (attributes) {
    for (uint32_t i = 0; i < attributes->GetCount(); ++i) {
      XmlRef<XmlAttribute> a;
      attributes->GetAt(i, a);
      if (!a->GetLocalName() || std::u16string_view(a->GetLocalName()) != u"ID") continue;
      if (!a->GetValue()) break;
      if (kind == 14)
        applications_.push_back(std::make_unique<CUnitApplication>(a->GetValue()));
      else
        maps_.push_back(std::make_unique<CUnitMapData>(a->GetValue()));
      return true;
    }
  }
  // No ID: the element and its content are left out.
  state_ = kSkipping;
  return true;
}

bool CUnitDescription::StartElement(const char16_t* uri, const char16_t* localName,
                                    const char16_t* qName, XmlAttributes* attributes) {
  stack_.push_back(localName ? localName : u"");
  const int32_t id = UnitElementId(localName);
  if (id == 14 || id == 15) state_ = 0;
  switch (state_) {
    case 0:
      state_ = id;
      if (id == 14 || id == 15) return AddEntry(id, attributes);
      return true;
    case 14:
      return applications_.empty()
                 ? false
                 : applications_.back()->StartElement(uri, localName, qName, attributes);
    case 15:
      return maps_.empty() ? false : maps_.back()->StartElement(uri, localName, qName, attributes);
    case 16:
      if (localName && std::u16string_view(localName) == u"Version") state_ = 17;
      return true;
    case 17:
    case kSkipping: return true;
    default: state_ = id; return true;
  }
}

bool CUnitDescription::EndElement(const char16_t*, const char16_t* localName, const char16_t*) {
  const int32_t id = UnitElementId(localName);
  if (id == 14 || id == 15 || id == 16) state_ = 0;
  if (id == 17 && state_ != kSkipping) state_ = 16;
  if (!stack_.empty()) stack_.pop_back();
  return true;
}

bool CUnitDescription::CharactersString(std::u16string text) {
  if (stack_.empty()) return false;
  if (state_ == kSkipping) return true;
  const int32_t selector =
      (state_ == 14 || state_ == 15) ? state_ : UnitElementId(stack_.back().c_str());
  switch (selector) {
    case 1: modelName_ = text; break;
    case 2: modelNumber_ = text; break;
    case 3: id_ = static_cast<int32_t>(WideDecimal(text)); break;
    case 4: serialNumber_ = text; break;
    case 5: usVersion_ = text; break;
    case 6: codeFlashSize_ = WideDecimal(text); break;
    case 7: nandFlashSize_ = WideDecimal(text); break;
    case 8: programRamSize_ = WideDecimal(text); break;
    case 9: hddSize_ = WideDecimal(text); break;
    case 10: sdCardSize_ = WideDecimal(text); break;
    case 11: cfCardSize_ = WideDecimal(text); break;
    case 12: powerStatus_ = text; break;
    case 13: allowDeleteBM_ = (text == u"True" || text == u"true") ? text : u"False"; break;
    case 14: return applications_.empty() ? false : applications_.back()->CharactersString(text);
    case 15: return maps_.empty() ? false : maps_.back()->CharactersString(text);
    case 18:
      if (state_ == 17) major_ = text;
      break;
    case 19:
      if (state_ == 17) minor_ = text;
      break;
    case 20:
      if (state_ == 17) internal_ = text;
      break;
    case 21:
      if (state_ == 17) build_ = text;
      break;
    default: break;
  }
  return true;
}

bool CUnitDescription::RefreshVersions(const UnitVersionReader& reader) {
  for (auto& a : applications_) a->ReadVersionInfo(reader);
  return true;
}

bool CUnitDescription::Write(XmlContentHandler* writer, const UnitLiveFacts& facts) {
  if (!writer) return false;
  XmlContentHandler& w = *writer;
  const std::u16string serial = UnitSerialNumber(facts.serial);
  bool ok = w.StartDocument() && Start(w, u"TolvanexGPS") &&
            CharsElement(w, u"ModelName", modelName_) &&
            CharsElement(w, u"ModelNumber", serial.substr(0, 4)) &&
            NumberElement(w, u"ID", static_cast<uint32_t>(id_)) &&
            CharsElement(w, u"SerialNumber", serial) && TextElement(w, u"USVersion", usVersion_) &&
            Start(w, u"Hardware") && NumberElement(w, u"CodeFlashSize", codeFlashSize_) &&
            CharsElement(w, u"NandFlashSize", Number(facts.cardSizeMB)) &&
            CharsElement(w, u"ProgramRAMSize", Number(facts.programRamMB)) &&
            CharsElement(w, u"HDDSize", Number(facts.diskSizeMB)) &&
            NumberElement(w, u"SDCardSize", sdCardSize_) &&
            NumberElement(w, u"CFcardSize", cfCardSize_) &&
            TextElement(w, u"PowerStatus", powerStatus_) && End(w, u"Hardware") &&
            Start(w, u"Capabilities") && TextElement(w, u"AllowDeleteBM", allowDeleteBM_) &&
            End(w, u"Capabilities") && Start(w, u"FirmwarePackage") && Start(w, u"Version") &&
            TextElement(w, u"Major", major_) && TextElement(w, u"Minor", minor_) &&
            TextElement(w, u"Internal", internal_) && TextElement(w, u"Build", build_) &&
            End(w, u"Version") && End(w, u"FirmwarePackage");
  for (const auto& a : applications_) ok = ok && a->Write(w);
  for (const auto& m : maps_) ok = ok && m->Write(w);
  return ok && End(w, u"TolvanexGPS") && w.EndDocument();
}
