// libFuzzer target: a catalogue file read from an arbitrary byte buffer,
// then written back in memory form. Built with clang on request, not by the
// tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Istorage/stowvol/src \
//     -Iplatform/cedb/include -Iplatform/core/include \
//     storage/stowvol/fuzz/catalogue_fuzz.cpp storage/stowvol/src/stow_volume.cpp \
//     storage/stowvol/src/stow_common.cpp build/test/bin/libplatform_core.so
#include <cstddef>
#include <cstdint>

#include "stow_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stowvol::ovnCVolume volume(1, CEGUID{1, 2, 3, 4}, u"\\", u"fuzz", 4);
  if (volume.ParseCatalogue(data, size) == stowvol::kOk)
    for (DWORD id : volume.Ids()) (void)volume.Find(id)->Name();
  return 0;
}
