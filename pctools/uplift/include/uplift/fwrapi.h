// The wizard's one object for the connected device: the link ("USBKSD"),
// the shell unloaded through the toolbar driver's "Mode" value, remote calls
// of the handler library, free space, and the file operations between the
// PC, the device's object store ("\") and its storage ("\HDD"). Device
// operations fail by throwing std::runtime_error with a fixed 8-bit message
// that the update run logs. Runs on the update's worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "uplift/wizardtexts.h"

class ovnCRemoteAPI;

namespace uplift {

// Reference-counted base: the count starts at 0; Release deletes at 0.
class ovnBCRefCount {
 public:
  virtual ~ovnBCRefCount() = default;
  virtual LONG AddRef() { return ++m_lRefs; }
  virtual LONG Release() {
    const LONG left = --m_lRefs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<LONG> m_lRefs{0};
};

// The device key of the toolbar driver's values.
inline constexpr const char16_t* kQuickbarKey = u"Software\\Tolvanex\\Quickbar";
inline constexpr DWORD kDeviceLocalMachine = 0x80000002u;
// Bytes moved per PC read or device read.
inline constexpr DWORD kTransferBuffer = 98304;
// The most "Mode" polls while the shell is unloaded.
inline constexpr int kShellPolls = 300;

class ovnCFWRAPI : public ovnBCRefCount {
 public:
  ovnCFWRAPI();
  ~ovnCFWRAPI() override;
  ovnCFWRAPI(const ovnCFWRAPI&) = delete;
  ovnCFWRAPI& operator=(const ovnCFWRAPI&) = delete;

  // Five tries at the link and the toolbar key, then "Mode" 1 and the wait
  // for 3 (at most 300 polls; the update goes on either way).
  void ConnectAndUnloadShell();
  HRESULT Disconnect();
  // The handler library's export; throws on a non-zero result. *out comes
  // from new[] and belongs to the caller.
  void InvokeRemote(const std::u16string& function, DWORD inSize, const BYTE* in, DWORD* outSize,
                    BYTE** out);
  // Free bytes of "\HDD" and of the object store, in full 64 bits.
  uint64_t GetHDDFreeSpace();
  uint64_t GetObjectStoreFreeSpace();
  // 0 when the file does not open.
  uint64_t GetDeviceFileSize(const std::u16string& path);

  void CreateDeviceDirectory(const std::u16string& path);
  // All ones when the folder cannot be searched.
  uint64_t GetDeviceDirectorySize(const std::u16string& dir);
  void CopyDirectoryToDevice(const std::u16string& pcDir, const std::u16string& deviceDir);
  void DeleteDeviceDirectoryFiles(const std::u16string& deviceDir);
  // A file or folder of that path is there.
  bool DevicePathExists(const std::u16string& path);
  std::vector<std::u16string> DeviceSubfolders(const std::u16string& dir);
  // The folder's files (not its subfolders).
  std::vector<std::u16string> DeviceFiles(const std::u16string& dir);
  // Copies a file of the unit on the unit (an existing target is
  // replaced); throws when the unit refuses.
  void CopyDeviceFile(const std::u16string& from, const std::u16string& to);
  // Renames a file or folder; throws when the unit refuses.
  void MoveDevicePath(const std::u16string& from, const std::u16string& to);
  // Its files, then the folder when that left it empty.
  void RemoveDeviceDirectory(const std::u16string& dir);
  // Each name made is remembered for RemoveTemporaries.
  void MakeObjectStoreTempName(std::u16string* name);
  // Deletes the temporaries made so far that are still on the unit (the
  // handler libraries' and the firmware's copies among them).
  void RemoveTemporaries();
  // Deletes the "\FW*.tmp" files in the unit's root that a run cut off
  // left there (the wizard's temporaries are named so).
  void RemoveStaleTemporaries();
  void ClearDeviceReadOnly(const std::u16string& path);
  void DeleteDeviceFile(const std::u16string& path);
  void CopyFileToDevice(const std::u16string& pcPath, const std::u16string& devicePath);
  void CopyFileFromDevice(const std::u16string& pcPath, const std::u16string& devicePath);
  void MoveFileFromObjectStore(const std::u16string& src, const std::u16string& dst);
  void MoveFileToObjectStore(const std::u16string& src, std::u16string* dst);

  ovnCRemoteAPI* Remote() const { return m_pRemote; }
  // The device's "Progress"; a value equal to the last one written is not
  // sent again (a round trip per transfer block otherwise).
  void WriteProgress(uint32_t percent);

  DWORD m_hDeviceKey = 0;
  ovnCRemoteAPI* m_pRemote = nullptr;
  std::u16string m_bstrHandler;

 private:
  std::vector<std::u16string> m_temporaries;
  bool DeviceFileOpens(const std::u16string& path);
  uint64_t FreeSpace(const char16_t* path, WORD text, const char* failure);
  uint32_t m_lastProgress = 0xFFFFFFFFu;
};

// The waits between tries and polls: Sleep unless a test puts its clock
// in (null restores Sleep).
using DeviceWait = void (*)(DWORD ms);
void SetDeviceWait(DeviceWait wait);
void WaitOnDevice(DWORD ms);

// The unit's copy of one of its files (CopyDeviceFile): the remote call
// unless a test puts a copy of its own in (null restores the call), so a
// copy the unit refuses can be had on purpose.
using DeviceCopy = BOOL (*)(ovnCRemoteAPI* remote, const WCHAR* from, const WCHAR* to);
void SetDeviceCopy(DeviceCopy copy);

// The process's instance, created on first use, with a reference for the
// caller (given back with Release).
ovnCFWRAPI* GetFWRAPI();

// A device error's message: printf-style, UTF-16 arguments as UTF-8.
[[noreturn]] void ThrowDeviceError(const char* format, const std::vector<FormatArg>& args);

// The GPS receiver's firmware calls through the package's handler library,
// copied into the object store.
class ovnCFWGpsHandler {
 public:
  ovnCFWGpsHandler() = default;
  ~ovnCFWGpsHandler();
  ovnCFWGpsHandler(const ovnCFWGpsHandler&) = delete;
  ovnCFWGpsHandler& operator=(const ovnCFWGpsHandler&) = delete;

  // Takes a reference to rapi and copies the program folder's library to a
  // fresh object store name. std::invalid_argument without rapi or name.
  void Create(ovnCFWRAPI* rapi, const std::u16string& handlerDllName);
  std::u16string GetFirmwareVersion();
  // Copies the program folder's firmware file to the object store and
  // flashes it by that device path; 1 on success.
  int UpdateFirmware(const std::u16string& fwFile);

  const std::u16string& DevicePath() const { return m_bstrDevicePath; }

 private:
  ovnCFWRAPI* m_rapi = nullptr;
  std::u16string m_bstrDevicePath;
};

// "GSW<a>.<b>.<c>" versions packed 10 bits a part; negative when a is
// older; 0 when either does not read.
int32_t CompareGpsVersions(const std::u16string& a, const std::u16string& b);

}  // namespace uplift
