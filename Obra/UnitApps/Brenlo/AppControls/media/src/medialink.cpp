// The media application's requests and notices, as the navigation window
// receives them.
#include "media/medialink.h"

#include <cstring>
#include <stdexcept>

#include "ce/bytes.h"
#include "ce/wstr.h"
#include "ce/time.h"
#include "items/defaultnames.h"
#include "items/itemholder.h"
#include "items/itemstore.h"
#include "items/itemvalues.h"
#include "items/toolbarclient.h"
#include "mapscreens/mapmodal.h"
#include "media/mediafilehub.h"
#include "media/mediascreens.h"
#include "media/photoposition.h"
#include "navcommon/displayformat.h"
#include "navcommon/mediawindow.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navscreens/activityprofile.h"
#include "ovnerrorlog.h"
#include "peg/pegmessage.h"
#include "peg/pegthing.h"
#include "ui/guiengine.h"
#include "ui/kitport.h"
#include "ui/screenmanager.h"
#include "userdata/udsexception.h"
#include "userdata/udsmedia.h"
#include "userdata/udsscreenhook.h"

namespace {

// Turns messages from the media application into work on the item store, the screens and the file
// hub, and sends the answers back. HandleMediaAppMessage wraps Dispatch, which checks a copy-data
// record's sender before HandleRequest reads its path and acts on its code. Failures travel as
// exceptions: StoreRequest rewords those of the store, and HandleMediaAppMessage shows the text.
// Requests 201, 202 and 211 post a navigation event instead of opening their screen inside the
// sent message.
constexpr uint16_t kErrorBox = 66;
constexpr uint16_t kBoxText = 302;
constexpr uint16_t kMapScreen = 23;
constexpr int32_t kSymbolNewWaypoint = 8;
constexpr int32_t kEditModeMedia = 5;

void Note(const char* what) { ovnErrorLogPost("Brenlo", __LINE__, what); }

// The screen on top, where the flow map's hot keys are read.
PegThing* TopScreen() {
  // A missing engine, manager or kit gives null, and PostNavigationEvent then drops its event.
  CGuiEngine* e = CGuiEngine::Instance();
  CScreenManager* sm = e ? e->GetScreenManager() : nullptr;
  return sm && sm->Kit() ? sm->Kit()->Presentation().First() : nullptr;
}

// A global navigation event; `merge` replaces an equal one still queued.
void PostNavigationEvent(SHORT event, bool merge) {
  PegMessageQueue* q = PegThing::MessageQueue();
  PegThing* top = TopScreen();
  if (!q || !top) return;
  const PegMessage m(kMsgMediaNavigate, top, event);
  if (merge)
    q->MergePost(m);
  else
    q->Post(m);
  WakeKitLoop();
}

void CloseDownToMap() {
  CGuiEngine* e = CGuiEngine::Instance();
  if (CScreenManager* sm = e ? e->GetScreenManager() : nullptr)
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
}

// Runs a store request; its failure becomes the request's own text.
template <class F>
void StoreRequest(const char* failure, F f) {
  // Only store exceptions are reworded; others pass through unchanged to HandleMediaAppMessage.
  try {
    f();
  } catch (const ovnCUDSException&) {
    throw CBrenloException(failure);
  }
}

void SendItemInfoOfFile(const std::u16string& path) {
  UdsTransactionContext tx;
  if (!tx.Context()) return;
  MediaItemAnswer answer;
  bool found = false;
  StoreRequest("Failed to find waypoint",
               [&] { found = FindMediaItem(*tx.Context(), path.c_str(), answer); });
  // A file on no item gets no answer at all, whereas request 210 answers 0 even when there is no
  // store context.
  if (!found) return;
  // Latitude lies at byte 0, longitude at 8 and the name at 24; bytes 16 to 23 and the rest stay
  // zero.
  uint8_t record[kMediaItemInfoSize] = {};
  uint64_t bits;
  std::memcpy(&bits, &answer.latitude, sizeof bits);
  ce::put_le64(record, bits);
  std::memcpy(&bits, &answer.longitude, sizeof bits);
  ce::put_le64(record + 8, bits);
  // At most 39 characters are copied, the last at bytes 100 and 101, so the zeros at 102 and 103
  // still end the name.
  for (size_t i = 0; i < 39 && answer.name[i]; ++i)
    ce::put_le16(record + 24 + 2 * i, answer.name[i]);
  SendMediaAppData(record, kMediaItemInfo, sizeof record);
}

void DeleteMediaOfFile(const std::u16string& path) {
  UdsTransactionContext tx;
  if (!tx.Context()) return;
  StoreRequest("Failed to delete multimedia",
               [&] { RemoveMediaByPath(*tx.Context(), path.c_str()); });
}

void ShowMediaFileOnMap(const std::u16string& path) {
  bool shown = false;
  {
    // The inner block ends the store context before the photo file is read. Without a context the
    // whole request stops here, with neither the Exif lookup nor the closing notice.
    UdsTransactionContext tx;
    if (!tx.Context()) return;
    MediaItemAnswer answer;
    bool found = false;
    StoreRequest("Failed to get GPS info and show on map",
                 [&] { found = FindMediaItem(*tx.Context(), path.c_str(), answer); });
    if (found) {
      ShowNavigationWindow();
      // Longitude goes first, in units of 1e-5 degree: 13.5 east, 52.25 north becomes {1350000,
      // 5225000}.
      const int32_t at[2] = {DegreesToE5(answer.longitude), DegreesToE5(answer.latitude)};
      ShowPositionOnMap(at);
      shown = true;
    }
  }
  // A photo on no item is shown at the place its own GPS fields give.
  double latitude = 0, longitude = 0;
  if (!shown && ReadPhotoPositionOfFile(path.c_str(), &latitude, &longitude)) {
    ShowNavigationWindow();
    const int32_t at[2] = {DegreesToE5(longitude), DegreesToE5(latitude)};
    ShowPositionOnMap(at);
  }
  // Reached whether or not a place was found, so the media application gets its notice in both
  // cases.
  if (FindMediaWindow()) {
    HideNavigationWindow();
    SendMediaAppMessage(kMediaAfterMapNotice);
  }
}

void AttachHandedFile(uint32_t code) {
  // The listeners run to completion before the refill message is posted, so a refilled list
  // already holds a file they attached. With no Add Media screen open the path merely stays in the
  // hub.
  CMediaFileHub::Instance().NotifyListeners();
  PostMediaChanged();
  if (code == kMediaAttachNotify) SendMediaAppMessage(kMediaAfterAttachNotice);
}

void HandleRequest(const COPYDATASTRUCT& record) {
  const uint32_t code = static_cast<uint32_t>(record.dwData);
  // Codes outside 201 to 211, and 208 within them, are dropped without a log entry before the path
  // is looked at.
  if (code < kMediaNewWaypoint || code > kMediaAttachTo || code == kMediaPositionAnswer) return;
  std::u16string path;
  if (!ReadMediaPath(record, &path)) {
    Note("Media request without a whole path dropped");
    return;
  }
  CMediaFileHub& hub = CMediaFileHub::Instance();
  switch (code) {
    case kMediaNewWaypoint:
      // The path must be in the hub first, because CreateWaypointForMediaFile takes it from there;
      // the slot in turn is filled before event 23 is queued. That event is not merged, while
      // repeats of 21 and 22 collapse into one.
      hub.SetFilePath(path);
      CreateWaypointForMediaFile();
      PostNavigationEvent(23, false);
      ShowNavigationWindow();
      break;
    case kMediaShowPlaces:
      hub.SetFilePath(path);
      PostNavigationEvent(21, true);
      break;
    case kMediaItemInfo: SendItemInfoOfFile(path); break;
    case kMediaDelete: DeleteMediaOfFile(path); break;
    case kMediaAttachWaypoint:
    case kMediaAttachNotify:
    case kMediaAttachGeocache:
      hub.SetFilePath(path);
      AttachHandedFile(code);
      break;
    case kMediaShowOnMap: ShowMediaFileOnMap(path); break;
    case kMediaCount: {
      const int32_t count = CountItemsOfFile(path);
      uint8_t bytes[4];
      ce::put_le32(bytes, static_cast<uint32_t>(count));
      SendMediaAppData(bytes, kMediaCount, sizeof bytes);
      break;
    }
    case kMediaAttachTo:
      hub.SetFilePath(path);
      PostNavigationEvent(22, true);
      ShowNavigationWindow();
      break;
    default: break;
  }
}

void ToolbarByte(uint8_t value) {
  CToolbarClient::Instance().SendByte(toolbar_codes::kShowWindow, value);
}

void ShellOptions(bool apply) {
  CProfileSettings* settings = CProfileSettings::Instance();
  ProfileRecord* record = settings ? settings->GetProfile(settings->CurrentIndex()) : nullptr;
  if (!record) return;
  ActivityProfile profile(record);
  if (apply)
    profile.ApplyOptionWords();
  else
    profile.ResetShellOptionWords();
}

void Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      if (!lParam) return;
      // For WM_COPYDATA, wParam names the sending window. The check comes before anything in the
      // record is read.
      if (!IsMediaAppSender(reinterpret_cast<HWND>(wParam))) {
        Note("Media request from another window than the media application dropped");
        return;
      }
      // The record's memory is valid only while this message is being handled, so ReadMediaPath
      // copies the path out.
      HandleRequest(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      break;
    case 1124:
    case 1224: ShowNavigationWindow(); break;
    case 1129: ToolbarByte(2); break;
    case 1134: ToolbarByte(1); break;
    case 1135: ShellOptions(false); break;
    case 1136: ShellOptions(true); break;
    case 1225:
      // Here the window appears before the screens close; 1226 closes them first.
      ShowNavigationWindow();
      CloseDownToMap();
      break;
    case 1226:
      CloseDownToMap();
      ShowNavigationWindow();
      break;
    case 1325: SendCurrentPositionToMediaApp(kMediaPosition); break;
    default: break;
  }
}

