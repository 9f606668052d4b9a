// The recorder view library ("Voxdeck.dll") as its caller sees it: the
// media application loads it by name when the user opens the voice
// recorder, calls fnRecorder with its shared objects and unloads it when
// the call returns. The navigation link is the library's own: the
// add-media library's interface (addmedia/importly.h), as the recorder
// screen is that library's too, and the music view library's link for
// playing a saved take; the host implements both over its own link.
// Arguments are borrowed for the length of the call. UI thread only.
#pragma once

#include "addmedia/importly.h"
#include "musicview/tuneshelf.h"

class VoxdeckNavLink : public AddMediaNavLink {
 public:
  // What the save window hands to "Tuneshelf.dll"'s fnRecording; null
  // plays without a link.
  virtual TuneshelfNavLink* PlaybackLink() = 0;

 protected:
  ~VoxdeckNavLink() = default;
};

// 1 in every case. The component manager comes third and the media
// library's client fourth.
typedef int (*VoxdeckRecorderFn)(HINSTANCE resources, HWND parent, SysCompMgr* manager,
                                 CMediaLibClient* library, VoxdeckNavLink* navLink,
                                 PlayerBinding* player, CMPtrArray* dialogStacks);

#define VOXDECK_MODULE u"Voxdeck.dll"
#define VOXDECK_RECORDER_EXPORT "fnRecorder"

// The library's run behind the export.
int VoxdeckRecorder(HINSTANCE resources, HWND parent, SysCompMgr* manager, CMediaLibClient* library,
                    VoxdeckNavLink* navLink, PlayerBinding* player, CMPtrArray* dialogStacks);
