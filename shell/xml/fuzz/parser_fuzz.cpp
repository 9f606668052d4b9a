// libFuzzer target: bytes as a document file (any mark, any encoding its
// declaration names) through the shell's XML parser with a handler that
// reads every attribute; the same bytes as UTF-16 through the escaper,
// whose measured and written lengths must agree.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/xmlparser.h"
#include "trek_fuzz_seeds.h"

namespace {

struct Reader : XmlDefaultHandler {
  bool StartElement(const char16_t*, const char16_t*, const char16_t*,
                    XmlAttributes* attributes) override {
    if (!attributes) return true;
    for (uint32_t i = 0; i < attributes->GetCount(); ++i) {
      XmlRef<XmlAttribute> a;
      attributes->GetAt(i, a);
      (void)a->GetValue();
    }
    XmlNamespacePair pair;
    for (bool more = attributes->FirstNamespace(pair); more;
         more = attributes->NextNamespace(pair)) {
    }
    (void)attributes->BuildAttributeText();
    return true;
  }
  bool CDataChar(char16_t c) override { return c & 1; }
};

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(
      std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- factory -->\r\n"
                  "<Settings xmlns:p=\"urn:p\" p:a=\"1\" b='&amp;&#x41;&#065;'>\r\n"
                  "\t<Language>1</Language><Mute/><Data><![CDATA[x<y]]></Data><?pi x?>\r\n"
                  "</Settings>\r\n"));
  seeds.add(std::string("\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0", 16));
  seeds.add(std::string("<?xml encoding='windows-1252'?><a>\xE9</a>"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  FILE* f = size ? ::fmemopen(copy.data(), size, "rb") : std::tmpfile();
  if (!f) return 0;
  CXmlFileStream stream;
  if (!stream.Attach(f, static_cast<uint32_t>(size), u"r")) return 0;
  Reader reader;
  XmlParser parser;
  parser.SetContentHandler(&reader);
  parser.Parse(&stream);
  stream.Close();

  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(
        data[2 * i] | (data[2 * i + 1] << 8));  // byteorder-ok: raw units for the escaper
  const int32_t n = XmlEscape(wide.data(), static_cast<int32_t>(wide.size()), nullptr, 0, 1);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (XmlEscape(wide.data(), static_cast<int32_t>(wide.size()), out.data(), n, 1) != n)
    std::abort();
  return 0;
}
