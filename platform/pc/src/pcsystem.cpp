// The PC program's path and starting PC programs by argument vector.
#include "ce/pcsystem.h"

#include <ce/files.h>
#include <ce/utf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "ce/pcpaths.h"

namespace ce {

namespace {

std::mutex g_lock;
std::u16string g_path;

std::u16string RunningFilePath() {
  char host[4096];
  const ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
  const std::string file = n > 0 ? std::string(host, static_cast<size_t>(n)) : "program";
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(pc_root(), ec);
  const std::filesystem::path rel = std::filesystem::path(file).lexically_relative(root);
  std::string text = rel.string();
  if (rel.empty() || text.starts_with("..")) text = std::filesystem::path(file).filename().string();
  for (char& c : text)
    if (c == '/') c = '\\';
  if (!text.ends_with(".exe")) text += ".exe";
  return u"C:\\" + from_utf8(text);
}

const bool g_installed = [] {
  set_module_path_source(&pc_program_path);
  return true;
}();

}  // namespace

std::u16string pc_program_path() {
  std::lock_guard lk(g_lock);
  return g_path.empty() ? RunningFilePath() : g_path;
}

void set_pc_program_path(const std::u16string& path) {
  std::lock_guard lk(g_lock);
  g_path = path;
}

BOOL pc_create_process(const std::u16string& program, const std::vector<std::u16string>& args,
                       LPPROCESS_INFORMATION info) {
  std::string host;
  struct stat st {};
  if (program.empty() || !resolve_device_path(program.c_str(), host) ||
      ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> argv{to_utf8(program)};
  for (const auto& a : args) argv.push_back(to_utf8(a));
  return spawn_host_program(host, std::move(argv), info);
}

}  // namespace ce
