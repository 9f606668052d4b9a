// The rotating error log: one 128-byte entry per post in the log file, a
// 216-byte index that says where the log stands, and an echo of each post
// to the debug port. Files are reached through device paths under the
// device root. The log takes no lock for posting: a busy bit, set and tested
// in one atomic step, refuses a post that arrives while another is written.
//
// Index file "kxErrorIndex.001" (all little-endian):
//   offset size field
//        0    4 magic 0x5555CCCC
//        4  128 log file path, 8-bit, NUL-terminated, rest zero
//      132    4 entries in the log file (0..limit)
//      136    4 first readable entry (0)
//      140    4 last entry written, from 1 (= entries)
//      144    4 serial the next entry will carry (fresh: 0x10001000)
//      148    4 checksum: wrap-around sum of the words at 0,132,136,140,144
//      152   64 reserved, zero
// Log entry (kxErrorlog1.dat, entry n at n*128):
//        0   32 source file name, NUL-terminated
//       32    4 line
//       36    4 sequence number of the post in this run, from 1
//       40    4 magic 0x32323232
//       44    4 serial
//       48    4 checksum: wrap-around sum of the words at 32,36,40,44
//       52   74 message, at most 73 characters, NUL-terminated
//      126    2 reserved, zero
//
// Departure from the original behaviour, on purpose: an index whose
// checksum is right but whose log path would leave the device root (or is
// not a plain device path), or whose entry count lies outside 0..limit, is
// treated like a damaged index and started afresh, so a planted index
// cannot send entries to an arbitrary file or a negative offset.
#include "ovnerrorlog.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "ce/bytes.h"

uint32_t ovnDebugZoneMask = 0xFFFFFFFFu;

