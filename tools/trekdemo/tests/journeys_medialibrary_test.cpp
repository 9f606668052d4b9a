// Journeys over the booted device (journey/README.md) with the media
// application Sonapix's library: its component manager lists its built-in
// classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "journey.h"
#include "journeyfixture.h"

namespace {

namespace fs = std::filesystem;

// The media application's component manager, enumerated in the running
// program (its journal lists what the enumeration gives): every built-in
// class with its types and priority, in ascending class id order before
// any plug-in's, registered at start-up in the application's order (the
// manager's own plug-in registry first, the playlist reader and the place
// layer after the table).
class MediaClassesJourney : public journey::Fixture {};
TEST_F(MediaClassesJourney, TheComponentManagerListsTheBuiltInClasses) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
  struct Class {
    uint32_t id, main, sub, priority;
  };
  // In the order the application registers them.
  const std::vector<Class> table = {
      {0x81000010, 0x120, 0x110, 3},   {0x94140040, 0, 0, 0},
      {0x94140075, 0, 0, 0},           {0x94140201, 0x7000000, 255, 3},
      {0x94140270, 0x7000000, 254, 3}, {0x90840321, 0, 0, 0},
      {0x90840320, 0, 0, 0},           {0x81001001, 0x1000000, 1, 3},
      {0x81001102, 0x1000000, 2, 3},   {0x81001004, 0x1000000, 4, 3},
      {0x81002102, 0x2000000, 2, 3},   {0x81001003, 0x1000000, 3, 3},
      {0x91040100, 0, 0, 3},           {0x90840323, 0, 0, 0},
      {0x90840322, 0, 0, 0},           {0x94140071, 0, 0, 0},
      {0x94140172, 0, 0, 0},           {0x94140077, 0, 0, 0}};
  struct Listed {
    uint32_t id = 0, main = 0, sub = 0, priority = 0;
    int64_t registration = -1;  // -1: a plug-in's
  };
  std::vector<Listed> listed;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        d->Texts("Sonapix.exe");
        listed.clear();
        std::istringstream in(d->RawJournal("Sonapix.exe"));
        for (std::string line; std::getline(in, line);) {
          if (!line.starts_with("class ")) continue;
          std::istringstream w(line.substr(6));
          std::string id, registration;
          Listed l;
          w >> id >> l.main >> l.sub >> l.priority >> registration;
          l.id = uint32_t(std::stoul(id, nullptr, 16));
          if (registration != "-") l.registration = std::stoll(registration);
          listed.push_back(l);
        }
        return !listed.empty();
      },
      5000))
      << "the media application named no classes:\n"
      << d->RawJournal("Sonapix.exe");
  ASSERT_GE(listed.size(), table.size());
  // The built-in classes first, in ascending (unsigned) class id order.
  std::vector<Class> sorted = table;
  std::sort(sorted.begin(), sorted.end(),
            [](const Class& a, const Class& b) { return a.id < b.id; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(listed[i].id, sorted[i].id) << "entry " << i;
    EXPECT_EQ(listed[i].main, sorted[i].main) << std::hex << sorted[i].id;
    EXPECT_EQ(listed[i].sub, sorted[i].sub) << std::hex << sorted[i].id;
    EXPECT_EQ(listed[i].priority, sorted[i].priority) << std::hex << sorted[i].id;
    EXPECT_GE(listed[i].registration, 0) << std::hex << sorted[i].id << " is no built-in class";
  }
  // Registered in the table's order.
  std::map<uint32_t, int64_t> registration;
  for (const Listed& l : listed) registration[l.id] = l.registration;
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(registration[table[i - 1].id], registration[table[i].id])
        << std::hex << table[i - 1].id << " before " << table[i].id;
  // After them only plug-ins' classes, none of them a built-in one.
  std::set<uint32_t> seen;
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(seen.insert(listed[i].id).second) << std::hex << listed[i].id << " twice";
    if (i >= table.size()) {
      EXPECT_EQ(listed[i].registration, -1) << std::hex << listed[i].id;
    }
  }
}

}  // namespace
