// The device connection, remote calls and file operations of the wizard.
#include "uplift/fwrapi.h"

#include <ce/codepage.h>
#include <ce/files.h>
#include <ce/pcpaths.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "remote/remoteapi.h"
#include "upliftids.h"
#include "uplift/progress.h"

namespace uplift {

namespace {

constexpr DWORD kBadHandle = 0xFFFFFFFFu;
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kAlreadyExists = 183;

// The device's 560-byte find record.
struct DeviceFind {
  DWORD attributes;
  FILETIME times[3];
  DWORD sizeHigh;
  DWORD sizeLow;
  DWORD oid;
  WCHAR name[260];
};
static_assert(sizeof(DeviceFind) == 560);

uint64_t SizeOf(const DeviceFind& f) {
  return (static_cast<uint64_t>(f.sizeHigh) << 32) | f.sizeLow;
}

std::u16string NameOf(const WCHAR* name, size_t capacity) {
  size_t n = 0;
  while (n < capacity && name[n]) ++n;
  return std::u16string(name, n);
}

// "\HDD\a\b.txt" -> "\HDD\a\" (empty when there is no backslash).
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string Joined(std::u16string folder, const std::u16string& name) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + name;
}

class PcFile {
 public:
  explicit PcFile(HANDLE h) : h_(h) {}
  ~PcFile() { Close(); }
  PcFile(const PcFile&) = delete;
  PcFile& operator=(const PcFile&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  void Close() {
    if (ok()) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

std::atomic<DeviceWait> g_wait{nullptr};

void Wait(DWORD ms) {
  if (DeviceWait wait = g_wait.load()) {
    wait(ms);
  } else {
    Sleep(ms);
  }
}

std::mutex g_instanceLock;
ovnCFWRAPI* g_instance = nullptr;

}  // namespace

void SetDeviceWait(DeviceWait wait) { g_wait = wait; }

namespace {
std::atomic<DeviceCopy> g_copy{nullptr};
}  // namespace

void SetDeviceCopy(DeviceCopy copy) { g_copy = copy; }
void WaitOnDevice(DWORD ms) { Wait(ms); }

void ThrowDeviceError(const char* format, const std::vector<FormatArg>& args) {
  const std::u16string wide = ce::from_ansi(format);
  const std::u16string text = FormatFits(wide, args, FormatRules::kNarrow)
                                  ? FillFormat(wide, args, FormatRules::kNarrow)
                                  : wide;
  throw std::runtime_error(ce::to_ansi(text.c_str()));
}

ovnCFWRAPI::ovnCFWRAPI() : m_pRemote(ovnCRemoteAPIFx::Create()) {
  if (!m_pRemote) throw std::bad_alloc();
  m_pRemote->Upcount();
}

ovnCFWRAPI::~ovnCFWRAPI() { m_pRemote->Downcount(); }

ovnCFWRAPI* GetFWRAPI() {
  std::lock_guard lk(g_instanceLock);
  if (!g_instance) {
    g_instance = new ovnCFWRAPI;
    g_instance->AddRef();  // the process's own reference
  }
  g_instance->AddRef();
  return g_instance;
}

void ovnCFWRAPI::ConnectAndUnloadShell() {
  m_hDeviceKey = 0;
  m_lastProgress = 0xFFFFFFFFu;
  ShowStatus(kTextConnecting);
  LONG status = -1;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    status = -1;
    m_pRemote->OpenConnection("USBKSD", &status);
    Wait(500);
    if (status == 0) {
      DWORD key = 0;
      if (m_pRemote->RegOpenKeyEx(kDeviceLocalMachine, kQuickbarKey, &key) == 0) {
        m_hDeviceKey = key;
        break;
      }
      m_pRemote->CloseConnection();
    }
    LogText(kTextConnectTry, {Arg(attempt)});
    Wait(1000);
  }
  if (status != 0) {
    ShowStatus(kTextNotConnected);
    throw std::runtime_error("Unit not connected\n");
  }
  ShowStatus(kTextUnloadingShell);
  const DWORD unload = 1;
  if (m_hDeviceKey == 0 ||
      m_pRemote->RegSetValueEx(m_hDeviceKey, u"Mode", REG_DWORD,
                               reinterpret_cast<const BYTE*>(&unload), 4) != 0) {
    ShowStatus(kTextUnloadFailed);
    throw std::runtime_error("Failed to unload shell");
  }
  for (int polls = 0; polls < kShellPolls; ++polls) {
    DWORD mode = 0, type = 0, size = 4;
    if (m_pRemote->RegQueryValueEx(m_hDeviceKey, u"Mode", &type, reinterpret_cast<BYTE*>(&mode),
                                   &size) != 0 ||
        mode == 3)
      return;
    LogText(kTextShellPoll, {Arg(polls), Arg(static_cast<uint32_t>(mode))});
    Wait(1000);
  }
}

HRESULT ovnCFWRAPI::Disconnect() {
  if (m_hDeviceKey) {
    try {
      m_pRemote->RegCloseKey(m_hDeviceKey);
    } catch (...) {
    }
  }
  m_pRemote->CloseConnection();
  return m_pRemote->Disconnect();
}

void ovnCFWRAPI::InvokeRemote(const std::u16string& function, DWORD inSize, const BYTE* in,
                              DWORD* outSize, BYTE** out) {
  const HRESULT hr =
      m_pRemote->InvokeFunction(m_bstrHandler.c_str(), function.c_str(), inSize, in, outSize, out);
  if (hr != 0)
    ThrowDeviceError("Fail call remote function %ls Error=%x",
                     {Arg(function), Arg(static_cast<uint32_t>(m_pRemote->GetLastCallError()))});
}

uint64_t ovnCFWRAPI::FreeSpace(const char16_t* path, WORD text, const char* failure) {
  uint64_t caller = 0, total = 0, free = 0;
  if (m_pRemote->GetDiskFreeSpaceEx(path, &caller, &total, &free) != 1)
    throw std::runtime_error(failure);
  LogText(text, {Arg(free)});
  return free;
}

uint64_t ovnCFWRAPI::GetHDDFreeSpace() {
  return FreeSpace(u"\\HDD", kTextHddFree, "\nGetHDDFreeSpace failed");
}

uint64_t ovnCFWRAPI::GetObjectStoreFreeSpace() {
  return FreeSpace(u"\\", kTextStoreFree, "GetObjectStoreFreeSpace failed");
}

uint64_t ovnCFWRAPI::GetDeviceFileSize(const std::u16string& path) {
  const DWORD h =
      m_pRemote->CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == kBadHandle || h == 0) return 0;
  DWORD high = 0;
  const DWORD low = m_pRemote->GetFileSize(h, &high);
  m_pRemote->CloseHandle(h);
  return (static_cast<uint64_t>(high) << 32) | low;
}

bool ovnCFWRAPI::DeviceFileOpens(const std::u16string& path) {
  const DWORD h =
      m_pRemote->CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == kBadHandle || h == 0) return false;
  m_pRemote->CloseHandle(h);
  return true;
}