void ShowError(const std::string& text) {
  Note(text.c_str());
  std::u16string wide;
  // Going through unsigned char keeps high bytes positive: 0xE9 becomes U+00E9, where a signed
  // char would give 0xFFE9.
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  ShowMessageBox(kErrorBox, kBoxText, wide.c_str());
}

}  // namespace

void WakeKitLoop() {
  if (CGuiEngine* e = CGuiEngine::Instance())
    if (CKitPort* port = e->GetKitPort()) port->Wake();
  // The message goes to the calling thread, so this wakes the kit's loop only when called on the
  // UI thread.
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

bool ReadMediaPath(const COPYDATASTRUCT& record, std::u16string* path) {
  if (!record.lpData) return false;
  // Half the byte count drops an odd last byte, and the extra unit leaves room for the NUL after
  // 260 characters. The 22 characters of "\SDMMC\DCIM\photo1.jpg" need 46 bytes: 23 units, with
  // the NUL at index 22.
  const size_t units = std::min<size_t>(record.cbData / 2, kMediaPathChars + 1);
  const auto* bytes = static_cast<const uint8_t*>(record.lpData);
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(ce::get_le16(bytes + 2 * i));
    // The output is written only on success. A record that starts with a NUL succeeds with an
    // empty path, which AddMediaFile refuses.
    if (c == 0) {
      *path = std::move(text);
      return true;
    }
    text += c;
  }
  return false;
}

