// camera-assets: makes the camera UI engine's packed data.
//   camera-assets texts NAME TEXT...        C++ source of one constant text
//                                           block (UTF-8 texts) on stdout
//   camera-assets font TTF PIXELS OUT [DEFAULT]
//                                           a font resource of codes 32-126
//                                           and the default character (hex)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "camassets/fontpack.h"
#include "camassets/lzwpack.h"
#include "ce/utf.h"

namespace {

int texts(int argc, char** argv) {
  std::vector<std::u16string> list;
  for (int i = 3; i < argc; ++i) list.push_back(ce::from_utf8(argv[i]));
  std::vector<uint16_t> offsets;
  auto block = camassets::PackConstTexts(list, &offsets);
  std::printf("// %s: made by camera-assets texts; offsets", argv[2]);
  for (uint16_t o : offsets) std::printf(" %u", unsigned(o));
  std::printf(".\nextern const uint8_t %s[%zu] = {", argv[2], block.size());
  for (size_t i = 0; i < block.size(); ++i)
    std::printf("%s0x%02X,", i % 12 == 0 ? "\n    " : " ", unsigned(block[i]));
  std::printf("\n};\n");
  return 0;
}

int font(int argc, char** argv) {
  camassets::FontSpec spec =
      camassets::AsciiFontSpec(argv[2], std::atoi(argv[3]),
                               argc > 5 ? char16_t(std::strtoul(argv[5], nullptr, 16)) : u'\x25A1');
  std::string error;
  auto blob = camassets::PackFont(spec, &error);
  if (blob.empty()) {
    std::cerr << "camera-assets: " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "texts" && argc >= 3) return texts(argc, argv);
  if (verb == "font" && argc >= 5) return font(argc, argv);
  std::cerr << "usage: camera-assets texts NAME TEXT... | font TTF PIXELS OUT [DEFAULT]\n";
  return 2;
}
