// The add-media library's own state for the length of one run and the
// helpers its screens share: texts by id from the host's language library,
// taking the audio from the host's player, adding files and folders to the
// media library, the position the navigation program answers with and the
// media library's position provider. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "addmedia/importly.h"
#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "media/uidialogs.h"

class AddMediaMenuDlg;

// One per loaded library; fnAddMediaInit sets it, every window reads it.
struct AddMediaState {
  HINSTANCE resources = nullptr;
  SysCompMgr* manager = nullptr;
  CMediaLibClient* library = nullptr;
  AddMediaNavLink* navLink = nullptr;
  PlayerBinding* player = nullptr;
  CMPtrArray* dialogStacks = nullptr;
  AddMediaMenuDlg* liveMenu = nullptr;
};
AddMediaState& AddMedia();

// The entry points behind the library's exports.
int AddMediaInit(HINSTANCE resources, HWND parent, SysCompMgr* manager, CMediaLibClient* library,
                 HMODULE* cameraSlot, AddMediaNavLink* navLink, PlayerBinding* player,
                 CMPtrArray* dialogStacks);
int AddMediaExist();
int AddMediaShow();
// The library's dialog stack as the host's list holds it.
AddMediaDialogStack* AddMediaStack();

// The recorder screen: runs modally over the owner and answers 1001 when
// the whole run is to end. The library's own screen unless a caller put
// another in; null: none, and the record button does nothing after its
// checks.
typedef INT_PTR (*AddMediaRecorderFn)(HINSTANCE resources, HWND owner);
void AddMediaSetRecorder(AddMediaRecorderFn recorder);
AddMediaRecorderFn AddMediaRecorder();

// Text `id` of the language library (at most 259 characters; empty when
// missing).
std::u16string AddMediaText(int32_t id);
// The kit's message dialog with two texts by id.
INT_PTR AddMediaMessage(HWND owner, int32_t caption, int32_t text, int32_t kind);
// Sends a request when the run has a navigation link; 0 without one.
int32_t AddMediaRequest(HWND window, int32_t code, int32_t recordId);

// Takes the audio from the host's player before a camera run, a recording
// or a preview: when the player plays, asks (527/528) and answers
// kAudioDeclined on No; then closes a running play view with 0x1005, unloads
// the binding and waits 300 ms, except for a player that played when
// `retryWhenPlaying` is set (the caller then waits by a timer).
enum AudioTaken : int32_t { kAudioDeclined = -1, kAudioFree = 0, kAudioWasPlaying = 1 };
AudioTaken AddMediaTakeAudio(HWND owner, bool retryWhenPlaying);

// The media library's interface (null without one).
void* AddMediaLibrary();
// Adds one file (kind 1): 0 with the new record id, else the library's code
// (2 without a library).
int32_t AddMediaAddFile(const WCHAR* path, int32_t* id);
// Puts a folder into the library's folder scan (with its subfolders).
int32_t AddMediaAddFolder(const WCHAR* path);

// The recordable time on the card in milliseconds: (free bytes - 20480) x
// 0.165..., 0 at or below 20480 bytes or when the recordings folder cannot
// be made (a folder made here joins the library's folder scan).
uint32_t AddMediaRecordingCapacity();

// The navigation program's position in 1/3600 degree; kNoPlace when the
// answer held no usable position.
constexpr int32_t kNoPlace = 651600;
struct NavPlace {
  int32_t latitude = kNoPlace;
  int32_t longitude = kNoPlace;
  bool Known() const { return latitude != kNoPlace && longitude != kNoPlace; }
};
// The position in a copy-data answer 200: its first 48 bytes only; a short
// record or another code answers false. A latitude or longitude that is not
// a number or lies outside the globe gives a place that is not known.
bool ReadNavPlace(const COPYDATASTRUCT& answer, NavPlace* place);

// The media library's position provider for the distance order: the place
// a pick list holds. Null removes it (before the list's window dies).
void AddMediaSetPlaceProvider(const NavPlace* place);
