// Device detection, the model table and the driver setup launch.
#include "uplift/usbnotify.h"

#include <ce/pcsystem.h>
#include <ce/setupapi.h>
#include <ce/utf.h>
#include <ce/wstr.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "link/usbendpoint.h"

namespace uplift {

// Turns USB device presence into calls on the wizard's sheet and launches of the driver setup
// program. Start records the sheet and paths, takes a first device count, reports interfaces
// already present, then creates a window whose messages reach OnDeviceChange. From there two
// separate paths run: a raised device count launches the setup program, while interface notices
// update the present set and call the sheet. The model lookups share the table below, whose first
// row is the fallback for unmatched codes.
const ModelRow kModelTable[kModelRows] = {{u"0000", 0, u"Unknown"},
                                          {u"0137", 0x00010000, u"Trailhand 137"},
                                          {u"0138", 0x00010001, u"Trailhand 138"},
                                          {u"0139", 0x00020000, u"Trailhand 139"},
                                          {u"0140", 0x00020001, u"Trailhand 140"},
                                          {u"0141", 0x00020002, u"Trailhand 141"},
                                          {u"0300", 0x00020000, u"0300"},
                                          {u"0400", 0x00020001, u"0400"},
                                          {u"0500", 0x00020002, u"0500"},
                                          {u"8112", 0, u"8112"}};

namespace {

const ModelRow* FindModel(const char16_t* code) {
  if (!code) return nullptr;
  // Starts at row 1, so "0000" is not found here; GetModelName then falls back to row 0 and
  // returns "Unknown", and GetModelValue returns 0. The limit of 9 covers a four-character code
  // and its terminator, so "01375" does not match "0137".
  for (int r = 1; r < kModelRows; ++r)
    if (ce_wcsncmp(kModelTable[r].code, code, 9) == 0) return &kModelTable[r];
  return nullptr;
}

// The setup program started last, waited for before the next one.
std::mutex g_setupLock;
// Guarded by g_setupLock. The handle stays open after a launch, even a waited one, until the next
// launch waits on it and closes it.
HANDLE g_setup = nullptr;

// The path of each present interface of the class.
std::vector<std::u16string> PresentInterfaces(const GUID& klass, bool* listed) {
  std::vector<std::u16string> out;
  HDEVINFO set =
      SetupDiGetClassDevsW(&klass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  *listed = set != INVALID_HANDLE_VALUE;
  // The listed flag lets a caller tell a failed query from a system with no such interface; both
  // give an empty vector.
  if (!*listed) return out;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &klass, i, &data)) break;
    DWORD need = 0;
    // Asks for the size alone: the call is expected to fail for want of a buffer, but it fills in
    // need.
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &need, nullptr);
    if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<uint8_t> buffer(need);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // The API wants the size of the fixed structure here, not of the allocated buffer, and rejects
    // the call otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, need, nullptr, nullptr)) continue;
    // The path ends inside the buffer whatever the call wrote.
    const size_t room = (need - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / 2;
    out.emplace_back(detail->DevicePath, ce_wcsnlen(detail->DevicePath, room));
  }
  SetupDiDestroyDeviceInfoList(set);
  return out;
}

}  // namespace

uint32_t GetModelValue(const char16_t* code) {
  const ModelRow* r = FindModel(code);
  return r ? r->value : 0;
}

std::u16string GetModelName(const char16_t* code) {
  const ModelRow* r = FindModel(code);
  return r ? r->name : kModelTable[0].name;
}

std::string InstanceOfPath(const std::u16string& path) {
  const size_t a = path.find(u'#');
  if (a == std::u16string::npos) return {};
  const size_t b = path.find(u'#', a + 1);
  if (b == std::u16string::npos) return {};
  const size_t c = path.find(u'#', b + 1);
  std::u16string field =
      path.substr(b + 1, c == std::u16string::npos ? std::u16string::npos : c - b - 1);
  if (field.size() > 13) field.resize(13);
  return ce::to_utf8(field);
}

// The buffer must hold at least 14 bytes. Returns 4 for a null buffer, 2 when no interface is
// listed and 0 otherwise, which includes a path that yields an empty instance.
int GetDeviceInstanceId(char* buffer) {
  if (!buffer) return 4;
  std::memset(buffer, 0, 14);
  bool listed = false;
  const auto paths = PresentInterfaces(GUID_CLASS_KSD, &listed);
  if (!listed || paths.empty()) return 2;
  const std::string instance = InstanceOfPath(paths.front());
  // The cap is repeated in bytes because 13 characters can grow longer in UTF-8; the 14th byte
  // keeps the zero set above as terminator.
  std::memcpy(buffer, instance.data(), instance.size() < 13 ? instance.size() : 13);
  return 0;
}

int CountDevices() {
  HDEVINFO set =
      SetupDiGetClassDevsW(nullptr, kHardwareId, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  // The count doubles as the enumeration index, so it equals the number of devices read when the
  // call first fails.
  for (;; ++count) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInfo(set, static_cast<DWORD>(count), &data)) break;
  }
  // Read before the list is destroyed, since that call may change the last error. An end for any
  // other reason makes the count unreliable and gives -1.
  const bool end = GetLastError() == ERROR_NO_MORE_ITEMS;
  SetupDiDestroyDeviceInfoList(set);
  return end ? count : -1;
}

