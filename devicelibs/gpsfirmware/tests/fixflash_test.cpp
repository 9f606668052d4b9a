// Fixflash's four exports called as the link server calls them: loaded by
// name, over the "Gps.dll" and "Satmgr.dll" stand-ins and a stand-in COM1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/serial.h"
#include "fixflash.h"
#include "gpsfw_standin.h"

namespace fs = std::filesystem;

namespace {

struct Output {
  uint32_t size = 0xDEAD;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(uintptr_t{0x1});
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> v;
    if (bytes && bytes != reinterpret_cast<uint8_t*>(uintptr_t{0x1})) {
      v.assign(bytes, bytes + size);
      LocalFree(bytes);
      bytes = nullptr;
    }
    return v;
  }
};

uint32_t Le32(const std::vector<uint8_t>& v) {
  return v.size() < 4 ? 0xFFFFFFFF : ce::get_le32(v.data());
}

struct FixflashFixture : ::testing::Test {
  HMODULE fixflash = nullptr, gps = nullptr, satmgr = nullptr;
  FixflashRemoteFn versionWbq = nullptr, updateWbq = nullptr, versionBrl = nullptr,
                   updateBrl = nullptr;
  GpsStandInState* wbq = nullptr;
  GpsStandInState* brl = nullptr;

  void SetUp() override {
    fixflash = LoadLibraryW(u"Fixflash.dll");
    ASSERT_NE(fixflash, nullptr);
    versionWbq =
        reinterpret_cast<FixflashRemoteFn>(GetProcAddress(fixflash, "GetGpsFirmwareVersion_WBQ"));
    updateWbq =
        reinterpret_cast<FixflashRemoteFn>(GetProcAddress(fixflash, "UpdateGpsFirmware_WBQ"));
    versionBrl =
        reinterpret_cast<FixflashRemoteFn>(GetProcAddress(fixflash, "GetGpsFirmwareVersion_BRL"));
    updateBrl =
        reinterpret_cast<FixflashRemoteFn>(GetProcAddress(fixflash, "UpdateGpsFirmware_BRL"));
    ASSERT_TRUE(versionWbq && updateWbq && versionBrl && updateBrl);
    // Our own references keep the stand-ins' state across Fixflash's loads.
    gps = LoadLibraryW(u"Gps.dll");
    satmgr = LoadLibraryW(u"Satmgr.dll");
    ASSERT_TRUE(gps && satmgr);
    wbq = reinterpret_cast<GpsStandInControlFn>(GetProcAddress(gps, "GpsStandInControl"))();
    brl = reinterpret_cast<GpsStandInControlFn>(GetProcAddress(satmgr, "GpsStandInControl"))();
    ce::serial_standin_remove_all();
    ce::serial_standin_add_port(u"COM1:");
  }
  void TearDown() override {
    if (gps) FreeLibrary(gps);
    if (satmgr) FreeLibrary(satmgr);
    if (fixflash) FreeLibrary(fixflash);
    ce::serial_standin_remove_all();
    ce::set_system_dir("");
  }
  ce::SerialStandInPort Com1() {
    ce::SerialStandInPort p{};
    EXPECT_TRUE(ce::serial_standin_get(u"COM1:", p));
    return p;
  }
};

}  // namespace

