// libFuzzer target: a map database opened from fuzzed files, then walked.
// Input: a 16-bit little-endian dictionary length, the ".dbd" dictionary,
// then the contents of its data file "f.d01".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbengine/dbengine.h"
#include "dbwriter/db_writer.h"
#include "trek_fuzz_seeds.h"

namespace {

// Splits one input into a dictionary and a data file on disk, opens them as a database and drives
// record scans, reads and a set walk over it. WriteSeeds builds its inputs in the layout the entry
// point splits. The folder name carries the process id, so concurrent processes keep separate
// files, while successive inputs in one process reuse the same two paths.
std::string Folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("dbopen_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string() + "/";
  }();
  return dir;
}

// System record owning set 0 over "country" records (a name and a code).
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  dbw::Dictionary d;
  d.files = {{"f.d01", 'c', 'd', 3, 64, 256, 0}};
  // Field count -1 marks the system record. A country slot holds its member pointer at 6 (three
  // 4-byte addresses, up to 18), the name at 18-33 and the code at 34-37, inside the length of 50.
  d.records = {{0, 18, 6, 0, -1, 0}, {0, 50, 6, 0, 2, 0}};
  d.fields = {{'n', 'c', 16, {16, 0, 0}, 18, 1, 0}, {'n', 'l', 4, {0, 0, 0}, 34, 1, 0}};
  d.sets = {{0, 0, 6, 0, 1, 0}};
  d.members = {{1, 6, 0, 0}};
  d.names = {"SYSTEM", "COUNTRY", "NAME", "CODE", "COUNTRIES"};
  // Must repeat the geometry of the file row above; three 64-byte slots take 192 bytes of a
  // 256-byte page.
  dbw::SlotFile f(3, 64, 256);
  const uint32_t sys = f.Add();
  dbw::PutRecordHeader(f.Slot(sys), 0, DbEncodeAddress(0, sys));
  const uint32_t a = f.Add(), b = f.Add();
  dbw::PutSetPointer(f.Slot(sys), 6, 2, DbEncodeAddress(0, a), DbEncodeAddress(0, b));
  for (uint32_t s : {a, b}) {
    dbw::PutRecordHeader(f.Slot(s), 1, DbEncodeAddress(0, s));
    dbw::PutMemberPointer(f.Slot(s), 6, DbEncodeAddress(0, sys), s == b ? DbEncodeAddress(0, a) : 0,
                          s == a ? DbEncodeAddress(0, b) : 0);
    f.Slot(s)[18] = s == a ? 'A' : 'B';
  }
  for (const std::string& version : {"V3.01", "V3.00"}) {
    d.version = version;
    const dbw::Bytes dict = dbw::EncodeDictionary(d), data = f.Image();
    dbw::Bytes input(2);
    ce::put_le16(input.data(), static_cast<uint16_t>(dict.size()));
    input.insert(input.end(), dict.begin(), dict.end());
    input.insert(input.end(), data.begin(), data.end());
    seeds.add(input);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t dictSize = ce::get_le16(data);
  // A dictionary that fills the input exactly passes and leaves an empty data file.
  if (2 + dictSize > size) return 0;
  const std::string base = Folder() + "f";
  dbw::WriteFile(base + ".dbd", dbw::Bytes(data + 2, data + 2 + dictSize));
  dbw::WriteFile(Folder() + "f.d01", dbw::Bytes(data + 2 + dictSize, data + size));
  DbTask* task = nullptr;
  if (d_opentask(&task, nullptr) != 0) return 0;
  d_setpages(5, 0, task);
  if (d_open(base.c_str(), "s", task) == 0) {
    char buffer[64];
    for (int32_t type = DB_RECORD_BASE; type < DB_RECORD_BASE + 3; ++type) {
      int n = 0;
      for (DbStatus s = d_recfrst(type, task, 0); s == 0 && n < 16; s = d_recnext(task, 0), ++n) {
        d_recread(buffer, sizeof buffer, task, 0);
        // Field numbers are record index * 1000 + field index, so type 10001 gives 1000, the first
        // field of record 1.
        d_crread(type * 1000 - DB_RECORD_BASE * 1000, buffer, sizeof buffer, task, 0);
      }
    }
    int32_t members = 0;
    // The stored count bounds the walk if the chain loops: with a count of 2 it stops at the 19th
    // member.
    if (d_members(DB_SET_BASE, &members, task, 0) == 0)
      for (DbStatus s = d_findfm(DB_SET_BASE, task, 0); s == 0; s = d_findnm(DB_SET_BASE, task, 0))
        if (--members < -16) break;
    // Has to precede d_closetask, which returns -48 while databases are open.
    d_close(task);
  }
  d_closetask(task);
  return 0;
}
