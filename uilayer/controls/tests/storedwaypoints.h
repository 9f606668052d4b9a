// Waypoints "Cairn 1000", "Cairn 1001", ... stored through the user data
// layer into a fresh user store in a temporary device root (one
// transaction), then listed back; the store is removed afterwards. Shared
// by the list tests and the list benchmark.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <uds/test/userlayout.h>
#include <vector>

#include "ce/files.h"
#include "userdata/udsfunctions.h"

namespace ctest {

// The names as ListWaypoints gives them; empty when the store cannot be made.
inline std::vector<std::u16string> StoreWaypoints(int count) {
  const auto root =
      std::filesystem::temp_directory_path() / ("uiwaypoints_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::vector<std::u16string> names;
  if (!lw::WriteUserLayout(root / "HDD" / "USER", "user.lay", false)) return names;
  const std::string saved = ce::device_root();
  ce::set_device_root(root.string());
  {
    UdsContextPtr master, ctx;
    master.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    master.CloneOrThrow(ctx);
    ctx.BeginTransOrThrow();
    for (int i = 0; i < count; ++i) {
      const std::string n = "Cairn " + std::to_string(1000 + i);
      const std::u16string name(n.begin(), n.end());
      WaypointDetails details;
      WaypointRecord wp;
      StoreNewWaypoint(details, ctx, name.c_str(), {i * 10, i * 7}, u"Flag, Blue", wp);
    }
    ctx.CommitOrThrow();
    for (const auto& [name, record] : ListWaypoints(ctx)) names.push_back(name);
    ctx.Close();
    master.Close();
  }
  ce::set_device_root(saved);
  std::filesystem::remove_all(root);
  return names;
}

}  // namespace ctest
