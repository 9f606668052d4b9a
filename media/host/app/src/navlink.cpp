// The navigation link: requests to the navigation window, positions back
// into the library and the photos, the suite's windows as one stack.
#include "sonapix/navlink.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "media/exifmeta.h"
#include "media/medialib.h"

namespace {

HWND FindNavigation() { return FindWindowW(kNavWindowClass, nullptr); }

size_t TextLength(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int32_t Le32(const uint8_t* p) { return int32_t(ce::get_le32(p)); }
int32_t Le16(const uint8_t* p) { return int32_t(ce::get_le16(p)); }
double LeDouble(const uint8_t* p) { return ce::get_le_f64(p); }

// Whole arc-seconds, truncated toward zero, kept inside 32 bits.
int32_t ArcSeconds(double degrees) {
  const double s = std::trunc(degrees * 3600.0);
  if (!(s == s)) return 0;
  if (s > 2147483647.0) return INT32_MAX;
  if (s < -2147483648.0) return INT32_MIN;
  return int32_t(s);
}
int32_t Whole(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

bool ShowsItemsWithoutHiding(int32_t code) {
  return code == 202 || code == 203 || code == 206 || code == 210;
}

bool SetsTarget(int32_t code) {
  return (code >= 201 && code <= 203) || (code >= 205 && code <= 207) ||
         (code >= 209 && code <= 211) || code == 1124 || (code >= 1224 && code <= 1226) ||
         code == 1325;
}

typedef int32_t (*ExifWriteFn)(void* exif, const WCHAR* path, const GpsExifRecord* record);

}  // namespace

HWND CNavLink::Navigation() { return FindNavigation(); }

CNavLink::CNavLink(SysCompMgr* manager, void* library, HWND mainWindow)
    : m_library(library), m_main(mainWindow), m_manager(manager) {}

CNavLink::~CNavLink() {
  m_pending.RemoveAll();
  if (m_exif) SysCompUninit(m_exif);
  m_exif = nullptr;
}

int32_t CNavLink::Request(HWND window, int32_t code, int32_t id, const WCHAR* path) {
  if (SetsTarget(code)) m_target = window;
  if ((code >= 201 && code <= 203) || (code >= 205 && code <= 207) ||
      (code >= 209 && code <= 211) || code == 1325)
    return SendItemRequest(code, id, path);
  if (code == 204) return SendItemPath(id, path);
  if (code == 213 || (code >= 500 && code <= 503)) return PostState(code, path);
  if (code == 1124 || code == 1129 || (code >= 1134 && code <= 1136) ||
      (code >= 1224 && code <= 1226))
    return PostCommand(code);
  return 0;
}

int32_t CNavLink::ReadPath(int32_t id, WCHAR* path) {
  if (!m_library) return 0;
  int32_t size = int32_t(kNavPathBytes);
  std::memset(path, 0, kNavPathBytes);
  auto get = SysCompEntry<MediaLibGetMediaValueFn>(m_library, kMediaLibGetMediaValue);
  if (get(m_library, id, kMediaPropFilePath, path, &size) != 0) return 0;
  path[kNavPathChars - 1] = 0;
  return 1;
}

int32_t CNavLink::SendItemRequest(int32_t code, int32_t id, const WCHAR* path) {
  HWND nav = FindNavigation();
  if (!nav) return 0;
  if (code == 201) m_pendingSingle = id;
  if (code == 1325) {
    m_pending.RemoveAll();
    m_pending.Add(reinterpret_cast<void*>(intptr_t(id)));
    PostMessageW(nav, 1325, 0, 0);
    return 1;
  }
  // The whole buffer always goes: the caller's text is copied into a
  // zeroed one, so nothing past its end is read.
  WCHAR buffer[kNavPathChars] = {};
  if (path) {
    for (size_t i = 0; i + 1 < kNavPathChars && path[i]; ++i) buffer[i] = path[i];
  } else if (!ReadPath(id, buffer)) {
    return 0;
  }
  if (!ShowsItemsWithoutHiding(code)) HideAll();
  COPYDATASTRUCT cds{ULONG_PTR(code), kNavPathBytes, buffer};
  SendMessageW(nav, WM_COPYDATA, reinterpret_cast<WPARAM>(m_main), reinterpret_cast<LPARAM>(&cds));
  return 1;
}

int32_t CNavLink::SendItemPath(int32_t id, const WCHAR* path) {
  HWND nav = FindNavigation();
  if (!nav) return 0;
  WCHAR buffer[kNavPathChars] = {};
  if (path) {
    for (size_t i = 0; i + 1 < kNavPathChars && path[i]; ++i) buffer[i] = path[i];
  } else if (!ReadPath(id, buffer)) {
    return 0;
  }
  COPYDATASTRUCT cds{204, DWORD((TextLength(buffer) + 1) * 2), buffer};
  SendMessageW(nav, WM_COPYDATA, reinterpret_cast<WPARAM>(m_main), reinterpret_cast<LPARAM>(&cds));
  return 1;
}

int32_t CNavLink::PostState(int32_t code, const WCHAR* text) {
  HWND nav = FindNavigation();
  if (!nav) return 1;
  if (code == 213 && text) {
    COPYDATASTRUCT cds{213, DWORD((TextLength(text) + 1) * 2), const_cast<WCHAR*>(text)};
    SendMessageW(nav, WM_COPYDATA, reinterpret_cast<WPARAM>(m_main),
                 reinterpret_cast<LPARAM>(&cds));
    return 1;
  }
  PostMessageW(nav, kNavPlayerState, 0, LPARAM(code));
  return 1;
}

int32_t CNavLink::PostCommand(int32_t code) {
  HWND nav = FindNavigation();
  if (!nav) return 0;
  if (code == 1124 || (code >= 1224 && code <= 1226)) HideAll();
  PostMessageW(nav, UINT(code), 0, 0);
  return 1;
}

int32_t CNavLink::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!cds) return 1;
      if ((cds->dwData == kNavPosition || cds->dwData == kNavItemPosition) &&
          cds->cbData == kNavPositionRecordBytes && cds->lpData)
        OnPosition(static_cast<const uint8_t*>(cds->lpData), uint32_t(cds->dwData));
      if (cds->dwData == kNavItemPosition) ShowAll();
      if (m_target && m_target != m_main && IsWindow(m_target))
        SendMessageW(m_target, WM_COPYDATA, wParam, lParam);
      return 1;
    }
    case 1124:
    case 1125:
    case 1126:
    case 1127:
    case 1128: ShowAll(); return 1;
    case kNavHideAll: HideAll(); return 1;
    case 1624:
      m_language = int32_t(wParam);
      Broadcast(lParam);
      return 1;
    default: break;
  }
  if (message >= 1425 && message <= 1432) {
    // Posted on once, marked, so the suite's windows do not pass it round.
    if (wParam != 0xFFFF && lParam != -1 && m_target && IsWindow(m_target))
      PostMessageW(m_target, message, 0xFFFF, -1);
    return 1;
  }
  return 0;
}

