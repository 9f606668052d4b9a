// The library-wide state and the helpers the add-media screens share.
#include <cmath>
#include <cstring>

#include "addmedia.h"
#include "ce/bytes.h"
#include "ce/kernel.h"
#include "media/component.h"
#include "media/medialib.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "recorder.h"

namespace {

AddMediaState g_state;
AddMediaRecorderFn g_recorder = &RecorderImportly::RunRecorder;

// Entries of the media library component used here.
constexpr int32_t kEntrySetLocationProvider = 6;
constexpr int32_t kEntryAddFolderTree = 8;
typedef void (*PlaceFn)(int32_t* longitude, int32_t* latitude, int32_t user);
typedef int32_t (*SetPlaceProviderFn)(void* lib, PlaceFn provider, int32_t user);

// The folder record of the folder scan: {id (0: new), 1, with subfolders, path}.
struct FolderRecord {
  int32_t id;
  int32_t unused;
  int32_t subfolders;
  WCHAR path[520];
};
typedef int32_t (*AddFolderTreeFn)(void* lib, FolderRecord* record);

// The provider's user value is 32 bits wide, so the place travels here
// rather than through it; one pick list at a time provides it.
NavPlace g_place;
void ProvidePlace(int32_t* longitude, int32_t* latitude, int32_t) {
  if (longitude) *longitude = g_place.longitude;
  if (latitude) *latitude = g_place.latitude;
}

constexpr UINT kMsgClosePlayView = 0x1005;

}  // namespace

AddMediaState& AddMedia() { return g_state; }

void AddMediaSetRecorder(AddMediaRecorderFn recorder) { g_recorder = recorder; }
AddMediaRecorderFn AddMediaRecorder() { return g_recorder; }

std::u16string AddMediaText(int32_t id) {
  WCHAR buffer[260] = {};
  if (LoadStringW(g_state.resources, UINT(id), buffer, 260) <= 0) return {};
  buffer[259] = 0;
  return buffer;
}

INT_PTR AddMediaMessage(HWND owner, int32_t caption, int32_t text, int32_t kind) {
  const std::u16string title = AddMediaText(caption), body = AddMediaText(text);
  return UiShowMessageDialog(owner, g_state.resources, title.c_str(), body.c_str(), kind, 16);
}

int32_t AddMediaRequest(HWND window, int32_t code, int32_t recordId) {
  return g_state.navLink ? g_state.navLink->Request(window, code, recordId, nullptr) : 0;
}

AudioTaken AddMediaTakeAudio(HWND owner, bool retryWhenPlaying) {
  PlayerBinding* player = g_state.player;
  if (!player) return kAudioFree;
  const bool playing = player->GetPlayState() == 1;
  if (playing) {
    const std::u16string caption = AddMediaText(527), text = AddMediaText(528);
    if (UiShowMessageDialog(owner, g_state.resources, caption.c_str(), text.c_str(), 1, 16) == 2)
      return kAudioDeclined;
  }
  HWND view = FindWindowW(nullptr, u"LmxMusicPlayView000000");
  if (!view) view = FindWindowW(nullptr, u"LmxRecordingPlayView000000");
  if (view) SendMessageW(view, kMsgClosePlayView, 0, 0);
  player->Unload();
  if (playing && retryWhenPlaying) return kAudioWasPlaying;
  Sleep(300);  // the player's device is let go before the next user opens it
  return playing ? kAudioWasPlaying : kAudioFree;
}

void* AddMediaLibrary() { return g_state.library ? g_state.library->Library() : nullptr; }

int32_t AddMediaAddFile(const WCHAR* path, int32_t* id) {
  void* lib = AddMediaLibrary();
  if (!lib || !path || !id) return 2;
  return SysCompEntry<MediaLibAddMediaFileFn>(lib, kMediaLibAddMediaFile)(lib, path, 1, id);
}

int32_t AddMediaAddFolder(const WCHAR* path) {
  void* lib = AddMediaLibrary();
  if (!lib || !path || SysWcsLen(path) >= 520) return 2;
  FolderRecord record{0, 1, 1, {}};
  SysWcsCopy(record.path, path);
  return SysCompEntry<AddFolderTreeFn>(lib, kEntryAddFolderTree)(lib, &record);
}

uint32_t AddMediaRecordingCapacity() {
  for (const WCHAR* folder : {u"\\SDMMC\\My Music", u"\\SDMMC\\My Music\\Recordings"}) {
    if (SysIsDirectory(folder)) continue;
    if (!SysCreateDirectory(folder)) return 0;
    AddMediaAddFolder(folder);
  }
  uint64_t free = 0;
  if (SysGetFreeSpace(u"\\SDMMC\\My Music\\Recordings", &free) != 0) return 0;
  // The whole 64-bit figure: its low 32 bits alone would call a card with
  // just over 4 GiB free full.
  if (free <= 20480) return 0;
  const double ms = double(free - 20480) * 0.16528925619834710;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

bool ReadNavPlace(const COPYDATASTRUCT& answer, NavPlace* place) {
  if (answer.dwData != kNavPositionAnswer || !answer.lpData || answer.cbData < kNavPositionBytes ||
      !place)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(answer.lpData);
  auto degrees = [&](size_t at) {
    const uint64_t bits = ce::get_le64(bytes + at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  const double latitude = degrees(0), longitude = degrees(8);
  *place = NavPlace{};
  // Only a place on the globe is converted: anything else would overflow
  // the integer or sort among real distances.
  if (std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
      std::fabs(longitude) <= 180.0) {
    place->latitude = int32_t(latitude * 3600.0);
    place->longitude = int32_t(longitude * 3600.0);
  }
  return true;
}

void AddMediaSetPlaceProvider(const NavPlace* place) {
  void* lib = AddMediaLibrary();
  if (place) g_place = *place;
  if (!lib) return;
  SysCompEntry<SetPlaceProviderFn>(lib, kEntrySetLocationProvider)(
      lib, place ? &ProvidePlace : nullptr, place ? 1 : 0);
}
