#include "shell/appprocess.h"

#include <ce/error.h>
#include <ce/kernel.h>
#include <ce/time.h>

#include "shell/shelldatafile.h"
#include "shell/systemsettings.h"

#ifndef WM_CLOSE
#define WM_CLOSE 0x0010u
#endif
#ifndef WM_QUIT
#define WM_QUIT 0x0012u
#endif

namespace {
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kInvalidHandle = 6;
constexpr DWORD kStillActive = 259;
}  // namespace

AppProcess::~AppProcess() {
  if (thread_) CloseHandle(thread_);
  if (process_) CloseHandle(process_);
}

void AppProcess::Init(const PROCESS_INFORMATION& info) {
  process_ = info.hProcess;
  thread_ = info.hThread;
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
}

bool AppProcess::IsActive() const {
  DWORD code = 0;
  return GetExitCodeProcess(process_, &code) && code == kStillActive;
}

std::optional<std::u16string> ApplicationCommandPath(const ApplicationRecord& r) {
  std::u16string path = r.path;
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  const std::u16string full = path + u"\\" + r.fileName;
  if (r.fileName.empty() || full.front() != u'\\' || full.find(u':') != std::u16string::npos)
    return std::nullopt;
  // Each step between separators must name something: no "." or "..".
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = full.size();
    const std::u16string step = full.substr(start, end - start);
    if (step.empty() || step == u"." || step == u"..") return std::nullopt;
    start = end + 1;
  }
  return full;
}

CAppProcessManager::CAppProcessManager(ShellDataFile* store, Starter starter)
    : store_(store), starter_(std::move(starter)) {
  if (!starter_) {
    starter_ = [](const std::u16string& path, const char16_t* line, PROCESS_INFORMATION& info) {
      std::u16string args = line ? line : u"";
      return CreateProcessW(path.c_str(), line ? args.data() : nullptr, nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, nullptr, &info);
    };
  }
}

CAppProcessManager::~CAppProcessManager() = default;

void CAppProcessManager::AddRecord(std::unique_ptr<ApplicationRecord> record) {
  std::lock_guard g(lock_);
  descriptors_.push_back(std::move(record));
}

ApplicationRecord* CAppProcessManager::FindById(uint32_t id) {
  std::lock_guard g(lock_);
  for (auto& d : descriptors_)
    if (d->id == id) return d.get();
  return nullptr;
}

ApplicationRecord* CAppProcessManager::FindDescriptorByName(const std::u16string& fileName) {
  std::lock_guard g(lock_);
  for (auto& d : descriptors_)
    if (d->fileName == fileName) return d.get();
  return nullptr;
}

ApplicationRecord* CAppProcessManager::DescriptorAt(size_t index) {
  std::lock_guard g(lock_);
  for (auto& d : descriptors_)
    if (index-- == 0) return d.get();
  return nullptr;
}

AppProcess* CAppProcessManager::FindLocked(DWORD processId) {
  for (auto& p : processes_)
    if (p->GetProcessId() == processId) return p.get();
  return nullptr;
}

std::optional<CAppProcessManager::ProcessView> CAppProcessManager::FindProcess(DWORD processId) {
  std::lock_guard g(lock_);
  if (AppProcess* p = FindLocked(processId)) return ProcessView{p->applicationId, processId};
  return std::nullopt;
}

std::optional<CAppProcessManager::ProcessView> CAppProcessManager::FindProcessByApp(
    uint32_t applicationId) {
  std::lock_guard g(lock_);
  for (auto& p : processes_)
    if (p->applicationId == applicationId) return ProcessView{applicationId, p->GetProcessId()};
  return std::nullopt;
}

std::vector<CAppProcessManager::ProcessView> CAppProcessManager::Processes() {
  std::lock_guard g(lock_);
  std::vector<ProcessView> all;
  for (auto& p : processes_) all.push_back({p->applicationId, p->GetProcessId()});
  return all;
}

uint32_t CAppProcessManager::RunApplication(uint32_t applicationId, DWORD& processId) {
  std::lock_guard g(lock_);
  ApplicationRecord* d = FindById(applicationId);
  if (!d) return kInvalidParameter;
  const std::optional<std::u16string> path = ApplicationCommandPath(*d);
  if (!path) return kInvalidParameter;
  if ((applicationId == kAppNavigation || applicationId == kAppNavigationAlt) && store_) {
    int32_t clear = 0;
    if (store_->Get(kSetClearMemory, clear) && clear != 0) d->parameters = u"/ClearMemory";
    store_->Set(kSetClearMemory, int32_t{0});
  }
  PROCESS_INFORMATION info{};
  if (!starter_(*path, d->parameters ? d->parameters->c_str() : nullptr, info))
    return GetLastError();
  auto record = std::make_unique<AppProcess>();
  record->Init(info);
  record->applicationId = applicationId;
  processId = info.dwProcessId;
  processes_.push_back(std::move(record));
  return 0;
}

uint32_t CAppProcessManager::SuspendApplication(DWORD processId) {
  std::lock_guard g(lock_);
  AppProcess* p = FindLocked(processId);
  if (!p) return kInvalidParameter;
  return SuspendThread(p->ThreadHandle()) == static_cast<DWORD>(-1) ? GetLastError() : 0;
}