void ovnCFWRAPI::WriteProgress(uint32_t percent) {
  if (!m_hDeviceKey || percent == m_lastProgress) return;
  if (m_pRemote->RegSetValueEx(m_hDeviceKey, u"Progress", REG_DWORD,
                               reinterpret_cast<const BYTE*>(&percent), 4) == 0)
    m_lastProgress = percent;
}

// ---- files -----------------------------------------------------------------

void ovnCFWRAPI::CreateDeviceDirectory(const std::u16string& path) {
  std::u16string dir = FolderOf(path);
  if (dir.empty() || dir == u"\\") throw std::runtime_error("Couldn't create directory");
  dir.pop_back();
  if (m_pRemote->CreateDirectory(dir.c_str())) return;
  DWORD error = m_pRemote->GetLastCallError();
  if (error == kAlreadyExists) return;
  if (error == kPathNotFound) {
    CreateDeviceDirectory(dir);
    if (m_pRemote->CreateDirectory(dir.c_str())) return;
    error = m_pRemote->GetLastCallError();
  }
  ThrowDeviceError("Couldn't create directory %ls (%x)",
                   {Arg(dir), Arg(static_cast<uint32_t>(error))});
}

uint64_t ovnCFWRAPI::GetDeviceDirectorySize(const std::u16string& dir) {
  DeviceFind find{};
  const DWORD h = m_pRemote->FindFirstFile(Joined(dir, u"*.*").c_str(), &find);
  if (h == kBadHandle || h == 0) return ~uint64_t{0};
  uint64_t sum = 0;
  do {
    if (!(find.attributes & FILE_ATTRIBUTE_DIRECTORY)) sum += SizeOf(find);
  } while (m_pRemote->FindNextFile(h, &find));
  m_pRemote->FindClose(h);
  return sum;
}

