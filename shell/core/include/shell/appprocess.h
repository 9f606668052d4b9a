// The shell's applications: their descriptors from "Unit.xml", the
// processes the shell started from them, and what the shell does to those
// processes (start, suspend, resume, end, notify, close all and wait).
// Every walk and change of the process list holds the manager's lock; no
// window message is sent while it is held.
#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <ce/process.h>
#include <ce/winuser.h>

class ShellDataFile;

struct ApplicationMode {
  struct Parameter {
    std::u16string name, value;
  };
  std::u16string name;
  std::forward_list<Parameter> parameters;
};

// One Application element of the unit description.
struct ApplicationRecord {
  std::u16string fileName, description, bitmap, path;
  uint32_t id = 0;
  std::vector<uint32_t> dependencies;
  std::vector<ApplicationMode> modes;
  std::u16string startupMode;
  int32_t instances = 1;
  int32_t gpsResource = 0;
  std::optional<std::u16string> parameters;  // the start-up list's, or "/ClearMemory"
};

// A process the shell created. The process id doubles as its handle on the
// device; the host keeps a handle of its own, used for waits and exit codes.
class AppProcess {
 public:
  virtual ~AppProcess();
  void Init(const PROCESS_INFORMATION& info);
  DWORD GetProcessId() const { return processId_; }
  DWORD GetThreadId() const { return threadId_; }
  HANDLE ProcessHandle() const { return process_; }
  HANDLE ThreadHandle() const { return thread_; }
  bool IsActive() const;

  uint32_t applicationId = 0;

 private:
  HANDLE process_ = nullptr, thread_ = nullptr;
  DWORD processId_ = 0, threadId_ = 0;
};

constexpr uint32_t kAppShellNotice = 0xFBB;  // wParam 0; lParam 10 suspend, 11 resume
constexpr uint32_t kAppCloseNotice = 0x800F;
constexpr uint32_t kAppNavigation = 133;
constexpr uint32_t kAppMedia = 134;
constexpr uint32_t kAppNavigationAlt = 175;

class CAppProcessManager {
 public:
  // Starts a program: the device path, its command line (null for none).
  using Starter = std::function<BOOL(const std::u16string& path, const char16_t* commandLine,
                                     PROCESS_INFORMATION& info)>;

  // `store` gives the clear-memory setting; `starter` defaults to CreateProcessW.
  explicit CAppProcessManager(ShellDataFile* store = nullptr, Starter starter = {});
  ~CAppProcessManager();  // deletes the records, never ends a process
  CAppProcessManager(const CAppProcessManager&) = delete;
  CAppProcessManager& operator=(const CAppProcessManager&) = delete;

  void AddRecord(std::unique_ptr<ApplicationRecord> record);
  ApplicationRecord* FindById(uint32_t id);
  ApplicationRecord* FindDescriptorByName(const std::u16string& fileName);
  ApplicationRecord* DescriptorAt(size_t index);
  size_t DescriptorCount() const { return descriptors_.size(); }

  // A copy of what the caller needs of a record: the list may change after.
  struct ProcessView {
    uint32_t applicationId = 0;
    DWORD processId = 0;
  };
  std::optional<ProcessView> FindProcess(DWORD processId);
  std::optional<ProcessView> FindProcessByApp(uint32_t applicationId);
  std::vector<ProcessView> Processes();

  // 0, 87 for an unknown application or a path outside the device root,
  // else the platform's error of the start.
  uint32_t RunApplication(uint32_t applicationId, DWORD& processId);
  uint32_t SuspendApplication(DWORD processId);
  uint32_t ResumeApplication(DWORD processId);
  void ResumeAll();
  uint32_t TerminateApplication(DWORD processId);
  uint32_t InitializeApplication(DWORD processId);
  void RemoveProcess(DWORD processId);

  // 0xFBB/10 sent to every started process's window, after the lock is let go.
  void NotifySuspend();
  void PostToApplication(uint32_t applicationId, UINT message, WPARAM w, LPARAM l);
  uint32_t ActivateProcess(DWORD processId);
  uint32_t ActivateApplication(uint32_t applicationId);
  // The window and the windows it owns to the front, shown; 6 when that
  // fails.
  static uint32_t ShowWindowFront(HWND window);
  // After an application ended: when no window is in front or the one in
  // front is gone with its program, the navigation application's window is
  // shown in front, so the keys have somewhere to go. Whether it did.
  bool RecoverForeground();

  // 0x800F, WM_CLOSE, WM_QUIT to each window; application 134 a second
  // WM_QUIT 500 ms later.
  void CloseAll();
  uint32_t CountRunning();
  bool IsApplicationRunning(uint32_t applicationId);
  // Polls every 100 ms until none runs or `timeoutMs` of the clock passed.
  bool WaitAllEnded(uint32_t timeoutMs);

  // The window of a process: its first visible top-level window, else the
  // last one enumerated; null when it has none.
  static HWND WindowOf(DWORD processId);

 private:
  AppProcess* FindLocked(DWORD processId);
  std::vector<HWND> WindowsLocked();

  ShellDataFile* store_;
  Starter starter_;
  std::list<std::unique_ptr<ApplicationRecord>> descriptors_;
  std::list<std::unique_ptr<AppProcess>> processes_;
  std::recursive_mutex lock_;
};

// A descriptor's command path ("path\file") when it names a program inside
// the device root: absolute, no "." or ".." step, no drive or stream colon.
std::optional<std::u16string> ApplicationCommandPath(const ApplicationRecord& record);
