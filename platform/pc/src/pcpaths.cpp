// The PC's "C:" drive under PC_ROOT; see pcpaths.h.
#include "ce/pcpaths.h"

#include <ce/files.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace ce {

namespace {

std::mutex g_lock;
std::string g_root;
bool g_set = false;

std::string Trimmed(std::string folder) {
  if (folder.empty()) folder = "./pc";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace

std::string pc_root() {
  std::lock_guard lk(g_lock);
  if (!g_set) {
    const char* env = std::getenv("PC_ROOT");
    g_root = Trimmed(env ? env : "");
    g_set = true;
  }
  return g_root;
}

void set_pc_root(const std::string& hostFolder) {
  {
    std::lock_guard lk(g_lock);
    g_root = Trimmed(hostFolder);
    g_set = true;
  }
  enable_pc_drive();
}

void enable_pc_drive() { set_drive_root_source('C', &pc_root); }

}  // namespace ce
