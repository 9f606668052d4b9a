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
#include "ce/devicewide.h"
#include "devicewide_internal.h"
#include "internal.h"

extern char** environ;

namespace {

using namespace ce::detail;

// A process handle is a manual-reset event that the reaper sets at exit;
// the child's record is found through the event object.
struct Child {
  pid_t pid = 0;
  // Set once the child is reaped. From then on the system may give its pid to another process, so
  // TerminateProcess checks this before it sends a signal.
  bool exited = false;
  DWORD exit_code = STILL_ACTIVE;
  // Weak, so the record doesn't keep the event alive; when it expires, the next spawn drops the
  // record.
  std::weak_ptr<KObject> event;
};

// Allocated and never destroyed, as is the map below, so a detached reaper still running while the
// program exits finds them intact. Guards the map and the exit fields of each Child.
std::mutex& children_lock() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<const KObject*, std::shared_ptr<Child>>& children() {
  static auto* c = new std::map<const KObject*, std::shared_ptr<Child>>;
  return *c;
}

// Stands in for the thread handle of a host child; it carries no state of its own.
struct PlainObj : KObject {
  PlainObj() : KObject(Kind::Other) {}
};

}  // namespace

// Splits at spaces and tabs outside quotes; quotes are removed and a backslash has no special
// meaning. The line a "b c" "" gives three arguments: a, b c and an empty one. An unclosed quote
// runs to the end of the line.
std::vector<std::string> ce::split_command_line(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Marks an argument as begun even with no characters in it, which is what keeps "" as an
      // empty argument.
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

namespace {

bool is_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::shared_ptr<Child> lookup_process(HANDLE h) {
  auto o = lookup(h);
  if (!o) return nullptr;
  std::lock_guard lk(children_lock());
  auto it = children().find(o.get());
  // The map is keyed by address, and a freed event's address can be reused by another object.
  // Comparing the live event with the object behind the handle rejects such a stale record.
  if (it == children().end() || it->second->event.lock() != o) return nullptr;
  return it->second;
}

}  // namespace

namespace {

// Compares whole steps between slashes of either kind: a/../b is refused, while a..b is a single
// step and passes.
bool has_parent_step(const std::string& path) {
  size_t i = 0;
  // The bound includes path.size() so that an empty last step is handled too; j then equals the
  // size, i moves past it and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string::npos) j = path.size();
    if (path.compare(i, j - i, "..") == 0) return true;
    i = j + 1;
  }
  return false;
}

// Base 0 takes decimal as well as 0x-prefixed text; std::stoul throws on text that isn't a number.
DWORD to_dword(const std::string& s) { return static_cast<DWORD>(std::stoul(s, nullptr, 0)); }

// Under the broker: the broker starts the program installed under the
// device path in the device root; the process id is the process handle.
BOOL create_device_process(const std::string& program, const std::string& commandLine, DWORD flags,
                           LPPROCESS_INFORMATION info) {
  if (has_parent_step(program)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> answer;
  if (!ce::dev::call({"spawn", program, commandLine, std::to_string(flags)}, answer)) {
    SetLastError(ERROR_NOT_CONNECTED);
    return FALSE;
  }
  if (answer[0] != "ok" || answer.size() < 2) {
    // A refusal may carry the broker's own error code as its second field; without one the general
    // failure is reported.
    SetLastError(answer.size() > 1 ? to_dword(answer[1]) : ERROR_GEN_FAILURE);
    return FALSE;
  }
  const DWORD id = to_dword(answer[1]);
  if (info) {
    info->hProcess = ce::from_h32(id);
    // Unlike the process handle, which is just the id, the thread handle is a new table entry that
    // the caller must close.
    info->hThread = add_handle(std::make_shared<ProcObj>(id, true));
    info->dwProcessId = id;
    info->dwThreadId = id;
  }
  return TRUE;
}

// Returns the slot in the device table, or -1 when there is no table, the handle is of another
// kind or the process isn't listed. Callers then try lookup_process, which knows the children
// spawned on the host.
int device_process(HANDLE h) {
  ce::dev::Table* t = ce::dev::table();
  if (!t) return -1;
  auto o = lookup(h);
  if (!o || o->kind != Kind::Process) return -1;
  ce::dev::Lock lk(t);
  // The static cast inside relies on the Kind::Process check above.
  return ce::dev::find_process(t, static_cast<const ProcObj&>(*o).id);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION info) {
  // A program with a slot in the device table hands the start to the broker; the rest of the
  // function serves a program running alone.
  if (ce::dev::table() && ce::dev::self_slot() >= 0) {
    std::string line = commandLine ? ce::to_utf8(commandLine) : std::string();
    std::string program;
    if (applicationName) {
      program = ce::to_utf8(applicationName);
    } else {
      auto args = ce::split_command_line(line);
      if (args.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      program = args.front();
    }
    return create_device_process(program, line, flags, info);
  }
  std::vector<std::string> args =
      commandLine ? ce::split_command_line(ce::to_utf8(commandLine)) : std::vector<std::string>{};
  std::string program = applicationName ? ce::to_utf8(applicationName) : std::string();
  if (program.empty()) {
    if (args.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Without an application name the first argument names the program and stays in place as
    // argv[0].
    program = args.front();
  } else if (args.empty() || args.front() != program) {
    // Keeps the program as argv[0]: application calc.exe with command line notes.txt becomes
    // calc.exe, notes.txt, while a line that already begins with calc.exe is left alone.
    args.insert(args.begin(), program);
  }
  // Only a bare file name passes, so the path built below can't leave the system folder through a
  // separator or a dot step.
  if (program.find_first_of("/\\:") != std::string::npos || program == "." || program == "..") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string dir = ce::system_dir();
  std::string path = dir + "/" + program;
  if (!is_file(path)) {
    std::string bare = program;
    // A host build may lack the suffix: if tool.exe isn't found, tool is tried. The length test
    // keeps the name .exe itself from shrinking to nothing.
    if (bare.size() > 4 && (bare.ends_with(".exe") || bare.ends_with(".EXE")))
      bare.resize(bare.size() - 4);
    path = dir + "/" + bare;
    if (!is_file(path)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  return ce::spawn_host_program(path, std::move(args), info);
}

BOOL ce::spawn_host_program(const std::string& path, std::vector<std::string> args,
                            LPPROCESS_INFORMATION info, const std::string& directory) {
  std::vector<char*> argv;
  // The pointers lead into args, which this function owns by value, so they stay valid through the
  // spawn. The list must end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // posix_spawn returns its error rather than setting errno, and each failure is reported as file
  // not found.
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Manual reset, so once the child has exited the handle stays signalled for each later wait.
  HANDLE hp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE reaperCopy = nullptr;
  // The reaper signals through its own handle, so the caller may close the process handle while
  // the child still runs.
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
    // Retried when a signal interrupts the wait, otherwise the child would be recorded as ended
    // while still running.
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lk(children_lock());
      child->exited = true;
      // A normal exit gives the program's own code, a death by signal 128 plus the signal number:
      // SIGKILL, 9, gives 137.
      child->exit_code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                           : static_cast<DWORD>(128 + WTERMSIG(status));
    }
    // Signalled only after the exit code is stored, so a thread woken by the handle doesn't read
    // STILL_ACTIVE for an ended child.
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
    // With nowhere to return them, the handles are closed here; the reaper's duplicate keeps the
    // event until the child ends.
    CloseHandle(hp);
    CloseHandle(ht);
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (int slot = device_process(process); slot >= 0 && exitCode) {
    ce::dev::Table* t = ce::dev::table();
    ce::dev::Lock lk(t);
    const auto& p = t->procs[slot];
    *exitCode = p.state == ce::dev::kProcRunning ? STILL_ACTIVE : p.exit_code;
    return TRUE;
  }
  auto p = lookup_process(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lk(children_lock());
  *exitCode = p->exit_code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (device_process(process) >= 0) {
    auto o = lookup(process);
    std::vector<std::string> answer;
    if (!ce::dev::call({"terminate", std::to_string(static_cast<const ProcObj&>(*o).id),
                        std::to_string(exitCode)},
                       answer) ||
        answer[0] != "ok") {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  }
  auto p = lookup_process(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lk(children_lock());
    // Ending a child that is already gone counts as success, and its recorded exit code stays.
    if (p->exited) return TRUE;
  }
  return ::kill(p->pid, SIGKILL) == 0 ? TRUE : FALSE;
}

// Finds only processes listed in the device table; a child spawned on the host isn't found by its
// pid.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  ce::dev::Table* t = ce::dev::table();
  if (t) {
    ce::dev::Lock lk(t);
    if (ce::dev::find_process(t, processId) >= 0) return ce::from_h32(processId);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

namespace {
std::u16string (*g_module_path_source)() = nullptr;
}  // namespace

void ce::set_module_path_source(std::u16string (*source)()) { g_module_path_source = source; }

// Serves only the running program, so a module handle is refused. The path comes from the device
// table, else from the registered source, else from the host executable's name.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
  if (module || !buffer || capacity == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path;
  ce::dev::Table* t = ce::dev::table();
  if (t && ce::dev::self_slot() >= 0) {
    ce::dev::Lock lk(t);
    path = t->procs[ce::dev::self_slot()].path;
  } else if (g_module_path_source) {
    path = g_module_path_source();
  } else {
    // Alone, a program stands in the system folder.
    char host[4096];
    // readlink writes no terminating zero, so the name is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    std::string name = n > 0 ? std::string(host, static_cast<size_t>(n)) : std::string("program");
    name = name.substr(name.find_last_of('/') + 1);
    if (!name.ends_with(".exe")) name += ".exe";
    path = u"\\Windows\\" + ce::from_utf8(name);
  }
  const DWORD n = static_cast<DWORD>(path.size());
  // One place is kept for the terminating zero. A path of 10 characters fits a capacity of 11;
  // with 10 it is cut to 9, 9 is returned and the last error is set.
  const DWORD copied = n < capacity ? n : capacity - 1;
  std::char_traits<char16_t>::copy(buffer, path.data(), copied);
  buffer[copied] = 0;
  if (copied < n) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return copied;
}