int IsWow64() {
  using Fn = BOOL (*)(HANDLE, BOOL*);
  // Looked up at run time, so a system without the function yields 0 instead of failing to load
  // the program.
  auto fn = reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"));
  BOOL wow = FALSE;
  return fn && fn(GetCurrentProcess(), &wow) && wow ? 1 : 0;
}

// Returns -1 without a setup program, 0 when the process could not be started and non-zero once it
// runs. The lock is held through the waits, so launches run one after another and a second caller
// blocks until the first returns.
int LaunchDriverSetup(const std::u16string& setupProgram, bool wait,
                      const std::u16string& driverPath) {
  if (setupProgram.empty()) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return -1;
  }
  // Arguments as they are: a driver path with blanks or quotes stays one.
  std::vector<std::u16string> args{kHardwareId};
  if (!driverPath.empty()) args.push_back(driverPath);
  std::lock_guard lk(g_setupLock);
  if (g_setup) {
    WaitForSingleObject(g_setup, INFINITE);
    CloseHandle(g_setup);
    g_setup = nullptr;
  }
  PROCESS_INFORMATION info{};
  const BOOL started = ce::pc_create_process(setupProgram, args, &info);
  if (!started) return 0;
  g_setup = info.hProcess;
  CloseHandle(info.hThread);
  if (wait) WaitForSingleObject(g_setup, INFINITE);
  return started;
}

bool UsbInterfaceKey::operator<(const UsbInterfaceKey& o) const {
  // Compares the GUID as raw bytes, which gives a consistent order for the set though not a
  // meaningful one; the path decides between keys of one class.
  const int c = std::memcmp(&klass, &o.klass, sizeof(GUID));
  if (c != 0) return c < 0;
  return path < o.path;
}

ovnCUsbNotify::~ovnCUsbNotify() = default;

ovnCUsbNotify& ovnCUsbNotify::Instance() {
  // Allocated once and not deleted, so no destructor runs for it at exit.
  static ovnCUsbNotify* one = new ovnCUsbNotify;
  return *one;
}

void ovnCUsbNotify::OnArrival(const std::u16string&, const GUID&) {
  if (sheet_) sheet_->SetDevicePresent(1);
}

void ovnCUsbNotify::OnRemoval(const std::u16string&, const GUID&) {
  if (sheet_) sheet_->SetDevicePresent(0);
}

bool ovnCUsbNotify::Start(const std::u16string& setupProgram, DeviceSink* sheet, HINSTANCE instance,
                          const std::u16string& driverPath) {
  sheet_ = sheet;
  klass_ = GUID_CLASS_KSD;
  setupProgram_ = setupProgram;
  driverPath_ = driverPath;
  // Taken before the launch below so that later counts have a baseline; 0 or -1 skips both the
  // launch and the first report.
  count_ = CountDevices();
  if (count_ > 0) {
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Does not wait, so the window is set up while the setup program is still running.
    LaunchDriverSetup(setupProgram_, false, driverPath_);
    bool listed = false;
    for (const std::u16string& path : PresentInterfaces(klass_, &listed)) {
      present_.insert({path, klass_});
      OnArrival(path, klass_);
    }
    SetCursor(old ? old : LoadCursorW(nullptr, IDC_ARROW));
  }
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &ovnCUsbNotify::WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = u"__USBNOTYFYWND";
  // A class left from an earlier Start is accepted. A false return from here on does not undo the
  // launch or the arrivals already reported.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  window_ = CreateWindowExW(0, u"__USBNOTYFYWND", u"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window_) return false;
  // Messages sent during creation arrive before this pointer is set, which is why WindowProc
  // checks self for null.
  SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = 32;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = klass_;
  RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  // A change during start-up is counted at once.
  PostMessageW(window_, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  return true;
}

LRESULT ovnCUsbNotify::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ovnCUsbNotify*>(GetWindowLongPtrW(window, GWL_USERDATA));
  switch (message) {
    case WM_DESTROY: return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair validates the update region; without it Windows would keep sending WM_PAINT.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_DEVICECHANGE: return self ? self->OnDeviceChange(wParam, lParam) : 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT ovnCUsbNotify::OnDeviceChange(WPARAM event, LPARAM data) {
  if (event == DBT_DEVNODES_CHANGED) {
    const int now = CountDevices();
    // The new count is stored even when it falls. Going from 2 to 1 launches nothing, but it lets
    // the next arrival, 1 to 2, launch again.
    const int before = count_.exchange(now);
    if (now > before) LaunchDriverSetup(setupProgram_, true, driverPath_);
    return 0;
  }
  const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
  // Notices of other device types share the leading fields, so the type can be read before the
  // rest is treated as an interface notice.
  if (!b || b->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return 0;
  // The name is bounded by the notice's own size.
  const size_t room =
      b->dbcc_size > offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)
          ? (b->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / 2
          : 0;
  const UsbInterfaceKey key{std::u16string(b->dbcc_name, ce_wcsnlen(b->dbcc_name, room)),
                            b->dbcc_classguid};
  if (event == DBT_DEVICEARRIVAL) {
    present_.insert(key);
    OnArrival(key.path, key.klass);
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    present_.erase(key);
    OnRemoval(key.path, key.klass);
  }
  return 0;
}

}  // namespace uplift
