#include "shell/appxml.h"

#include <ce/utf.h>

#include <cstdio>
#include <cstring>

#include "shell/unitinfo.h"
#include "shell/xmlparser.h"
#include "widedecimal.h"

namespace {

// Reader states of the unit description.
enum UnitState : int32_t {
  kOther = 0,
  kRoot,
  kApplication,
  kFileName,
  kPath,
  kBitmap,
  kDescription,
  kDependency,
  kDependencyApplication,
  kMode,
  kParameter,
  kStartup,
  kStartupMode,
  kInstance,
  kResource,
  kGps,
};

bool Is(const char16_t* name, const char16_t* want) {
  return name && std::char_traits<char16_t>::compare(
                     name, want, std::char_traits<char16_t>::length(want) + 1) == 0;
}

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

bool FindXmlAttribute(XmlAttributes* attributes, const char16_t* name, std::u16string& value) {
  if (!attributes) return false;
  for (uint32_t i = 0; i < attributes->GetCount(); ++i) {
    XmlRef<XmlAttribute> a;
    if (!attributes->GetAt(i, a)) break;
    const char16_t* local = a->GetLocalName() ? a->GetLocalName() : a->GetQName();
    if (Is(local, name)) {
      value = a->GetValue() ? a->GetValue() : u"";
      return true;
    }
  }
  return false;
}

bool ReadShellDocument(const std::u16string& path, XmlContentHandler& reader) {
  CXmlFileStream stream;
  if (!stream.Open(path.c_str(), u"r")) return false;
  XmlParser parser;
  parser.SetContentHandler(&reader);
  return parser.Parse(&stream);
}

bool CShellDocumentReader::Characters(const char16_t* text) {
  text_ = text ? text : u"";
  return true;
}
bool CShellDocumentReader::CharactersString(std::u16string text) {
  text_ = std::move(text);
  return true;
}
bool CShellDocumentReader::CharactersInt(int32_t value) {
  char b[16];
  std::snprintf(b, sizeof b, "%i", value);
  text_ = Ascii(b);
  return true;
}
bool CShellDocumentReader::CharactersUnsigned(uint32_t value) {
  return CharactersInt(static_cast<int32_t>(value));
}
bool CShellDocumentReader::CharactersReal(double value) {
  char b[64];
  std::snprintf(b, sizeof b, "%.8f", value);
  text_ = Ascii(b);
  return true;
}
bool CShellDocumentReader::CharactersNarrow(const char* text) {
  text_ = text ? Ascii(text) : u"";
  return true;
}

bool CUnitXmlHandler::StartElement(const char16_t*, const char16_t* name, const char16_t*,
                                   XmlAttributes* attributes) {
  if (stack_.empty()) {
    if (!Is(name, u"TolvanexGPS")) return false;
    stack_.push_back(kRoot);
    return true;
  }
  int32_t next = kOther;
  std::u16string value;
  switch (stack_.back()) {
    case kRoot:
      next = kRoot;
      if (Is(name, u"Application")) {
        next = kApplication;
        current_ = std::make_unique<ApplicationRecord>();
        if (FindXmlAttribute(attributes, u"ID", value) && !value.empty())
          current_->id = WideDecimal(value);
      }
      break;
    case kApplication: {
      static const struct {
        const char16_t* name;
        int32_t state;
      } children[] = {{u"Dependency", kDependency},
                      {u"Mode", kMode},
                      {u"Startup", kStartup},
                      {u"Instance", kInstance},
                      {u"Resource", kResource},
                      {u"FileName", kFileName},
                      {u"Path", kPath},
                      {u"Bitmap", kBitmap},
                      {u"Description", kDescription}};
      for (const auto& c : children)
        if (Is(name, c.name)) next = c.state;
      if (next == kMode && current_) {
        ApplicationMode mode;
        FindXmlAttribute(attributes, u"Name", mode.name);
        current_->modes.push_back(std::move(mode));
      }
      break;
    }
    case kDependency:
      if (Is(name, u"Application")) next = kDependencyApplication;
      break;
    case kMode:
      if (Is(name, u"Parameter")) {
        next = kParameter;
        if (current_ && !current_->modes.empty()) {
          ApplicationMode::Parameter p;
          FindXmlAttribute(attributes, u"Name", p.name);
          FindXmlAttribute(attributes, u"Value", p.value);
          auto& list = current_->modes.back().parameters;
          auto end = list.before_begin();
          for (auto it = list.begin(); it != list.end(); ++it) end = it;
          list.insert_after(end, std::move(p));
        }
      }
      break;
    case kStartup:
      if (Is(name, u"Mode")) next = kStartupMode;
      break;
    case kResource:
      if (Is(name, u"GPS")) next = kGps;
      break;
    default: break;
  }
  stack_.push_back(next);
  return true;
}

bool CUnitXmlHandler::EndElement(const char16_t*, const char16_t* name, const char16_t*) {
  if (stack_.empty()) return true;
  const int32_t state = stack_.back();
  ApplicationRecord* d = current_.get();
  switch (state) {
    case kRoot:
      if (!unit_) break;
      if (Is(name, u"ModelName")) unit_->SetModelName(text_);
      if (Is(name, u"ModelNumber")) unit_->SetModelNumber(text_);
      if (Is(name, u"ID")) unit_->SetUnitId(text_);
      if (Is(name, u"USVersion")) unit_->SetUsVersion(text_);
      break;
    case kApplication:
      if (current_) manager_.AddRecord(std::move(current_));
      break;
    case kFileName:
      if (d) d->fileName = text_;
      break;
    case kPath:
      if (d) d->path = text_;
      break;
    case kBitmap:
      if (d) d->bitmap = text_;
      break;
    case kDescription:
      if (d) d->description = text_;
      break;
    case kDependencyApplication:
      if (d) d->dependencies.push_back(WideDecimal(text_));
      break;
    case kStartup:
      if (d) d->startupMode = text_;
      break;
    case kInstance:
      if (d) d->instances = static_cast<int32_t>(WideDecimal(text_));
      break;
    case kGps:
      if (d) d->gpsResource = static_cast<int32_t>(WideDecimal(text_));
      break;
    default: break;
  }
  stack_.pop_back();
  return true;
}

bool CStartupXmlHandler::StartElement(const char16_t*, const char16_t* name, const char16_t*,
                                      XmlAttributes* attributes) {
  if (stack_.empty()) {
    if (!Is(name, u"Shell")) return false;
    stack_.push_back(1);
    return true;
  }
  if (stack_.back() != 1 || !Is(name, u"Application")) {
    stack_.push_back(0);
    return true;
  }
  stack_.push_back(2);
  std::u16string id, parameters;
  FindXmlAttribute(attributes, u"ID", id);
  const uint32_t appId = WideDecimal(id);
  if (appId == 0) return true;
  if (FindXmlAttribute(attributes, u"Parameters", parameters)) {
    if (ApplicationRecord* d = manager_.FindById(appId)) d->parameters = parameters;
  }
  if (start_) start_(appId);
  return true;
}

bool CStartupXmlHandler::EndElement(const char16_t*, const char16_t*, const char16_t*) {
  if (!stack_.empty()) stack_.pop_back();
  return true;
}