bool IsMediaAppSender(HWND sender) {
  HWND media = FindMediaWindow();
  if (!media || sender != media) return false;
  DWORD owner = 0;
  GetWindowThreadProcessId(media, &owner);
  // A matching handle is not enough, since the sender fills in wParam itself; the window's process
  // must also be the one that sent the message. The owner starts at 0, so a failed lookup is
  // refused.
  return owner != 0 && owner == ce::message_sender_process();
}

void HandleMediaAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    Dispatch(message, wParam, lParam);
  } catch (const CBrenloException& e) {
    // These texts are shown as they are, without the prefix the next handler adds.
    ShowError(e.what());
  } catch (const std::exception& e) {
    ShowError(std::string("Unknown error: ") + e.what());
  } catch (...) {
    ShowError("Unknown error");
  }
}

void CreateWaypointForMediaFile() {
  PositionTriple here;
  FILETIME now{};
  GetCurrentPosition(&here, &now);
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  // Whatever the waypoint slot held before is dropped.
  slot.Reset();
  CItemHolder holder;
  CItemEditData& d = holder.GetData();
  d.longitude = DegreesToE5(here.longitude);
  d.latitude = DegreesToE5(here.latitude);
  d.elevation = static_cast<float>(here.altitude);
  d.created = now;
  d.symbol = kSymbolNewWaypoint;
  WCHAR name[kDefaultNameChars] = {};
  MakeDefaultWaypointName(name);
  d.name = name;
  d.modified = true;
  slot.holder = holder;
  slot.editMode = kEditModeMedia;
  // The list is taken from the slot's holder, after the copy, because that is the holder being
  // edited. A null list leaves the waypoint without the file.
  if (std::shared_ptr<AttachmentList> list = GetItemAttachments(slot.holder))
    AddMediaFile(*list, CMediaFileHub::Instance().FilePath());
}

