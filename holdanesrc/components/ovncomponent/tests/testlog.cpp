// Reads the error log's 128-byte entries back (message at offset 52).
#include "testlog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "ce/files.h"
#include "ovnerrorlog.h"

namespace testlog {

namespace {
// Gives each test its own log folder: Start removes the previous one, moves the device root to a
// new one and restarts the error log, which Messages reads back in one block for Contains to
// search.
std::filesystem::path g_root;
std::atomic<int> g_serial{0};
}  // namespace

void Start() {
  Stop();
  g_root = std::filesystem::temp_directory_path() /
           ("ovncomponent_" + std::to_string(::getpid()) + "_" + std::to_string(g_serial++));
  std::filesystem::create_directories(g_root / "LOG");
  ce::set_device_root(g_root.string());
  ovnErrorLogForgetForTests();
  ovnErrorLogInit("\\LOG\\", 1000);
}

void Stop() {
  if (!g_root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    g_root.clear();
  }
}

std::vector<std::string> Messages() {
  std::vector<std::string> out;
  const int32_t n = ovnErrorLogQuery();
  if (n <= 0) return out;
  std::vector<char> buffer(static_cast<size_t>(n) * OVN_ERRORLOG_ENTRY_SIZE);
  if (ovnErrorLogRead(0, n, buffer.data()) != 0) return out;
  for (int32_t i = 0; i < n; ++i) {
    // With i = 2 the text starts at 2 * 128 + 52 = 308. The 74-byte bound stays inside the entry
    // (52 + 74 = 126) even when no zero ends the text.
    const char* msg = buffer.data() + static_cast<size_t>(i) * OVN_ERRORLOG_ENTRY_SIZE + 52;
    out.emplace_back(msg, strnlen(msg, 74));
  }
  return out;
}

bool Contains(const std::string& message) {
  const auto all = Messages();
  return std::find(all.begin(), all.end(), message) != all.end();
}

}  // namespace testlog
