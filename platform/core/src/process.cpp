// Child processes for CreateProcessW: posix_spawn of a system-folder
// program with an argument vector (no shell), a reaper thread per child
// that records the exit code and signals the process handle.
#include "ce/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct ProcessObj : Waitable {
  ProcessObj() : Waitable(Kind::Other) {}
  DWORD try_acquire(DWORD, uint64_t) override { return exited ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  pid_t pid = 0;
  bool exited = false;
  DWORD exit_code = STILL_ACTIVE;
};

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

std::shared_ptr<ProcessObj> lookup_process(HANDLE h) {
  auto o = lookup(h);
  if (!o || o->kind != Kind::Other) return nullptr;
  return std::dynamic_pointer_cast<ProcessObj>(o);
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
  auto obj = std::make_shared<ProcessObj>();
  obj->pid = pid;
  std::thread([obj] {
    int status = 0;
    while (::waitpid(obj->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lk(klock());
    obj->exited = true;
    obj->exit_code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                       : static_cast<DWORD>(128 + WTERMSIG(status));
    kcv().notify_all();
  }).detach();
  HANDLE hp = add_handle(obj);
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
  std::lock_guard lk(klock());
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
    std::lock_guard lk(klock());
    if (p->exited) return TRUE;
  }
  return ::kill(p->pid, SIGKILL) == 0 ? TRUE : FALSE;
}
