// Durable host-file writes and their two test seams: the failing-write
// countdown (kept in files.cpp) and the power-loss model, an undo log of
// everything not yet made durable by a sync.
#include "ce/hostio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace {

enum class Op { Write, Rename, Unlink };

// What a step replaced. Writes and truncates keep the bytes they covered
// and the size before; renames the target they replaced; removals the file.
struct Undo {
  Op op;
  std::string path;    // the file written or removed; a rename's source
  std::string target;  // a rename's target
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t offset = 0;
  int64_t oldSize = 0;
  std::vector<char> bytes;
  bool hadBytes = false;  // a rename replaced a file, whose bytes these are
};

std::mutex g_lock;
bool g_armed = false;
uint32_t g_cutAt = 0;
uint32_t g_calls = 0;
std::vector<Undo> g_log;

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string PathOfFd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string out(4096, '\0');
  const ssize_t n = ::readlink(link, out.data(), out.size());
  if (n <= 0) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

bool ReadWhole(const std::string& path, std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

void WriteWhole(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void Apply(const Undo& u) {
  switch (u.op) {
    case Op::Write: {
      const int fd = ::open(u.path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      struct stat st;
      // Another file has taken the name since: nothing of ours to undo.
      if (::fstat(fd, &st) == 0 && st.st_dev == u.dev && st.st_ino == u.ino) {
        if (::ftruncate(fd, u.oldSize) == 0 && !u.bytes.empty())
          if (::pwrite(fd, u.bytes.data(), u.bytes.size(), u.offset) < 0) { /* best effort */
          }
      }
      ::close(fd);
      return;
    }
    case Op::Rename:
      ::rename(u.target.c_str(), u.path.c_str());
      if (u.hadBytes) WriteWhole(u.target, u.bytes);
      return;
    case Op::Unlink: WriteWhole(u.path, u.bytes); return;
  }
}

// Undoes everything not durable, newest first; the caller holds g_lock.
void CutLocked() {
  for (auto it = g_log.rbegin(); it != g_log.rend(); ++it) Apply(*it);
  g_log.clear();
  g_armed = false;
  g_cutAt = 0;
}

// Counts a call; the one the cut was set for never returns.
void CountLocked() {
  if (!g_armed) return;
  ++g_calls;
  if (g_cutAt && g_calls >= g_cutAt) {
    CutLocked();
    ::_exit(ce::kPowerCutExit);
  }
}

void NoteWriteLocked(const std::string& path, int64_t offset, size_t size) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  Undo u{Op::Write, path, {}, st.st_dev, st.st_ino, offset, st.st_size, {}, false};
  if (offset < st.st_size) {
    const int64_t keep = std::min<int64_t>(static_cast<int64_t>(size), st.st_size - offset);
    u.bytes.resize(static_cast<size_t>(keep));
    // The writer's own descriptor may be write-only.
    const int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = rd < 0 ? -1 : ::pread(rd, u.bytes.data(), u.bytes.size(), offset);
    if (rd >= 0) ::close(rd);
    u.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  g_log.push_back(std::move(u));
}

void NoteTruncateLocked(const std::string& path, int64_t size) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || size == st.st_size) return;
  NoteWriteLocked(path, std::min<int64_t>(size, st.st_size),
                  size < st.st_size ? static_cast<size_t>(st.st_size - size) : 0);
}

void DropFileLocked(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  std::erase_if(g_log, [&](const Undo& u) {
    return u.op == Op::Write && u.dev == st.st_dev && u.ino == st.st_ino;
  });
}

void DropFolderLocked(const std::string& folder) {
  std::erase_if(g_log, [&](const Undo& u) {
    return (u.op == Op::Rename && FolderOf(u.target) == folder) ||
           (u.op == Op::Unlink && FolderOf(u.path) == folder);
  });
}

}  // namespace

namespace ce {

bool io_note_write(const char* path, int64_t offset, size_t size) {
  if (detail::injected_write_failure() || (path && detail::card_full_write(std::string(path)))) {
    errno = ENOSPC;
    return false;
  }
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
  if (g_armed && path) NoteWriteLocked(path, offset, size);
  return true;
}

}  // namespace ce

// The descriptor's path is looked up only while the model is armed.
bool ce::detail::note_write_fd(int fd, int64_t offset, size_t size) {
  if (injected_write_failure() || card_full_write(fd)) {
    errno = ENOSPC;
    return false;
  }
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
  if (g_armed) NoteWriteLocked(PathOfFd(fd), offset < 0 ? ::lseek(fd, 0, SEEK_CUR) : offset, size);
  return true;
}

namespace ce {

void io_note_truncate(const char* path, int64_t size) {
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
  if (g_armed && path) NoteTruncateLocked(path, size);
}

void io_cut_point() {
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
}

void io_note_synced(const char* path) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_armed && path) DropFileLocked(path);
}

ssize_t io_write(int fd, const void* data, size_t size, int64_t offset) {
  if (!detail::note_write_fd(fd, offset, size)) return -1;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0
                          ? ::write(fd, p + done, size - done)
                          : ::pwrite(fd, p + done, size - done,
                                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int io_truncate(int fd, int64_t size) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    CountLocked();
    if (g_armed) NoteTruncateLocked(PathOfFd(fd), size);
  }
  return ::ftruncate(fd, static_cast<off_t>(size));
}

int io_sync(int fd) {
  io_cut_point();
  const int rc = ::fsync(fd);
  std::lock_guard<std::mutex> g(g_lock);
  if (rc == 0 && g_armed) DropFileLocked(PathOfFd(fd));
  return rc;
}

int io_rename(const char* from, const char* to) {
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
  Undo u{Op::Rename, from, to, 0, 0, 0, 0, {}, false};
  if (g_armed) u.hadBytes = ReadWhole(to, u.bytes);
  const int rc = ::rename(from, to);
  if (rc == 0 && g_armed) g_log.push_back(std::move(u));
  return rc;
}

int io_unlink(const char* path) {
  std::lock_guard<std::mutex> g(g_lock);
  CountLocked();
  Undo u{Op::Unlink, path, {}, 0, 0, 0, 0, {}, false};
  const bool keep = g_armed && ReadWhole(path, u.bytes);
  const int rc = ::unlink(path);
  if (rc == 0 && keep) g_log.push_back(std::move(u));
  return rc;
}

int io_sync_folder_of(const char* path) {
  const std::string folder = FolderOf(path);
  {
    std::lock_guard<std::mutex> g(g_lock);
    CountLocked();
  }
  const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return -1;
  const int rc = ::fsync(d);
  ::close(d);
  if (rc == 0) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_armed) DropFolderLocked(folder);
  }
  return rc;
}

void power_loss_arm(uint32_t cutAt) {
  std::lock_guard<std::mutex> g(g_lock);
  g_log.clear();
  g_armed = true;
  g_calls = 0;
  g_cutAt = cutAt;
}

void power_loss_cut() {
  std::lock_guard<std::mutex> g(g_lock);
  CutLocked();
}

void power_loss_disarm() {
  std::lock_guard<std::mutex> g(g_lock);
  g_log.clear();
  g_armed = false;
  g_cutAt = 0;
}

}  // namespace ce