int32_t CNavLink::OnPosition(const uint8_t* record, uint32_t code) {
  if (code == kNavPosition) {
    // One position for every pending photo: their geotags share one sync.
    ExifBeginBatch();
    for (int32_t i = 0; i < m_pending.Count(); ++i) {
      const int32_t id = int32_t(reinterpret_cast<intptr_t>(m_pending.GetAt(i)));
      if (id > 0) StorePosition(id, record);
    }
    ExifEndBatch();
    m_pending.RemoveAll();
    return 1;
  }
  if (code == kNavItemPosition && m_pendingSingle >= 0) {
    const int32_t id = m_pendingSingle;
    m_pendingSingle = -1;
    return StorePosition(id, record);
  }
  return 1;
}

int32_t CNavLink::StorePosition(int32_t id, const uint8_t* record) {
  if (!m_library) return 0;
  const double latitude = LeDouble(record), longitude = LeDouble(record + 8),
               altitude = LeDouble(record + 16);
  const int32_t values[6][2] = {
      {0xFF03, ArcSeconds(longitude)}, {0xFF13, Whole(altitude)},   {0xFF12, Le32(record + 24)},
      {0x0002, Le16(record + 40)},     {0xFF02, Le16(record + 42)}, {0xFF04, ArcSeconds(latitude)},
  };
  auto set = SysCompEntry<MediaLibSetMediaValueFn>(m_library, kMediaLibSetMediaValue);
  for (const auto& v : values)
    if (set(m_library, id, uint32_t(v[0]), &v[1], 4) != 0) return 0;
  if (!m_exif && (!m_manager || SysCompMgrCreateInstance(m_manager, kClassExifMeta, &m_exif) != 0))
    m_exif = nullptr;
  if (!m_exif) return 0;
  WCHAR path[kNavPathChars];
  if (!ReadPath(id, path) || !path[0]) return 0;
  GpsExifRecord gps;
  GpsExifFromDegrees(latitude, longitude, altitude, &gps);
  SysCompEntry<ExifWriteFn>(m_exif, 7)(m_exif, path, &gps);
  return 1;
}

