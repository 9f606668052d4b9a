// Small databases for the routing tests, written by the database writer
// straight into map image members and read through the engine's file
// hooks.
#pragma once

#include <string>
#include <vector>

#include "dbengine/db_file_hooks.h"
#include "dbengine/dbengine.h"
#include "dbwriter/db_writer.h"
#include "kx/fileservice.h"
#include "kxtest/mapfiles.h"

namespace rtest {

// The database engine keeps the record it is given: one that outlives every
// test.
inline bool InstallDbHooks() {
  static kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  return kxDbInstallHooks(&hooks);
}

struct DbFile {
  std::string name;
  dbw::SlotFile slots;
};

// Dictionary "name.dbd" and its data files as image members.
inline void AddDatabase(std::vector<kxtest::ImageMember>& members, const std::string& name,
                        const dbw::Dictionary& dict, const std::vector<DbFile>& files) {
  dbw::Bytes d = dbw::EncodeDictionary(dict);
  members.push_back({name + ".dbd", kxtest::Bytes(d.begin(), d.end())});
  for (const DbFile& f : files) {
    dbw::Bytes b = f.slots.Image();
    members.push_back({f.name, kxtest::Bytes(b.begin(), b.end())});
  }
}

// One record type of one 4-byte field, with one record.
inline void AddSmallDatabase(std::vector<kxtest::ImageMember>& members, const std::string& name) {
  dbw::Dictionary d;
  d.files = {{name + ".d01", 'c', 'd', 4, 16, 256, 0}};
  d.records = {{0, 10, 6, 0, 1, 0}};
  d.fields = {{'n', 'l', 4, {0, 0, 0}, 6, 0, 0}};
  d.names = {"LOCATION", "LOCATION_NUMBER"};
  dbw::SlotFile f(4, 16, 256);
  uint32_t slot = f.Add();
  dbw::PutRecordHeader(f.Slot(slot), 0, DbEncodeAddress(0, slot));
  AddDatabase(members, name, d, {{name + ".d01", f}});
}

}  // namespace rtest
