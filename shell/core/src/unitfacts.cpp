// Serial check digit and the map description reader.
#include "shell/unitfacts.h"

#include <ce/codepage.h>

#include <strings.h>

#include <vector>

#include "shell/maparchive.h"

int32_t SerialCheckDigit(const char16_t* digits, char16_t& out) {
  if (!digits || std::char_traits<char16_t>::length(digits) < 12) return 0;
  int32_t sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits[i] - 48) * (i % 2 ? 3 : 1);
  // A weighted sum below zero (characters below '0') still gives a digit.
  const int32_t r = ((sum % 10) + 10) % 10;
  out = static_cast<char16_t>(r ? 58 - r : u'0');
  return 1;
}

std::u16string UnitSerialNumber(const std::u16string& serial) {
  std::u16string s = serial.substr(0, 31);
  char16_t check = 0;
  if (SerialCheckDigit(s.c_str(), check)) {
    s.resize(13);
    s[12] = check;
  }
  return s;
}

namespace {

std::u16string Widen(const std::string& s) { return ce::from_ansi(s.c_str()); }

bool ReadDescription(const std::string& path, bool nativeOrder, std::string& text) {
  auto archive = MapImageArchive::Open(path, nativeOrder);
  if (!archive->IsValid()) return false;
  auto entry = archive->OpenEntry(kMapDescriptionEntry);
  if (!entry || entry->Size() > kMaxMapDescription) return false;
  text.assign(entry->Size(), '\0');
  const uint32_t n = entry->Read(text.data(), entry->Size());
  text.resize(n);
  return true;
}

}  // namespace

int32_t ReadMapDescription(const std::u16string& path, UnitMapDescription& fields) {
  std::string narrow = ce::to_ansi(path.c_str());
  if (narrow.size() > 259) narrow.resize(259);
  std::string text;
  if (!ReadDescription(narrow, true, text) && !ReadDescription(narrow, false, text)) return 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    const std::string line =
        text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.empty()) continue;
    const size_t keyEnd = line.find_first_of(" =");
    const std::string key = line.substr(0, keyEnd);
    std::string value;
    if (keyEnd != std::string::npos) {
      const size_t start = line.find_first_not_of(" =", keyEnd);
      if (start != std::string::npos)
        value = line.substr(start, line.find_first_of(" =", start) - start);
    }
    std::u16string* target = nullptr;
    if (::strcasecmp(key.c_str(), "VERSION") == 0) target = &fields.version;
    if (::strcasecmp(key.c_str(), "VENDOR_ID") == 0) target = &fields.vendor;
    if (::strcasecmp(key.c_str(), "REGION_ID") == 0) target = &fields.region;
    if (::strcasecmp(key.c_str(), "BUILD") == 0) target = &fields.build;
    if (target) *target = Widen(value);
  }
  return 1;
}
