// libFuzzer target: the emulation's ".meta" catalogue taken from the input
// beside a sound volume file (two databases, one with a sort order, a few
// records), then mounted, enumerated and read.
#include <unistd.h>

#include <ce/utf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lodeaccess/uda.h"
#include "trek_fuzz_seeds.h"

namespace {

// Builds one valid volume per process, then for each input replaces its ".meta" file and mounts,
// walks and unmounts the result. MakeVolume creates the volume through the same Uda calls and
// keeps the good catalogue bytes, which WriteSeeds offers whole and cut in half. The values read
// are discarded, since the target looks for crashes and not for right answers.
constexpr DWORD kOpenAlways = 4;
constexpr DWORD kOpenExisting = 3;

struct Volume {
  std::string host;
  std::u16string device;
  std::string goodMeta;
};

// Column number in the high word, type in the low: column 2 gives 0x00020000 | type. The cast
// comes first so that the shift is done in the width of CEPROPID.
CEPROPID Pid(WORD col, WORD type) { return static_cast<CEPROPID>(col) << 16 | type; }

// Creates "Places" (a text and a number, sorted by the number) and "Notes"
// (one number), each with three records.
bool Fill(CEGUID* g) {
  const char16_t* names[] = {u"Places", u"Notes"};
  for (int d = 0; d < 2; ++d) {
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME | (d == 0 ? CEDB_VALIDSORTSPEC : 0);
    // Copies the code units without a terminator (12 bytes for "Places"); the zeroed struct
    // supplies it.
    std::memcpy(info.szDbaseName, names[d], std::char_traits<char16_t>::length(names[d]) * 2);
    std::u16string text = u"Name", number = u"Height";
    CEPROPSPEC specs[2]{};
    specs[0].wVersion = specs[1].wVersion = CEPROPSPEC_VERSION;
    // The number comes first so that a count of 1 gives "Notes" the number alone from the same
    // array.
    specs[0].propid = Pid(1, CEVT_I4);
    specs[0].pwszPropName = number.data();
    specs[0].cchPropName = static_cast<DWORD>(number.size());
    specs[1].propid = Pid(2, CEVT_LPWSTR);
    specs[1].pwszPropName = text.data();
    specs[1].cchPropName = static_cast<DWORD>(text.size());
    if (d == 0) {
      info.wNumSortOrder = 1;
      info.rgSortSpecs[0].wVersion = SORTORDERSPECEX_VERSION;
      info.rgSortSpecs[0].wNumProps = 1;
      info.rgSortSpecs[0].rgPropID[0] = specs[0].propid;
    }
    CEOID oid = UdaCreateDatabase(g, &info, d == 0 ? 2 : 1, specs);
    if (!oid) return false;
    HANDLE s = UdaCreateSession(g);
    HANDLE h = UdaOpenDatabase(s, g, &oid, nullptr, nullptr, 0, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
      CEPROPVAL v[2]{};
      v[0].propid = specs[0].propid;
      // Values run 100, 99, 98, so ascending key order is the reverse of the order of insertion.
      v[0].val.lVal = 100 - i;
      v[1].propid = specs[1].propid;
      v[1].val.lpwstr = const_cast<LPWSTR>(u"Cairn");
      UdaWriteRecordProps(h, 0, d == 0 ? 2 : 1, v);
    }
    UdaCloseHandle(h);
    UdaCloseHandle(s);
  }
  return true;
}

const Volume* MakeVolume() {
  static Volume v;
  // The process id keeps fuzzer processes running side by side out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("emucat_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  v.host = (dir / "fuzz.vol").string();
  v.device = ce::from_utf8(v.host);
  CEGUID g{};
  if (!UdaMountEx(nullptr, &g, v.device.c_str(), nullptr, kOpenAlways)) return nullptr;
  const bool filled = Fill(&g);
  // The unmount stands first in the condition so that it runs even when filling failed, and the
  // catalogue is read only after it.
  if (!UdaUnmount(&g) || !filled) return nullptr;
  std::ifstream in(v.host + ".meta", std::ios::binary);
  v.goodMeta.assign(std::istreambuf_iterator<char>(in), {});
  return &v;
}

void Walk(CEGUID* g) {
  HANDLE find = UdaFindFirstDatabase(g, 0);
  if (find == INVALID_HANDLE_VALUE || !find) return;
  HANDLE s = UdaCreateSession(g);
  // The volume was made with two databases, but a mutated catalogue may list others, so the walk
  // is bounded.
  for (int n = 0; n < 8; ++n) {
    CEOID oid = UdaFindNextDatabase(find, nullptr);
    if (!oid) break;
    HANDLE h = UdaOpenDatabase(s, g, &oid, nullptr, nullptr, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !h) continue;
    if (UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr)) {
      // With the three original records the step after the third read fails and ends the loop; the
      // limit of 4 matters only for altered input.
      for (int r = 0; r < 4; ++r) {
        WORD count = 0;
        // A null buffer asks the provider for one of its own, which goes back right after the
        // read.
        LPBYTE buffer = nullptr;
        DWORD size = 0;
        if (!UdaReadRecord(h, 0, &count, nullptr, &buffer, &size, nullptr)) break;
        UdaFreeRecordMemory(g, 0, buffer);
        if (!UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) break;
      }
    }
    UdaCloseHandle(h);
  }
  UdaCloseHandle(s);
  UdaCloseHandle(find);
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  if (const Volume* v = MakeVolume()) {
    seeds.add(std::vector<uint8_t>(v->goodMeta.begin(), v->goodMeta.end()));
    seeds.add(v->goodMeta.substr(0, v->goodMeta.size() / 2));
  }
  seeds.add(std::vector<uint8_t>{1, 0, 0, 0});
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input only; if that fails, the null stays and every input returns at once.
  static const Volume* v = MakeVolume();
  if (!v || size > 65536) return 0;
  {
    // The inner block closes the file, so the bytes are written out before the mount reads them.
    std::ofstream meta(v->host + ".meta", std::ios::binary | std::ios::trunc);
    meta.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CEGUID g{};
  // A refused mount is an ordinary outcome for mutated input, and only a volume that mounted is
  // walked and unmounted.
  if (UdaMountEx(nullptr, &g, v->device.c_str(), nullptr, kOpenExisting)) {
    Walk(&g);
    UdaUnmount(&g);
  }
  return 0;
}