TEST_F(FixflashFixture, BadArgumentsAreRefusedBeforeTheDriverIsCalled) {
  struct Case {
    const char* legend;
    int fn;  // 0 WBQ version, 1 WBQ update, 2 BRL version, 3 BRL update
    bool nullSize, nullOutput, nullInput;
    uint32_t inputSize;
    uint32_t expected;
  };
  const Case cases[] = {
      {"WBQ version, null size", 0, true, false, false, 4, FIXFLASH_E_POINTER},
      {"WBQ version, null output", 0, false, true, false, 4, FIXFLASH_E_POINTER},
      {"WBQ update, null size", 1, true, false, false, 4, FIXFLASH_E_POINTER},
      {"WBQ update, null output", 1, false, true, false, 4, FIXFLASH_E_POINTER},
      {"WBQ update, null input", 1, false, false, true, 4, FIXFLASH_E_POINTER},
      {"WBQ update, size 0", 1, false, false, false, 0, FIXFLASH_E_INVALIDARG},
      {"WBQ update, size 520", 1, false, false, false, 520, FIXFLASH_E_INVALIDARG},
      {"WBQ update, size 4000", 1, false, false, false, 4000, FIXFLASH_E_INVALIDARG},
      {"BRL version, null size", 2, true, false, false, 4, FIXFLASH_E_POINTER},
      {"BRL version, null output", 2, false, true, false, 4, FIXFLASH_E_POINTER},
      {"BRL update, null size", 3, true, false, false, 4, FIXFLASH_E_POINTER},
      {"BRL update, null output", 3, false, true, false, 4, FIXFLASH_E_POINTER},
      {"BRL update, null input", 3, false, false, true, 4, FIXFLASH_E_POINTER},
      {"BRL update, size 0", 3, false, false, false, 0, FIXFLASH_E_INVALIDARG},
      {"BRL update, size 520", 3, false, false, false, 520, FIXFLASH_E_INVALIDARG},
  };
  FixflashRemoteFn fns[] = {versionWbq, updateWbq, versionBrl, updateBrl};
  std::vector<uint8_t> input(4000, 0x41);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Output out;
    const uint32_t result =
        fns[c.fn](c.inputSize, c.nullInput ? nullptr : input.data(),
                  c.nullSize ? nullptr : &out.size, c.nullOutput ? nullptr : &out.bytes, nullptr);
    EXPECT_EQ(result, c.expected);
    if (c.expected == FIXFLASH_E_POINTER) {
      // Nothing is written when a pointer check fails.
      if (!c.nullSize) {
        EXPECT_EQ(out.size, 0xDEADu);
      }
    } else {
      EXPECT_EQ(out.size, 0u);
      EXPECT_EQ(out.bytes, nullptr);
    }
  }
  EXPECT_EQ(wbq->versionCalls + wbq->updateCalls + brl->versionCalls + brl->updateCalls, 0u);
  EXPECT_EQ(Com1().opens, 0u);
}

