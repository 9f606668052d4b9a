// The music view library's state for the length of one entry-point call:
// the host's player binding and navigation link. Set by the entry points,
// read by the windows; tests set it themselves.
#pragma once

#include <string>

#include "ce/module.h"
#include "media/playerbinding.h"
#include "musicview/tuneshelf.h"

struct MvLibraryState {
  PlayerBinding* binding = nullptr;
  TuneshelfNavLink* navLink = nullptr;
  // The library client the entry point was given; the lists of one
  // level open the next level's query on it.
  CMediaLibClient* client = nullptr;
};
MvLibraryState& MvState();

// The window listed with, or taken off, the host's navigation link (when
// the call has one).
void MvListWindow(HWND window);
void MvUnlistWindow(HWND window);
// A navigation request through the call's link; 0 without one.
int32_t MvNavRequest(HWND window, int32_t code, int32_t id, const WCHAR* path);
// The link's current media view, when the call has a link.
void MvSetCurrentWindow(HWND window);
// The link the player binding gets; null without a link.
PlayerNavLink* MvPlayerLink();

// A text of the language library, empty when it has none.
std::u16string MvText(HINSTANCE resources, UINT id);

// The results that travel between the windows.
constexpr INT_PTR kMvResultFinished = 4097;     // a play list ran out
constexpr INT_PTR kMvResultListDone = 0x1001;   // the play view's own
constexpr INT_PTR kMvResultTakenAway = 0x1005;  // the play view closed by the host
constexpr INT_PTR kMvResultFailed = 2;
constexpr UINT kMvMsgCloseView = 0x1005;
constexpr UINT kMvMsgVolumeNotice = 0x599;
constexpr UINT kMvMsgPickSong = 0xFD661;
constexpr UINT kMvMsgRowChosen = 0xFD4;
constexpr UINT kMvMsgRowChosen2 = 0xFD5;
// A window's own: what a click or a chosen row opens runs after the
// control that reported it has finished with the pen.
constexpr UINT kMvMsgOpenLater = 0x1FAD0;

constexpr WCHAR kMvPlayViewTitle[] = u"LmxMusicPlayView000000";
constexpr WCHAR kMvBeforePlayTitle[] = u"LmxWndBeforeMusicPlay000000";