int32_t CNavLink::AddWindow(HWND window) {
  if (!window) return -1;
  const int32_t at = m_windows.Find(window);
  return at >= 0 ? at : m_windows.Add(window);
}

void CNavLink::RemoveWindow(HWND window) {
  if (!window) return;
  for (int32_t at = m_windows.Find(window); at >= 0; at = m_windows.Find(window))
    m_windows.RemoveAt(at, 1);
}

namespace {

// The windows of one level of the stack, bottom first: a window group of
// the host's or a library's dialog stack.
struct StackLevel {
  const CMPtrArray* group = nullptr;
  const NavDialogStack* dialogs = nullptr;
  int32_t Count() const {
    if (group) return group->Count();
    return dialogs && dialogs->count ? dialogs->count() : 0;
  }
  HWND At(int32_t i) const {
    if (group) return static_cast<HWND>(group->GetAt(i));
    return dialogs && dialogs->at ? dialogs->at(i) : nullptr;
  }
};

// The host's groups, then the libraries' stacks above them.
std::vector<StackLevel> Levels(const CMPtrArray* groups, const CMPtrArray* stacks) {
  std::vector<StackLevel> levels;
  if (groups)
    for (int32_t g = 0; g < groups->Count(); ++g)
      if (auto* group = static_cast<const CMPtrArray*>(groups->GetAt(g)))
        levels.push_back({group, nullptr});
  if (stacks)
    for (int32_t s = 0; s < stacks->Count(); ++s)
      if (auto* dialogs = static_cast<const NavDialogStack*>(stacks->GetAt(s)))
        levels.push_back({nullptr, dialogs});
  return levels;
}

}  // namespace

void CNavLink::ShowAll() {
  // Shown from the bottom up: a window shown goes above every window shown
  // before it, so each dialog stands over the window that opened it again
  // and the top window (the last of the topmost level) is shown last.
  HWND top = nullptr;
  const std::vector<StackLevel> levels = Levels(m_groups, m_stacks);
  for (const StackLevel& level : levels)
    for (int32_t w = 0; w < level.Count(); ++w)
      if (HWND window = level.At(w)) {
        ShowWindow(window, SW_SHOW);
        top = window;
      }
  if (top) {
    SendMessageW(top, 0x1002, 0, 0);
    SetForegroundWindow(top);
  }
  m_visible = 1;
}

void CNavLink::HideAll() {
  HWND top = nullptr;
  const std::vector<StackLevel> levels = Levels(m_groups, m_stacks);
  for (const StackLevel& level : levels)
    for (int32_t w = 0; w < level.Count(); ++w)
      if (HWND window = level.At(w)) ShowWindow(window, SW_HIDE);
  // The top window is the last one of the topmost level.
  if (!levels.empty()) top = levels.back().At(levels.back().Count() - 1);
  if (top) SendMessageW(top, 0x1003, 0, 0);
  m_visible = 0;
}

void CNavLink::Broadcast(LPARAM value) {
  for (int32_t i = 0; i < m_windows.Count(); ++i) {
    HWND w = static_cast<HWND>(m_windows.GetAt(i));
    if (w && IsWindow(w)) SendMessageW(w, 0x1004, 0, value);
  }
}
