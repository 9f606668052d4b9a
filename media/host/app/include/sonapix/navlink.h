// CNavLink: the media suite's side of the conversation with the navigation
// application's main window (class "Brenlo"). Requests go out as copy-data
// messages (item paths) and posted messages (commands, the player state);
// positions come back as copy-data 200 and 208 and are written into the
// media library and the photos' Exif GPS fields; the suite's windows are
// shown and hidden as one stack. The object is shared with the view
// libraries, so its fields keep their order (new ones go last). UI thread
// only.
#pragma once

#include <cstdint>

#include "ce/winuser.h"
#include "media/component.h"
#include "media/ptrcontainers.h"

// Messages of the link.
enum : UINT {
  kNavShowAll = 1124,
  kNavAddMedia = 1125,
  kNavHideAll = 1133,
  kNavPlayerFirst = 1425,
  kNavPlayerState = 1432,
  kNavLanguage = 1624,
  kNavWantPosition = 1325,
};
// Copy-data codes of positions from the navigation application.
constexpr uint32_t kNavPosition = 200;
constexpr uint32_t kNavItemPosition = 208;
constexpr uint32_t kNavPositionRecordBytes = 48;
// Every item request carries the whole 260-character path buffer.
constexpr uint32_t kNavPathChars = 260;
constexpr uint32_t kNavPathBytes = kNavPathChars * 2;
constexpr const char16_t* kNavWindowClass = u"Brenlo";

// What a view library puts in the host's list of dialog stacks while its
// entry point runs: its open dialogs, in opening order.
struct NavDialogStack {
  int32_t (*count)();
  HWND (*at)(int32_t index);  // null outside 0 .. count - 1
};

class CNavLink {
 public:
  CNavLink(SysCompMgr* manager, void* library, HWND mainWindow);
  ~CNavLink();
  CNavLink(const CNavLink&) = delete;
  CNavLink& operator=(const CNavLink&) = delete;

  // 1 when sent, 0 otherwise (also for codes the link does not send).
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR* path);
  // 1 when the message is one of the link's.
  int32_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The handle's index; null handles are ignored (-1).
  int32_t AddWindow(HWND window);
  void RemoveWindow(HWND window);
  void ShowAll();
  void HideAll();
  void Broadcast(LPARAM value);
  // 501 playing, 502 stopped, 503 paused, 500 otherwise; 213 with a text.
  int32_t PostState(int32_t code, const WCHAR* text);

  void SetWindowGroups(CMPtrArray* groups) { m_groups = groups; }
  CMPtrArray* WindowGroups() const { return m_groups; }
  // The libraries' dialog stacks (NavDialogStack entries), shown and hidden
  // above the window groups: a library's dialogs cover the host's windows.
  void SetDialogStacks(CMPtrArray* stacks) { m_stacks = stacks; }
  CMPtrArray* DialogStacks() const { return m_stacks; }
  // The navigation application's main window (null while it is not running).
  static HWND Navigation();
  HWND Target() const { return m_target; }
  void SetTarget(HWND window) { m_target = window; }
  int32_t Visible() const { return m_visible; }
  int32_t Language() const { return m_language; }
  int32_t PendingSingle() const { return m_pendingSingle; }
  const CMPtrArray& PendingPositions() const { return m_pending; }

 private:
  int32_t SendItemRequest(int32_t code, int32_t id, const WCHAR* path);
  int32_t SendItemPath(int32_t id, const WCHAR* path);
  int32_t PostCommand(int32_t code);
  int32_t OnPosition(const uint8_t* record, uint32_t code);
  // 1 when every field was written and the photo handed to the Exif
  // component (0 also when that component cannot be had).
  int32_t StorePosition(int32_t id, const uint8_t* record);
  // The item's path from the library into a 260-character buffer.
  int32_t ReadPath(int32_t id, WCHAR* path);

  HWND m_target = nullptr;
  CMPtrArray m_pending;
  CMPtrArray m_windows;
  void* m_library;
  HWND m_main;
  void* m_exif = nullptr;
  SysCompMgr* m_manager;
  int32_t m_language = 1;
  int32_t m_pendingSingle = -1;
  int32_t m_unused = 0;
  int32_t m_visible = 0;
  CMPtrArray* m_groups = nullptr;
  CMPtrArray* m_stacks = nullptr;
};