TEST_F(FixflashFixture, WbqVersionReturnsTheDriversBytesAndResetsThePort) {
  Output out;
  ASSERT_EQ(versionWbq(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_S_OK);
  const std::vector<uint8_t> bytes = out.Take();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), GPS_STANDIN_VERSION);
  EXPECT_EQ(wbq->sizeOnEntry, 128u);
  const ce::SerialStandInPort port = Com1();
  EXPECT_EQ(port.opens, 1u);
  EXPECT_EQ(port.dcb.BaudRate, 9600u);
  EXPECT_EQ(port.purges, 1u);
  EXPECT_EQ(port.lastPurge, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

TEST_F(FixflashFixture, WbqFailuresCarryTheLastErrorAsAFourByteReason) {
  struct Case {
    const char* legend;
    uint32_t failVersion, versionSize, errorCode, errorBefore;
    uint32_t reason;
  };
  const Case cases[] = {
      {"driver reports failure", 1, 20, 0x1234, 0, 0x1234},
      {"success with size 0 counts as failure", 0, 0, 0, 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    wbq->failVersion = c.failVersion;
    wbq->versionSize = c.versionSize;
    wbq->errorCode = c.errorCode;
    SetLastError(c.errorBefore);
    Output out;
    EXPECT_EQ(versionWbq(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_E_FAIL);
    EXPECT_EQ(out.size, 4u);
    EXPECT_EQ(Le32(out.Take()), c.reason);
    // The link hands the PC the thread's last error as the device error.
    EXPECT_EQ(GetLastError(), c.reason);
  }
  EXPECT_EQ(Com1().opens, 2u);  // the port is reset after failures too

  wbq->failVersion = 0;
  wbq->failUpdate = 1;
  wbq->errorCode = 0x80001;
  std::u16string source = u"\\SDMMC\\gps.bin";
  Output out;
  EXPECT_EQ(updateWbq(static_cast<uint32_t>(source.size() * 2),
                      reinterpret_cast<uint8_t*>(source.data()), &out.size, &out.bytes, nullptr),
            FIXFLASH_E_FAIL);
  EXPECT_EQ(Le32(out.Take()), 0x80001u);
  EXPECT_EQ(GetLastError(), 0x80001u);
}

TEST_F(FixflashFixture, WbqVersionOverstatedByTheDriverIsCutToItsBuffer) {
  // Found while building: a size beyond 128 would have read past the buffer.
  wbq->versionSize = 300;
  Output out;
  ASSERT_EQ(versionWbq(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_S_OK);
  EXPECT_EQ(out.Take().size(), 128u);
}

TEST_F(FixflashFixture, UpdatesPassTheInputInAZeroFilled520ByteBuffer) {
  struct Case {
    const char* legend;
    int variant;  // 0 WBQ, 1 BRL
    uint32_t size;
  };
  const Case cases[] = {{"WBQ one byte", 0, 1},
                        {"WBQ 519 bytes", 0, 519},
                        {"BRL 519 bytes", 1, 519},
                        {"BRL text", 1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    GpsStandInState* s = c.variant == 0 ? wbq : brl;
    std::memset(s->lastUpdate, 0xEE, sizeof(s->lastUpdate));
    std::vector<uint8_t> input(c.size);
    for (uint32_t i = 0; i < c.size; ++i) input[i] = static_cast<uint8_t>(i % 200 + 1);
    Output out;
    const uint32_t result = (c.variant == 0 ? updateWbq : updateBrl)(
        c.size, input.data(), &out.size, &out.bytes, nullptr);
    EXPECT_EQ(result, FIXFLASH_S_OK);
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(out.bytes, nullptr);
    EXPECT_EQ(std::memcmp(s->lastUpdate, input.data(), c.size), 0);
    for (uint32_t i = c.size; i < 520; ++i) ASSERT_EQ(s->lastUpdate[i], 0) << i;
  }
  EXPECT_EQ(std::u16string(brl->port), u"com1:");
  EXPECT_EQ(brl->baud, 4800u);
  EXPECT_EQ(Com1().opens, 2u);  // WBQ calls only
}

TEST_F(FixflashFixture, BrlVersionReturnsTheWhole128ByteBufferOrTheDriversCode) {
  Output out;
  ASSERT_EQ(versionBrl(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_S_OK);
  std::vector<uint8_t> bytes = out.Take();
  ASSERT_EQ(bytes.size(), 128u);
  const std::string text = GPS_STANDIN_VERSION;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size())),
            text);
  for (size_t i = text.size(); i < 128; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(brl->sizeOnEntry, 128u);
  EXPECT_EQ(std::u16string(brl->port), u"com1:");
  EXPECT_EQ(brl->baud, 4800u);

  brl->failVersion = 1;
  brl->errorCode = 0x55AA;
  ASSERT_EQ(versionBrl(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_E_FAIL);
  EXPECT_EQ(out.size, 4u);
  EXPECT_EQ(Le32(out.Take()), 0x55AAu);

  brl->failUpdate = 1;
  brl->errorCode = 9;
  uint8_t input[2] = {'a', 0};
  ASSERT_EQ(updateBrl(2, input, &out.size, &out.bytes, nullptr), FIXFLASH_E_FAIL);
  EXPECT_EQ(Le32(out.Take()), 9u);
  EXPECT_EQ(Com1().opens, 0u);  // BRL calls leave the port alone
}

TEST_F(FixflashFixture, PortResetFailuresAreSilent) {
  ce::SerialStandInPort port = Com1();
  port.failGetState = true;
  ce::serial_standin_set(u"COM1:", port);
  Output out;
  EXPECT_EQ(versionWbq(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_S_OK);
  out.Take();
  EXPECT_EQ(Com1().dcb.BaudRate, 4800u);
  EXPECT_EQ(Com1().purges, 0u);

  ce::serial_standin_remove_all();  // no port at all
  EXPECT_EQ(versionWbq(0, nullptr, &out.size, &out.bytes, nullptr), FIXFLASH_S_OK);
  out.Take();
}

TEST_F(FixflashFixture, MissingDriverLibraryOrExportFailsWithoutOutput) {
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(system, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("fixflash_missing_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // "Gps.dll" here is a library without the WBQ exports; "Satmgr.dll" is absent.
  fs::copy_file(fs::path(system) / "Satmgr.so", dir / "Gps.so");
  FreeLibrary(gps);
  FreeLibrary(satmgr);
  gps = satmgr = nullptr;
  ce::set_system_dir(dir.string());

  FixflashRemoteFn fns[] = {versionWbq, updateWbq, versionBrl, updateBrl};
  uint8_t input[4] = {'x', 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Output out;
    EXPECT_EQ(fns[i](4, input, &out.size, &out.bytes, nullptr), FIXFLASH_E_FAIL);
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(out.bytes, nullptr);
  }
  EXPECT_EQ(Com1().opens, 0u);  // the driver was never reached
  ce::set_system_dir("");
  fs::remove_all(dir);
}
