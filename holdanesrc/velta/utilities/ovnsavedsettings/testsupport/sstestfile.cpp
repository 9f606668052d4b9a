/*
 * Gives each test a private device root on the host and builds saved-settings files byte by byte,
 * without calling the settings code they check. DeviceRoot points the device root at its own
 * folder and restarts the error log there, so the latest one built is in effect. Record, U32 and
 * Cat assemble file images, which WriteFile and ReadFile move to and from disk.
 */
#include "ovntest/sstestfile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ce/files.h"
#include "ovnerrorlog.h"

namespace sstest {

namespace {
// Separates roots within one process; the process ID in the folder name separates test processes
// running at once.
std::atomic<int> g_serial{0};
}

DeviceRoot::DeviceRoot() {
  m_root = std::filesystem::temp_directory_path() /
           ("ss_" + std::to_string(::getpid()) + "_" + std::to_string(g_serial++));
  std::filesystem::remove_all(m_root);
  std::filesystem::create_directories(m_root / "LOG");
  std::filesystem::create_directories(m_root / "HDD" / "USER");
  // Must precede the log's start, whose folder is given as a device path.
  ce::set_device_root(m_root.string());
  ovnErrorLogForgetForTests();
  ovnErrorLogInit("\\LOG\\", 1000);
}

DeviceRoot::~DeviceRoot() {
  ovnErrorLogForgetForTests();
  // With an error code, a failed removal is not thrown out of the destructor, which would end the
  // process.
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
}

std::vector<std::string> DeviceRoot::Messages() const {
  std::vector<std::string> out;
  const int32_t n = ovnErrorLogQuery();
  if (n <= 0) return out;
  std::vector<char> buffer(static_cast<size_t>(n) * OVN_ERRORLOG_ENTRY_SIZE);
  if (ovnErrorLogRead(0, n, buffer.data()) != 0) return out;
  for (int32_t i = 0; i < n; ++i) {
    const char* msg = buffer.data() + static_cast<size_t>(i) * OVN_ERRORLOG_ENTRY_SIZE + 52;
    // The text is cut at 74 bytes, so a message that fills its field without a zero byte does not
    // run on.
    out.emplace_back(msg, strnlen(msg, 74));
  }
  return out;
}

bool DeviceRoot::Logged(const std::string& message) const {
  const auto all = Messages();
  return std::find(all.begin(), all.end(), message) != all.end();
}

std::vector<uint8_t> U32(uint32_t v) {
  // Lowest byte first on any host: 0x0D000001 becomes 01 00 00 0D.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// A record takes 22 bytes plus its value.
std::vector<uint8_t> Record(uint32_t state, uint32_t id, const std::vector<uint8_t>& value,
                            uint16_t attribute, int32_t checkDelta) {
  std::vector<uint8_t> r = {0x09, 0x0F, 0x09, 0x0F};
  auto append = [&r](const std::vector<uint8_t>& v) { r.insert(r.end(), v.begin(), v.end()); };
  append(U32(state));
  append(U32(id));
  r.push_back(static_cast<uint8_t>(attribute));
  r.push_back(static_cast<uint8_t>(attribute >> 8));
  append(U32(static_cast<uint32_t>(value.size())));
  append(value);
  // Check word written out from the format: sign-extended XOR up to a 0 byte.
  uint32_t check = 0;
  for (uint8_t b : value) {
    if (b == 0) break;
    check ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
  }
  // Any nonzero delta makes the check word wrong, which is how tests ask for a damaged record.
  append(U32(check + static_cast<uint32_t>(checkDelta)));
  return r;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  // A missing file reads as an empty vector, not an error.
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace sstest
