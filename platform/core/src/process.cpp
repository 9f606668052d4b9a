// Child processes for CreateProcessW: posix_spawn of a system-folder
// program with an argument vector (no shell), a reaper thread per child
// that records the exit code and signals the process handle.
#include "ce/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/error.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "internal.h"

extern char** environ;

namespace {

using namespace ce::detail;

// A process handle is a manual-reset event that the reaper sets at exit;
// the child's record is found through the event object.
struct Child {
  pid_t pid = 0;
  bool exited = false;
  DWORD exit_code = STILL_ACTIVE;
  std::weak_ptr<KObject> event;
};

std::mutex& children_lock() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<const KObject*, std::shared_ptr<Child>>& children() {
  static auto* c = new std::map<const KObject*, std::shared_ptr<Child>>;
  return *c;
}

struct PlainObj : KObject {
  PlainObj() : KObject(Kind::Other) {}
};

std::vector<std::string> split_args(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

bool is_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::shared_ptr<Child> lookup_process(HANDLE h) {
  auto o = lookup(h);
  if (!o) return nullptr;
  std::lock_guard lk(children_lock());
  auto it = children().find(o.get());
  if (it == children().end() || it->second->event.lock() != o) return nullptr;
  return it->second;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION info) {
  std::vector<std::string> args =
      commandLine ? split_args(ce::to_utf8(commandLine)) : std::vector<std::string>{};
  std::string program = applicationName ? ce::to_utf8(applicationName) : std::string();
  if (program.empty()) {
    if (args.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    program = args.front();
  } else if (args.empty() || args.front() != program) {
    args.insert(args.begin(), program);
  }
  if (program.find_first_of("/\\:") != std::string::npos || program == "." || program == "..") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string dir = ce::system_dir();
  std::string path = dir + "/" + program;
  if (!is_file(path)) {
    std::string bare = program;
    if (bare.size() > 4 && (bare.ends_with(".exe") || bare.ends_with(".EXE")))
      bare.resize(bare.size() - 4);
    path = dir + "/" + bare;
    if (!is_file(path)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  HANDLE hp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE reaperCopy = nullptr;
  DuplicateHandle(GetCurrentProcess(), hp, GetCurrentProcess(), &reaperCopy, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  auto child = std::make_shared<Child>();
  child->pid = pid;
  child->event = lookup(hp);
  {
    std::lock_guard lk(children_lock());
    // Forget children whose handles are all closed.
    for (auto it = children().begin(); it != children().end();)
      it = it->second->event.expired() ? children().erase(it) : std::next(it);
    children()[lookup(hp).get()] = child;
  }
  std::thread([child, reaperCopy] {
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lk(children_lock());
      child->exited = true;
      child->exit_code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                           : static_cast<DWORD>(128 + WTERMSIG(status));
    }
    SetEvent(reaperCopy);
    CloseHandle(reaperCopy);
  }).detach();
  HANDLE ht = add_handle(std::make_shared<PlainObj>());
  if (info) {
    info->hProcess = hp;
    info->hThread = ht;
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  } else {
    CloseHandle(hp);
    CloseHandle(ht);
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = lookup_process(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lk(children_lock());
  *exitCode = p->exit_code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT) {
  auto p = lookup_process(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lk(children_lock());
    if (p->exited) return TRUE;
  }
  return ::kill(p->pid, SIGKILL) == 0 ? TRUE : FALSE;
}
