// libFuzzer target: the PC's settings XML ("RlxSettings.xml") read from a
// folder under a device root of its own, for a model named in it and for
// the fall-back model.
#include <link/usbque.h>
#include <unistd.h>

#include <ce/files.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string(
      "<?xml version=\"1.0\"?>\n<devices><device><device-id><id model=\"1234\">DEV-1</id>"
      "<id model=\"0000\"/></device-id>"
      "<uppExtention ID=\"{12345678-1234-1234-1234-123456789ABC}\">"
      "<module path=\"ext\" name=\"upp.dll\"/></uppExtention></device></devices>\n"));
  seeds.add(
      std::string("<devices><device><device-id><id model='0000'>&amp;&#x41;&#65;</id>"
                  "</device-id><uppExtention ID='bad'/></device></devices>"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!trek_fuzz::WriteInput(trek_fuzz::DeviceRoot() + "/RlxSettings.xml", data, size)) return 0;
  for (const char16_t* model : {u"1234", u"0000"}) {
    ovnCRlxSettings settings;
    ovnCUsbQueProtocol::ReadSettings(settings, model, u"\\");
  }
  return 0;
}
