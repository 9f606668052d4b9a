// libFuzzer target: reads of every width and of texts over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "ovnserialstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ovnCSerialStream s(0);
  s.Attach(const_cast<uint8_t*>(data), static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size),
           0);
  while (!s.IsFailed()) {
    uint8_t b = 0;
    uint16_t w = 0;
    double d = 0;
    char* text = nullptr;
    s >> b >> w >> d;
    s.ReadString(text);
    delete[] text;
  }
  return 0;
}