int32_t CountItemsOfFile(const std::u16string& path) {
  UdsTransactionContext tx;
  if (!tx.Context()) return 0;
  int32_t count = 0;
  StoreRequest("Failed to count number of objects",
               [&] { count = CountMediaUses(*tx.Context(), path.c_str()); });
  return count;
}

int32_t MediaKindOf(const std::u16string& path) {
  const char16_t* mime = MimeTypeFromExtension(path.c_str());
  if (!mime) return -1;
  const std::u16string m(mime);
  // Searching backwards from position 0 can match only at the start: "image/jpeg" gives 0,
  // "application/pdf" gives -1.
  if (m.rfind(u"image/", 0) == 0) return 0;
  if (m.rfind(u"audio/", 0) == 0) return 1;
  if (m.rfind(u"video/", 0) == 0) return 2;
  return -1;
}

bool AddMediaFile(AttachmentList& list, const std::u16string& path) {
  if (path.empty() || MediaKindOf(path) < 0) return false;
  // One file of the FAT volume whatever the letter case of its path.
  for (const std::u16string& f : list.files)
    if (_wcsicmp(f.c_str(), path.c_str()) == 0) return false;
  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME when{};
  SystemTimeToFileTime(&local, &when);
  // Files and times run in parallel by index. With 3 files and 1 time, two zero times are added so
  // that the new time lands at index 3 beside its file.
  list.times.resize(list.files.size());
  list.files.push_back(path);
  list.times.push_back(when);
  list.modified = true;
  return true;
}

std::u16string MediaFileName(const std::u16string& path) {
  const size_t b = path.rfind(u'\\');
  // A path without a backslash is returned whole; one that ends in a backslash gives an empty
  // name.
  return b == std::u16string::npos ? path : path.substr(b + 1);
}

void ShowAlreadyAttachedMessage(const std::u16string& path, const std::u16string& itemName) {
  UdsScreenHook* hook = UdsGetScreenHook();
  if (!hook) return;
  UdsScreenMessage message;
  const int32_t kind = MediaKindOf(path);
  // A path of no known kind (-1) gets the photo text.
  message.id = kind == 1 ? kMsgAudioAttached : kind == 2 ? kMsgVideoAttached : kMsgPhotoAttached;
  message.args = {MediaFileName(path), itemName};
  hook->ShowMessage(message);
}

std::shared_ptr<AttachmentList> GetItemAttachments(CItemHolder& holder) {
  CItemEditData& d = holder.GetData();
  // The list is fetched once and kept in the edit data, so later calls share it. The result is
  // null when the holder is not new and has no item, so callers must test it.
  if (!d.attachments) {
    if (d.isNew)
      d.attachments = std::make_shared<AttachmentList>();
    else if (CItem* item = holder.GetItem())
      d.attachments = item->GetAttachments();
  }
  return d.attachments;
}

std::shared_ptr<AttachmentList> GetGeocacheAttachments(CGeocacheItemHolder& holder) {
  CGeocacheEditData& d = holder.GetData();
  if (!d.attachments) {
    if (d.isNew)
      d.attachments = std::make_shared<AttachmentList>();
    else if (CGeocacheItem* item = holder.GetItem())
      d.attachments = item->GetAttachments();
    // Unlike the waypoint version this does not return null: a holder that is not new and has no
    // item ends in this exception too.
    if (!d.attachments) throw CBrenloException("Low memory");
  }
  return d.attachments;
}