void ovnCFWRAPI::CopyDirectoryToDevice(const std::u16string& pcDir,
                                       const std::u16string& deviceDir) {
  WIN32_FIND_DATAW find{};
  HANDLE h = FindFirstFileW(Joined(pcDir, u"*.*").c_str(), &find);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("Source directory not found");
  struct Closer {
    HANDLE h;
    ~Closer() { FindClose(h); }
  } closer{h};
  CreateDeviceDirectory(Joined(deviceDir, u"x"));
  do {
    if (find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string name = NameOf(find.cFileName, MAX_PATH);
    CopyFileToDevice(Joined(pcDir, name), Joined(deviceDir, name));
  } while (FindNextFileW(h, &find));
}

void ovnCFWRAPI::DeleteDeviceDirectoryFiles(const std::u16string& deviceDir) {
  DeviceFind find{};
  const DWORD h = m_pRemote->FindFirstFile(Joined(deviceDir, u"*.*").c_str(), &find);
  if (h == kBadHandle || h == 0) return;
  do {
    if (find.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    try {
      DeleteDeviceFile(Joined(deviceDir, NameOf(find.name, 260)));
    } catch (const std::exception& e) {
      LogException(e.what());
    }
  } while (m_pRemote->FindNextFile(h, &find));
  m_pRemote->FindClose(h);
}

bool ovnCFWRAPI::DevicePathExists(const std::u16string& path) {
  return m_pRemote->GetFileAttributes(path.c_str()) != kBadHandle;
}

namespace {

std::vector<std::u16string> DeviceEntries(ovnCRemoteAPI* remote, const std::u16string& dir,
                                          bool folders) {
  std::vector<std::u16string> names;
  DeviceFind find{};
  const DWORD h = remote->FindFirstFile(Joined(dir, u"*.*").c_str(), &find);
  if (h == kBadHandle || h == 0) return names;
  do {
    const std::u16string name = NameOf(find.name, 260);
    if (((find.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders && name != u"." &&
        name != u"..")
      names.push_back(name);
  } while (remote->FindNextFile(h, &find));
  remote->FindClose(h);
  return names;
}

}  // namespace

std::vector<std::u16string> ovnCFWRAPI::DeviceSubfolders(const std::u16string& dir) {
  return DeviceEntries(m_pRemote, dir, true);
}

std::vector<std::u16string> ovnCFWRAPI::DeviceFiles(const std::u16string& dir) {
  return DeviceEntries(m_pRemote, dir, false);
}

void ovnCFWRAPI::CopyDeviceFile(const std::u16string& from, const std::u16string& to) {
  const DeviceCopy copy = g_copy.load();
  const BOOL copied = copy ? copy(m_pRemote, from.c_str(), to.c_str())
                           : m_pRemote->CopyFile(from.c_str(), to.c_str(), FALSE);
  if (copied == 1) return;
  ThrowDeviceError("Couldn't copy %ls to %ls (%x)",
                   {Arg(from), Arg(to), Arg(static_cast<uint32_t>(m_pRemote->GetLastCallError()))});
}

void ovnCFWRAPI::MoveDevicePath(const std::u16string& from, const std::u16string& to) {
  if (m_pRemote->MoveFile(from.c_str(), to.c_str()) == 1) return;
  ThrowDeviceError("Couldn't move %ls to %ls (%x)",
                   {Arg(from), Arg(to), Arg(static_cast<uint32_t>(m_pRemote->GetLastCallError()))});
}

void ovnCFWRAPI::RemoveDeviceDirectory(const std::u16string& dir) {
  DeleteDeviceDirectoryFiles(dir);
  m_pRemote->RemoveDirectory(dir.c_str());
}

void ovnCFWRAPI::MakeObjectStoreTempName(std::u16string* name) {
  WCHAR temp[MAX_PATH] = {};
  const std::u16string folder = GetProgramFolder();
  if (!GetTempFileNameW(folder.c_str(), u"FW", 0, temp))
    ThrowDeviceError("GetTempFileName failed %x", {Arg(static_cast<uint32_t>(GetLastError()))});
  DeleteFileW(temp);
  const std::u16string full = NameOf(temp, MAX_PATH);
  const size_t slash = full.find_last_of(u"\\/");
  *name = u"\\" + (slash == std::u16string::npos ? full : full.substr(slash + 1));
  m_temporaries.push_back(*name);
}

void ovnCFWRAPI::RemoveStaleTemporaries() {
  const auto lower = [](std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return text;
  };
  std::vector<std::u16string> stale;
  DeviceFind find{};
  const DWORD h = m_pRemote->FindFirstFile(u"\\*.*", &find);
  if (h == kBadHandle || h == 0) return;
  do {
    const std::u16string name = lower(NameOf(find.name, 260));
    if (!(find.attributes & FILE_ATTRIBUTE_DIRECTORY) && name.starts_with(u"fw") &&
        name.ends_with(u".tmp"))
      stale.push_back(u"\\" + NameOf(find.name, 260));
  } while (m_pRemote->FindNextFile(h, &find));
  m_pRemote->FindClose(h);
  for (const std::u16string& path : stale) {
    LogWide(u"Removing %ls, left by an earlier run\n", {Arg(path)});
    try {
      DeleteDeviceFile(path);
    } catch (const std::exception& e) {
      LogException(e.what());
    }
  }
}

void ovnCFWRAPI::RemoveTemporaries() {
  std::vector<std::u16string> names;
  names.swap(m_temporaries);
  for (const std::u16string& name : names) {
    try {
      DeleteDeviceFile(name);  // one moved to its place is gone already
    } catch (const std::exception& e) {
      LogException(e.what());
    }
  }
}

void ovnCFWRAPI::ClearDeviceReadOnly(const std::u16string& path) {
  const DWORD attributes = m_pRemote->GetFileAttributes(path.c_str());
  if (attributes == kBadHandle) return;
  if (!m_pRemote->SetFileAttributes(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
    ThrowDeviceError("Couldn't clear ReadOnly attribute (%ls) %d",
                     {Arg(path), Arg(static_cast<int32_t>(m_pRemote->GetLastCallError()))});
}

void ovnCFWRAPI::DeleteDeviceFile(const std::u16string& path) {
  if (!DeviceFileOpens(path)) return;
  ClearDeviceReadOnly(path);
  ShowFileLineFmt(u"%s", {Arg(path)});
  if (!m_pRemote->DeleteFile(path.c_str())) throw std::runtime_error("Couldn't delete file");
  ShowFileLineFmt(u"");
}

void ovnCFWRAPI::CopyFileToDevice(const std::u16string& pcPath, const std::u16string& devicePath) {
  ShowFileLineFmt(u"%s", {Arg(pcPath)});
  std::vector<BYTE> buffer(kTransferBuffer);
  PcFile pc(CreateFileW(pcPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                        nullptr));
  if (!pc.ok())
    ThrowDeviceError("Couldn't copy file from PC (%x)\n",
                     {Arg(static_cast<uint32_t>(GetLastError()))});
  DWORD sizeHigh = 0;
  const DWORD sizeLow = GetFileSize(pc.get(), &sizeHigh);
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  ClearDeviceReadOnly(devicePath);
  DWORD h =
      m_pRemote->CreateFile(devicePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  if (h == kBadHandle && m_pRemote->GetLastCallError() == kPathNotFound) {
    CreateDeviceDirectory(devicePath);
    h = m_pRemote->CreateFile(devicePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  }
  if (h == kBadHandle)
    ThrowDeviceError("Couldn't copy file to unit (%x)\n",
                     {Arg(static_cast<uint32_t>(m_pRemote->GetLastCallError()))});
  const DWORD start = GetTickCount();
  uint64_t written = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pc.get(), buffer.data(), kTransferBuffer, &got, nullptr) || got == 0) break;
    DWORD done = 0;
    while (done < got) {
      DWORD wrote = 0;
      if (!m_pRemote->WriteFile(h, buffer.data() + done, got - done, &wrote) || wrote == 0) {
        const DWORD error = m_pRemote->GetLastCallError();
        m_pRemote->CloseHandle(h);
        ThrowDeviceError("Fail when write to file: 0x%x", {Arg(static_cast<uint32_t>(error))});
      }
      done += wrote;
      written += wrote;
      const uint64_t rate = written * 1000 / (static_cast<uint64_t>(GetTickCount() - start) + 1);
      const uint32_t percent = size ? static_cast<uint32_t>(written * 100 / size) : 100;
      ReportProgress(percent, wrote, [this](uint32_t overall) { WriteProgress(overall); });
      LogText(kTextCopyRate, {Arg(percent), Arg(rate / 1024)});
    }
  }
  m_pRemote->CloseHandle(h);
  if (!DeviceFileOpens(devicePath)) throw std::runtime_error("File not copied");
  pc.Close();
  ShowFileLineFmt(u"");
  ReportProgress(0, 0, [this](uint32_t overall) { WriteProgress(overall); });
}

void ovnCFWRAPI::CopyFileFromDevice(const std::u16string& pcPath,
                                    const std::u16string& devicePath) {
  std::vector<BYTE> buffer(kTransferBuffer);
  PcFile pc(CreateFileW(pcPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                        nullptr));
  if (!pc.ok()) throw std::runtime_error("Couldn't copy file to PC");
  const DWORD h =
      m_pRemote->CreateFile(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS, 0);
  if (h == kBadHandle || h == 0) {
    pc.Close();
    DeleteFileW(pcPath.c_str());
    throw std::runtime_error("Couldn't copy file to PC");
  }
  bool failed = false;
  for (;;) {
    DWORD got = 0;
    if (!m_pRemote->ReadFile(h, buffer.data(), kTransferBuffer, &got) || got == 0) break;
    // A PC write that fails ends the copy as failed: a full disk must not
    // leave a short copy that looks whole.
    DWORD done = 0;
    while (done < got) {
      DWORD wrote = 0;
      if (!WriteFile(pc.get(), buffer.data() + done, got - done, &wrote, nullptr) || wrote == 0) {
        failed = true;
        break;
      }
      done += wrote;
    }
    if (failed) break;
  }
  m_pRemote->CloseHandle(h);
  if (failed) {
    pc.Close();
    DeleteFileW(pcPath.c_str());
    throw std::runtime_error("Couldn't write file to PC");
  }
  FlushFileBuffers(pc.get());
  pc.Close();
}

void ovnCFWRAPI::MoveFileFromObjectStore(const std::u16string& src, const std::u16string& dst) {
  if (!DeviceFileOpens(src))
    ThrowDeviceError(
        "Couldn't move file from object store2:%d \n%ls\n%ls\n",
        {Arg(static_cast<int32_t>(m_pRemote->GetLastCallError())), Arg(src), Arg(dst)});
  ClearDeviceReadOnly(src);
  // The file in the way is moved aside, not deleted, until its successor
  // is in place: a unit cut off between the two keeps one of them, which
  // the next run puts back (RecoverDeviceFile).
  const std::u16string old = dst + u".old";
  const bool aside = DeviceFileOpens(dst);
  if (aside) {
    DeleteDeviceFile(old);
    ClearDeviceReadOnly(dst);
    MoveDevicePath(dst, old);
  }
  bool moved = m_pRemote->MoveFile(src.c_str(), dst.c_str()) == 1;
  if (!moved && m_pRemote->GetLastCallError() == kPathNotFound) {
    CreateDeviceDirectory(dst);
    moved = m_pRemote->MoveFile(src.c_str(), dst.c_str()) == 1;
  }
  if (moved) {
    if (aside) DeleteDeviceFile(old);
    return;
  }
  const int32_t error = static_cast<int32_t>(m_pRemote->GetLastCallError());
  if (aside) m_pRemote->MoveFile(old.c_str(), dst.c_str());
  ThrowDeviceError("Couldn't move file from object store: %d \n%ls\n%ls\n",
                   {Arg(error), Arg(src), Arg(dst)});
}

void ovnCFWRAPI::MoveFileToObjectStore(const std::u16string& src, std::u16string* dst) {
  MakeObjectStoreTempName(dst);
  if (!DeviceFileOpens(src)) throw std::runtime_error("Couldn't move file to object store");
  ClearDeviceReadOnly(src);
  DeleteDeviceFile(*dst);
  if (m_pRemote->MoveFile(src.c_str(), dst->c_str()) != 1)
    throw std::runtime_error("Couldn't move file to object store");
}

}  // namespace uplift
