// The device handler library of the test packages, loaded by name on the
// device like the real one. It serves the NAND calls over the image file
// "\Nand.img" (blocks of "blockSize" bytes from "\FwHandler.ini", default
// 512), answers scan and format as running for "busyPolls" polls
// (default 0: finished at once), and appends each request to
// "\FwHandler.log": the function, its input size and its input in hex.
#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/kernel.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kFail = 0x80004005u;
constexpr uint32_t kBadArg = 0x80070057u;

std::string Host(const char* devicePath) {
  std::string host;
  return ce::resolve_device_path(devicePath, host) ? host : std::string();
}

uint32_t Setting(const char* name, uint32_t fallback) {
  std::ifstream in(Host("\\FwHandler.ini"));
  const std::string prefix = std::string(name) + "=";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0)
      return static_cast<uint32_t>(std::stoul(line.substr(prefix.size())));
  return fallback;
}

void Record(const char* function, uint32_t size, const uint8_t* input) {
  std::ofstream out(Host("\\FwHandler.log"), std::ios::app);
  out << function << ' ' << size;
  if (size) out << ' ';
  char hex[3];
  for (uint32_t i = 0; i < size && input; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", input[i]);
    out << hex;
  }
  out << '\n';
}

uint32_t Give(const std::vector<uint8_t>& bytes, uint32_t* outSize, uint8_t** out) {
  if (!outSize || !out) return kFail;
  *outSize = 0;
  *out = nullptr;
  if (bytes.empty()) return kOk;
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(0, bytes.size()));
  if (!buffer) return kFail;
  std::memcpy(buffer, bytes.data(), bytes.size());
  *out = buffer;
  *outSize = static_cast<uint32_t>(bytes.size());
  return kOk;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) {
    ce::put_le32(out.data() + at, w);
    at += 4;
  }
  return out;
}

uint64_t ImageSize() {
  std::ifstream in(Host("\\Nand.img"), std::ios::binary | std::ios::ate);
  return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

}  // namespace

DOUBLE_API uint32_t ovnFWSysUpdate(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                   void*) {
  Record("ovnFWSysUpdate", size, in);
  if (size != 524 || !in) return kBadArg;
  return Setting("failSysUpdate", 0) ? kFail : Give({}, outSize, out);
}

DOUBLE_API uint32_t ovnFWSysNandUmount(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                       void*) {
  Record("ovnFWSysNandUmount", size, in);
  const uint32_t block = Setting("blockSize", 512);
  const uint32_t blocks = block ? static_cast<uint32_t>(ImageSize() / block) : 0;
  return Give(Words({Setting("blocks", blocks), block}), outSize, out);
}

DOUBLE_API uint32_t ovnFWSysNandRead(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                     void*) {
  Record("ovnFWSysNandRead", size, in);
  if (size < 8 || !in) return kBadArg;
  const uint64_t block = Setting("blockSize", 512);
  const uint64_t first = ce::get_le32(in), count = ce::get_le32(in + 4);
  const uint64_t total = block ? ImageSize() / block : 0;
  if (first >= total) return Give({}, outSize, out);
  const uint64_t n = std::min(count, total - first);
  std::vector<uint8_t> bytes(n * block);
  std::ifstream img(Host("\\Nand.img"), std::ios::binary);
  img.seekg(static_cast<std::streamoff>(first * block));
  img.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return Give(bytes, outSize, out);
}

// Polls left of a running scan or format, and their number.
uint32_t g_left = 0, g_polls = 0;

// Starts (input 0) or polls the running operation; the share done so far.
uint32_t Step(uint32_t size, const uint8_t* in) {
  if (size >= 4 && in && ce::get_le32(in) == 0) {
    g_polls = g_left = Setting("busyPolls", 0);
  } else if (g_left) {
    --g_left;
  }
  return g_polls ? (g_polls - g_left) * 100 / g_polls : 100;
}

DOUBLE_API uint32_t ovnFWSysNandScan(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                     void*) {
  Record("ovnFWSysNandScan", size, in);
  const uint32_t block = Setting("blockSize", 512);
  const uint32_t blocks = block ? static_cast<uint32_t>(ImageSize() / block) : 0;
  const uint32_t done = Step(size, in);
  return Give(Words({0, blocks * done / 100, g_left ? 997u : 0u}), outSize, out);
}

// Phase 1 (erasing) at the start, then phase 2 with its percent.
DOUBLE_API uint32_t ovnFWSysNandFormat(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                       void*) {
  Record("ovnFWSysNandFormat", size, in);
  const bool start = size >= 4 && in && ce::get_le32(in) == 0;
  const uint32_t done = Step(size, in);
  if (start && g_left) return Give(Words({1, 0, 997}), outSize, out);
  return Give(Words({2, done, g_left ? 997u : 0u}), outSize, out);
}

DOUBLE_API uint32_t ovnFWSysNandWrite(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                      void*) {
  Record("ovnFWSysNandWrite", size > 8 ? 8 : size, in);
  if (size < 8 || !in) return kBadArg;
  const uint64_t block = Setting("blockSize", 512);
  const uint64_t first = ce::get_le32(in), count = ce::get_le32(in + 4);
  if (size - 8 != count * block) return kBadArg;
  std::fstream img(Host("\\Nand.img"), std::ios::binary | std::ios::in | std::ios::out);
  img.seekp(static_cast<std::streamoff>(first * block));
  img.write(reinterpret_cast<const char*>(in + 8), static_cast<std::streamsize>(size - 8));
  return img ? Give({}, outSize, out) : kFail;
}

DOUBLE_API uint32_t ovnFWSysNandMount(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                      void*) {
  Record("ovnFWSysNandMount", size, in);
  return Give({}, outSize, out);
}

DOUBLE_API uint32_t ovnFWSysReboot(uint32_t size, uint8_t* in, uint32_t* outSize, uint8_t** out,
                                   void*) {
  Record("ovnFWSysReboot", size, in);
  return Setting("failReboot", 0) ? kFail : Give({}, outSize, out);
}