namespace {

constexpr uint32_t kIndexMagic = 0x5555CCCCu;
constexpr uint32_t kEntryMagic = 0x32323232u;
constexpr uint32_t kFreshSerial = 0x10001000u;
constexpr size_t kPathField = 128;
constexpr size_t kNameField = 32;
constexpr size_t kMessageField = 74;
constexpr size_t kMessageChars = 73;
constexpr size_t kReadPiece = 4096;
constexpr size_t kEchoBytes = 2048;
constexpr size_t kEchoUnits = 1024;

constexpr uint32_t kInitialised = 1, kActive = 2, kDeactivated = 4, kBusy = 8;

struct IndexHeader {
  uint32_t magic;
  char path[kPathField];
  int32_t count;
  int32_t first;
  int32_t last;
  uint32_t serial;
  uint32_t checksum;
  uint8_t reserved[64];
};
static_assert(sizeof(IndexHeader) == OVN_ERRORLOG_INDEX_SIZE);
static_assert(offsetof(IndexHeader, count) == 132 && offsetof(IndexHeader, checksum) == 148);

struct Entry {
  char name[kNameField];
  int32_t line;
  int32_t sequence;
  uint32_t magic;
  uint32_t serial;
  uint32_t checksum;
  char message[kMessageField];
  uint8_t reserved[2];
};
static_assert(sizeof(Entry) == OVN_ERRORLOG_ENTRY_SIZE);
static_assert(offsetof(Entry, message) == 52);

void encode(const IndexHeader& h, uint8_t* b) {
  std::memset(b, 0, OVN_ERRORLOG_INDEX_SIZE);
  ce::put_le32(b, h.magic);
  std::memcpy(b + 4, h.path, kPathField);
  ce::put_le32(b + 132, static_cast<uint32_t>(h.count));
  ce::put_le32(b + 136, static_cast<uint32_t>(h.first));
  ce::put_le32(b + 140, static_cast<uint32_t>(h.last));
  ce::put_le32(b + 144, h.serial);
  ce::put_le32(b + 148, h.checksum);
  std::memcpy(b + 152, h.reserved, sizeof h.reserved);
}

void decode(const uint8_t* b, IndexHeader& h) {
  h.magic = ce::get_le32(b);
  std::memcpy(h.path, b + 4, kPathField);
  h.count = static_cast<int32_t>(ce::get_le32(b + 132));
  h.first = static_cast<int32_t>(ce::get_le32(b + 136));
  h.last = static_cast<int32_t>(ce::get_le32(b + 140));
  h.serial = ce::get_le32(b + 144);
  h.checksum = ce::get_le32(b + 148);
  std::memcpy(h.reserved, b + 152, sizeof h.reserved);
}

uint32_t index_checksum(const IndexHeader& h) {
  return h.magic + static_cast<uint32_t>(h.count) + static_cast<uint32_t>(h.first) +
         static_cast<uint32_t>(h.last) + h.serial;
}

void encode(const Entry& e, uint8_t* b) {
  std::memset(b, 0, OVN_ERRORLOG_ENTRY_SIZE);
  std::memcpy(b, e.name, kNameField);
  ce::put_le32(b + 32, static_cast<uint32_t>(e.line));
  ce::put_le32(b + 36, static_cast<uint32_t>(e.sequence));
  ce::put_le32(b + 40, e.magic);
  ce::put_le32(b + 44, e.serial);
  ce::put_le32(b + 48, e.checksum);
  std::memcpy(b + 52, e.message, kMessageField);
}

bool entry_valid(const uint8_t* b) {
  return ce::get_le32(b + 32) + ce::get_le32(b + 36) + ce::get_le32(b + 40) +
             ce::get_le32(b + 44) ==
         ce::get_le32(b + 48);
}

// Process state.
std::atomic<uint32_t> g_state{0};
std::atomic<uint32_t> g_post_counter{1};
std::mutex g_header_lock;  // keeps readers of the header from tearing it
IndexHeader g_header{};
std::string g_index_path;
std::string g_log_path;
int32_t g_limit = OVN_ERRORLOG_DEFAULT_LIMIT;
uint32_t g_sequence_base = 0;

void trace(int32_t line, const char* text) {
  if (!(ovnDebugZoneMask & OVN_ZONE_ERRORLOG)) return;
  NKDbgPrintfW(u"%hs Ln:%d\r\n-->%hs\r\n\n", "ovnerrorlog.cpp", line, text);
}

void set_fresh(IndexHeader& h) {
  std::memset(&h, 0, sizeof h);
  h.magic = kIndexMagic;
  std::strncpy(h.path, g_log_path.c_str(), kPathField - 1);
  h.serial = kFreshSerial;
  h.checksum = index_checksum(h);
}

bool write_index(const IndexHeader& h) {
  uint8_t b[OVN_ERRORLOG_INDEX_SIZE];
  encode(h, b);
  // Replaced in place ("w+b"): a torn index fails its checksum at the next
  // start and is set fresh, which costs the log position, not user data.
  FILE* f = ce_fopen(g_index_path.c_str(), "w+b");
  if (!f) return false;
  bool ok = std::fwrite(b, 1, sizeof b, f) == sizeof b;
  return (std::fclose(f) == 0) && ok;
}

bool file_exists(const std::string& path) {
  FILE* f = ce_fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool create_empty(const std::string& path) {
  FILE* f = ce_fopen(path.c_str(), "w+b");
  if (!f) return false;
  return std::fclose(f) == 0;
}

// The path in a checksummed index must be a plain device path inside the
// root, and the counts must describe a log of this limit.
bool index_is_sane(const IndexHeader& h) {
  if (std::memchr(h.path, 0, kPathField) == nullptr || h.path[0] == 0) return false;
  if (h.path[0] != '\\' && h.path[0] != '/') return false;
  if (!ce::device_path_is_contained(h.path)) return false;
  return h.count >= 0 && h.count <= g_limit && h.first == 0 && h.last == h.count;
}

bool load_index(IndexHeader& h) {
  FILE* f = ce_fopen(g_index_path.c_str(), "r+b");
  if (!f) {
    if (errno != ENOENT || !write_index(h)) return false;
    f = ce_fopen(g_index_path.c_str(), "r+b");
    if (!f) return false;
  }
  uint8_t b[OVN_ERRORLOG_INDEX_SIZE];
  encode(h, b);
  size_t got = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (got == 0) {
    // An empty index stays empty until the first post writes it.
    return create_empty(g_index_path);
  }
  decode(b, h);
  if (index_checksum(h) != h.checksum || !index_is_sane(h)) {
    set_fresh(h);
    return write_index(h);
  }
  return true;
}

bool read_entry(FILE* f, int64_t n, uint8_t* b) {
  if (n < 0 || std::fseek(f, n * OVN_ERRORLOG_ENTRY_SIZE, SEEK_SET) != 0) return false;
  return std::fread(b, 1, OVN_ERRORLOG_ENTRY_SIZE, f) == OVN_ERRORLOG_ENTRY_SIZE;
}

bool log_file_valid(const IndexHeader& h) {
  FILE* f = ce_fopen(h.path, "rb");
  if (!f) {
    if (!create_empty(h.path)) return false;
    f = ce_fopen(h.path, "rb");
    if (!f) return false;
  }
  bool ok = true;
  if (h.count > 0) {
    uint8_t b[OVN_ERRORLOG_ENTRY_SIZE];
    ok = read_entry(f, h.last - 1, b) && entry_valid(b);
    if (!ok && h.count >= 2) ok = read_entry(f, h.last - 2, b) && entry_valid(b);
  }
  std::fclose(f);
  return ok;
}

const char* file_part(const char* path) {
  size_t n = std::strlen(path);
  const char* tail = n >= kNameField ? path + n - (kNameField - 1) : path;
  const char* name = tail;
  for (const char* p = tail; *p; ++p) {
    // Sources built on the host carry '/' separators.
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

}  // namespace

int32_t ovnErrorLogInit(const char* folder, int32_t entryLimit) {
  if (g_state.load() & kInitialised) return 0;
  g_sequence_base = g_post_counter.fetch_add(1);
  if (entryLimit > 0) g_limit = entryLimit;
  if (!folder) return -1;
  size_t n = std::strlen(folder);
  if (n + std::strlen(OVN_ERRORLOG_INDEX_NAME) >= kPathField ||
      n + std::strlen(OVN_ERRORLOG_FILE_NAME) >= kPathField)
    return -1;
  g_index_path = std::string(folder) + OVN_ERRORLOG_INDEX_NAME;
  g_log_path = std::string(folder) + OVN_ERRORLOG_FILE_NAME;

  IndexHeader h;
  set_fresh(h);
  if (!load_index(h)) {
    set_fresh(h);
    if (!load_index(h)) {
      trace(__LINE__, "fail to open errorlog index file");
      return -1;
    }
  }
  if (!log_file_valid(h)) {
    trace(__LINE__, "fail to validate error log file");
    set_fresh(h);
    if (!write_index(h)) return -1;
    // The fresh index names the log in the given folder, which the check
    // above may not have created: posts need it to exist.
    if (!file_exists(h.path) && !create_empty(h.path)) return -1;
  }
  {
    std::lock_guard lk(g_header_lock);
    g_header = h;
  }
  g_state.store(kInitialised | kActive);
  trace(__LINE__, "ovnErrorLogInit");
  return 0;
}

int32_t ovnErrorLogPost(const char* sourceFile, int32_t line, const char* message) {
  uint32_t s = g_state.load();
  if (!(s & kActive)) {
    trace(__LINE__, "ovnErrorLogPost failed");
    return -1;
  }
  do {
    if (s & kBusy) {
      trace(__LINE__, "ovnErrorLogPost busy");
      return -1;
    }
  } while (!g_state.compare_exchange_weak(s, s | kBusy));

  const char* src = sourceFile ? sourceFile : "";
  const char* msg = message ? message : "";
  Entry e{};
  std::strncpy(e.name, file_part(src), kNameField - 1);
  e.line = line;
  e.sequence = static_cast<int32_t>(g_post_counter.fetch_add(1) - g_sequence_base);
  e.magic = kEntryMagic;
  IndexHeader h;
  {
    std::lock_guard lk(g_header_lock);
    h = g_header;
  }
  e.serial = h.serial;
  e.checksum =
      static_cast<uint32_t>(e.line) + static_cast<uint32_t>(e.sequence) + e.magic + e.serial;
  std::strncpy(e.message, msg, kMessageChars);

  int32_t rc = 0;
  int32_t pos = h.count < g_limit ? h.count : 0;
  uint8_t b[OVN_ERRORLOG_ENTRY_SIZE];
  encode(e, b);
  bool written = false;
  if (FILE* f = ce_fopen(h.path, "r+b")) {
    written = std::fseek(f, static_cast<int64_t>(pos) * OVN_ERRORLOG_ENTRY_SIZE, SEEK_SET) == 0 &&
              std::fwrite(b, 1, sizeof b, f) == sizeof b;
    written = (std::fclose(f) == 0) && written;
  }
  if (!written) {
    trace(__LINE__, "ovnErrorLogWrite failed");
    rc = -1;
  } else {
    h.count = pos + 1;
    h.last = pos + 1;
    h.serial += 1;
    h.checksum = index_checksum(h);
    {
      std::lock_guard lk(g_header_lock);
      g_header = h;
    }
    if (!write_index(h)) {
      trace(__LINE__, "ovnErrorLogCreateIndexFile failed");
      rc = -1;
    }
  }
  g_state.fetch_and(~kBusy);

  char echo[kEchoBytes];
  ce_snprintf(echo, sizeof echo, "%s Ln:%d\r\n<<<ERROR>>>-->%s\r\n\n", src, line, msg);
  WCHAR wide[kEchoUnits];
  size_t units = ce_mbstowcs(wide, echo, kEchoUnits - 1);
  wide[units] = 0;
  OutputDebugStringW(wide);
  return rc;
}

int32_t ovnErrorLogQuery() {
  if (!(g_state.load() & kInitialised)) {
    trace(__LINE__, "ovnErrorLogQuery failed");
    return -1;
  }
  std::lock_guard lk(g_header_lock);
  return g_header.count;
}

int32_t ovnErrorLogRead(int32_t first, int32_t count, void* buffer) {
  if (!(g_state.load() & kInitialised)) {
    trace(__LINE__, "ovnErrorLogQuery failed");
    return -1;
  }
  IndexHeader h;
  {
    std::lock_guard lk(g_header_lock);
    h = g_header;
  }
  if (count <= 0 || first < h.first || static_cast<int64_t>(first) + count > h.last)
    return OVN_ERRORLOG_RANGE_ERROR;
  if (!buffer) return -1;
  FILE* f = ce_fopen(h.path, "r+b");
  bool ok =
      f && std::fseek(f, static_cast<int64_t>(first) * OVN_ERRORLOG_ENTRY_SIZE, SEEK_SET) == 0;
  size_t want = static_cast<size_t>(count) * OVN_ERRORLOG_ENTRY_SIZE;
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (ok && done < want) {
    size_t piece = std::min(kReadPiece, want - done);
    size_t got = std::fread(out + done, 1, piece, f);
    if (got == 0) ok = false;
    done += got;
  }
  if (f) std::fclose(f);
  if (!ok) {
    trace(__LINE__, "ovnErrorLogRead failed");
    return -1;
  }
  trace(__LINE__, "ovnErrorLogRead");
  return 0;
}

int32_t ovnErrorLogReset() {
  if (!(g_state.load() & kInitialised)) {
    trace(__LINE__, "ovnErrorLogQuery failed");
    return -1;
  }
  IndexHeader h;
  set_fresh(h);
  {
    std::lock_guard lk(g_header_lock);
    g_header = h;
  }
  create_empty(h.path);
  create_empty(g_index_path);
  trace(__LINE__, "ovnErrorLogReset");
  return 0;
}

int32_t ovnErrorLogActivate() {
  uint32_t s = g_state.load();
  if (!(s & kInitialised)) {
    trace(__LINE__, "ovnErrorLogQuery failed");
    return -1;
  }
  while (!g_state.compare_exchange_weak(s, (s & ~(kActive | kDeactivated)) | kActive)) {
  }
  trace(__LINE__, "ovnErrorLogActivate");
  return 0;
}

int32_t ovnErrorLogDeActivate() {
  uint32_t s = g_state.load();
  while (!g_state.compare_exchange_weak(s, (s & ~(kActive | kDeactivated)) | kDeactivated)) {
  }
  trace(__LINE__, "ovnErrorLogDeActivate");
  return 0;
}

int32_t ovnErrorLogTerminate() {
  trace(__LINE__, "ovnErrorLogTerminate");
  return 0;
}

int32_t kxErrorLogExport() {
  trace(__LINE__, "kxErrorLogExport");
  return 0;
}

void ovnErrorLogForgetForTests() {
  g_state.store(0);
  std::lock_guard lk(g_header_lock);
  std::memset(&g_header, 0, sizeof g_header);
  g_limit = OVN_ERRORLOG_DEFAULT_LIMIT;
  g_index_path.clear();
  g_log_path.clear();
}
