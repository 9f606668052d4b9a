// The audiobook view library ("Talebook.dll") as the media application
// sees it: one export, called modally with the host's shared objects.
// The pointers are borrowed for the call.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
struct PlayerBinding;
struct SysCompMgr;

// 40002 when the library cannot start, 4096 after the close-all command,
// else the home dialog's result (0 back key, 1 OK, 2 Cancel).
typedef int32_t (*TalebookEntryFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                   SysCompMgr* manager, void* navLink, PlayerBinding* binding,
                                   CMPtrArray* hostStacks);
constexpr int32_t kTalebookNotStarted = 40002;

#define TALEBOOK_MODULE u"Talebook.dll"
#define TALEBOOK_EXPORT_NAME "fnAudioBook"