uint32_t CAppProcessManager::ResumeApplication(DWORD processId) {
  std::lock_guard g(lock_);
  AppProcess* p = FindLocked(processId);
  if (!p) return kInvalidParameter;
  return ResumeThread(p->ThreadHandle()) == static_cast<DWORD>(-1) ? GetLastError() : 0;
}

void CAppProcessManager::ResumeAll() {
  for (const ProcessView& v : Processes()) ResumeApplication(v.processId);
}

uint32_t CAppProcessManager::TerminateApplication(DWORD processId) {
  std::lock_guard g(lock_);
  AppProcess* p = FindLocked(processId);
  if (!p) return kInvalidParameter;
  return TerminateProcess(p->ProcessHandle(), 0) ? 0 : GetLastError();
}

uint32_t CAppProcessManager::InitializeApplication(DWORD) { return GetLastError(); }

void CAppProcessManager::RemoveProcess(DWORD processId) {
  std::lock_guard g(lock_);
  for (auto it = processes_.begin(); it != processes_.end(); ++it) {
    if ((*it)->GetProcessId() == processId) {
      processes_.erase(it);
      return;
    }
  }
}

HWND CAppProcessManager::WindowOf(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND visible = nullptr, last = nullptr;
  } search{processId};
  EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != s->processId) return TRUE;
        s->last = w;
        if (IsWindowVisible(w)) {
          s->visible = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.visible ? search.visible : search.last;
}

std::vector<HWND> CAppProcessManager::WindowsLocked() {
  std::vector<HWND> windows;
  for (auto& p : processes_)
    if (HWND w = WindowOf(p->GetProcessId())) windows.push_back(w);
  return windows;
}

void CAppProcessManager::NotifySuspend() {
  std::vector<HWND> windows;
  {
    std::lock_guard g(lock_);
    windows = WindowsLocked();
  }
  // A hung application blocks here, not every other user of the list.
  for (HWND w : windows) SendMessageW(w, kAppShellNotice, 0, 10);
}

void CAppProcessManager::PostToApplication(uint32_t applicationId, UINT message, WPARAM w,
                                           LPARAM l) {
  const std::optional<ProcessView> p = FindProcessByApp(applicationId);
  if (!p) return;
  if (HWND window = WindowOf(p->processId)) PostMessageW(window, message, w, l);
}

uint32_t CAppProcessManager::ActivateProcess(DWORD processId) {
  if (!FindProcess(processId)) return kInvalidParameter;
  HWND w = WindowOf(processId);
  if (!w) return kInvalidParameter;
  // The low bit: the window with the windows it owns.
  return SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(w) | 1))
             ? 0
             : kInvalidHandle;
}

uint32_t CAppProcessManager::ActivateApplication(uint32_t applicationId) {
  const std::optional<ProcessView> p = FindProcessByApp(applicationId);
  return p ? ActivateProcess(p->processId) : kInvalidParameter;
}

namespace {
// A window of any program that still exists.
bool Exists(HWND w) { return w && GetWindowThreadProcessId(w, nullptr) != 0; }
}  // namespace

uint32_t CAppProcessManager::ShowWindowFront(HWND window) {
  if (!Exists(window)) return kInvalidHandle;
  ShowWindow(window, SW_SHOW);
  return SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1))
             ? 0
             : kInvalidHandle;
}

bool CAppProcessManager::RecoverForeground() {
  if (Exists(GetForegroundWindow())) return false;
  const std::optional<ProcessView> nav = FindProcessByApp(kAppNavigation);
  if (!nav) return false;
  HWND w = WindowOf(nav->processId);
  return w && ShowWindowFront(w) == 0;
}

void CAppProcessManager::CloseAll() {
  std::lock_guard g(lock_);
  for (auto& p : processes_) {
    HWND w = WindowOf(p->GetProcessId());
    if (!w) continue;
    PostMessageW(w, kAppCloseNotice, 0, 0);
    PostMessageW(w, WM_CLOSE, 0, 0);
    PostMessageW(w, WM_QUIT, 0, 0);
    if (p->applicationId == kAppMedia) {
      Sleep(500);
      PostMessageW(w, WM_QUIT, 0, 0);
    }
  }
}

uint32_t CAppProcessManager::CountRunning() {
  std::lock_guard g(lock_);
  uint32_t n = 0;
  for (auto& p : processes_) n += p->IsActive() ? 1 : 0;
  return n;
}

bool CAppProcessManager::IsApplicationRunning(uint32_t applicationId) {
  std::lock_guard g(lock_);
  for (auto& p : processes_)
    if (p->applicationId == applicationId && p->IsActive()) return true;
  return false;
}

bool CAppProcessManager::WaitAllEnded(uint32_t timeoutMs) {
  // Timed on the clock, not by counting sleeps: a sleep that wakes late
  // (a busy system) would stretch the wait past its limit.
  const DWORD start = GetTickCount();
  while (CountRunning() != 0 && GetTickCount() - start < timeoutMs) Sleep(100);
  return CountRunning() == 0;
}
