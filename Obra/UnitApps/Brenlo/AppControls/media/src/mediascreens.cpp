// The media screens.
#include "media/mediascreens.h"

#include <algorithm>
#include <any>

#include "appcontrols/controlfactory.h"
#include "ce/files.h"
#include "ce/locale.h"
#include "ce/time.h"
#include "items/itemholder.h"
#include "items/itemstore.h"
#include "items/itemvalues.h"
#include "imaging/thumbnaildecoder.h"
#include "items/namecache.h"
#include "userdata/udsexception.h"
#include "userdata/udsmedia.h"
#include "media/medialink.h"
#include "media/attachto.h"
#include "media/viewmenu.h"
#include "navcommon/displayformat.h"
#include "navcommon/mediawindow.h"
#include "navscreens/navmenus.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"

namespace {

constexpr WORD kTextAddMedia = 424;
constexpr WORD kTextAttachedPlaces = 448;

// A null field and a null string both come back as an empty text. The pointer is tested first
// because building a std::u16string from a null pointer is undefined.
std::u16string FieldText(UdsStringField field) {
  if (field.IsNull() || field.Get().c_str() == nullptr) return {};
  return field.Get().c_str();
}
constexpr uint16_t kErrorBox = 66, kBoxText = 302;

// The controls now alive, as plain pointers the list does not own. The CMediaControl constructor
// adds itself and the destructor takes itself out, so PostMediaChanged can walk the list without
// meeting a dead control.
std::vector<CMediaControl*>& OpenControls() {
  static std::vector<CMediaControl*> open;
  return open;
}

// The fallback stands in only for a null lookup; an empty text in the table is shown as it is.
const WCHAR* Text(WORD id, const WCHAR* fallback) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : fallback;
}

// A folder of that name counts as well, since any attributes pass the test.
bool FileExists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Two class ids share this maker, so the class id is passed on: the control later picks the
// waypoint or the geocache slot by it.
MadeControl MakeMediaControl(const ControlArgs& a) {
  return {new CMediaControl(a.classId, a.id, a.rect, a.node), &InitializeBaseControl};
}

MadeControl MakeAttachedPlaces(const ControlArgs& a) {
  return {new CAttachedPlacesScreen(a.id, a.rect, a.node), &InitializeBaseControl};
}

void ShowError(const WCHAR* text) { ShowMessageBox(kErrorBox, kBoxText, text); }

// The screens' exception texts are plain ASCII.
std::u16string Widen(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps a byte above 127 from being sign-extended: 0xE9 becomes
  // 0x00E9, where a signed char would give 0xFFE9.
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

// A screen action: its failure shows in the error box; false then.
template <class F>
bool Guarded(F action) {
  // The last handler takes whatever the first two do not, so no exception of the action gets past
  // this function into the kit's message handling.
  try {
    action();
    return true;
  } catch (const std::bad_any_cast&) {
    ShowError(u"Internal error (bad cast)");
  } catch (const CBrenloException& e) {
    ShowError(Widen(e.what()).c_str());
  } catch (...) {
    ShowError(u"Unknown error");
  }
  return false;
}

}  // namespace

// Queues a refresh for the open media controls instead of calling them. Each one refills its list
// when the message reaches CMediaControl::Message. With no queue yet there is nothing to tell.
void PostMediaChanged() {
  PegMessageQueue* q = PegThing::MessageQueue();
  if (!q) return;
  for (CMediaControl* c : OpenControls()) q->MergePost(PegMessage(kMsgMediaChanged, c));
  // The loop is woken only when something was posted.
  if (!OpenControls().empty()) WakeKitLoop();
}

// Builds "name|MM/dd/yyyy hh:mm" for a list row. For "\Photos\trip.day1.jpg" the last slash is at
// 7 and the next dot at 12, so 12 - 7 - 1 = 4 characters remain: "trip".
std::u16string MediaRowText(const std::u16string& path, const FILETIME& when) {
  // A bare name (no folder) is shown whole, extension and all; otherwise
  // the name stops at its first dot.
  const size_t slash = path.rfind(u'\\');
  std::u16string name = path;
  if (slash != std::u16string::npos) {
    // The search starts behind the slash, so a dot in a folder's name does not cut the file's
    // name.
    const size_t dot = path.find(u'.', slash + 1);
    name = path.substr(slash + 1,
                       dot == std::u16string::npos ? std::u16string::npos : dot - slash - 1);
  }
  SYSTEMTIME t{};
  // The time is shown as stored; no conversion to local time takes place.
  FileTimeToSystemTime(&when, &t);
  // The date needs 10 characters and its NUL, the time 5 and its NUL, so both fit. Longer formats
  // need larger buffers here and in the two calls.
  WCHAR date[12] = {}, time[8] = {};
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, u"MM/dd/yyyy", date, 12);
  GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, u"hh:mm", time, 8);
  return name + u"|" + date + u" " + time;
}

// From here on the control can be called from two sides: the hub hands it files through
// OnMediaFile, and PostMediaChanged addresses refresh messages to it. Both may happen before
// CreateChildren has set the list and the attachments, so the methods they reach test for null.
CMediaControl::CMediaControl(uint16_t classId, uint16_t id, const PegRect& rect,
                             const LayoutNode* node)
    : CTitledScreen(id, rect, nullptr, node), m_classId(classId) {
  CMediaFileHub::Instance().AddListener(this);
  OpenControls().push_back(this);
}

CMediaControl::~CMediaControl() {
  auto& open = OpenControls();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  // Refresh messages still in the queue carry this control's address and must not be delivered
  // once it is gone.
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Purge(this);
  if (m_list) m_list->RemoveAllRows();
  m_thumbnails.clear();  // after the rows that borrowed them
}

bool CMediaControl::CreateChildren() {
  const PegRect& r = Rect();
  // Turns offsets inside the control into screen coordinates. With the control's corner at (10,
  // 40), at(26, 10, 214, 43) gives (36, 50, 224, 83).
  auto at = [&r](int l, int t, int rr, int b) {
    return PegRect{static_cast<SHORT>(r.left + l), static_cast<SHORT>(r.top + t),
                   static_cast<SHORT>(r.left + rr), static_cast<SHORT>(r.top + b)};
  };
  Add(new PegTextButton(at(26, 10, 214, 43), Text(kTextAddMedia, u"Add Media"), kButton));
  m_list = new CListControl(kList, at(5, 60, 235, 247), 47, 1);
  Add(m_list);
  m_list->Initialize();
  m_list->AddStatus(0x40);
  m_list->SetRowHeight(50);
  m_list->RemoveAllRows();
  // The children exist by now; what can still fail is fetching the attachments and filling the
  // list. A failure shows its text and makes CreateChildren return false.
  return Guarded([this] {
    std::shared_ptr<AttachmentList> list;
    if (m_classId == kGeocacheClass) {
      CGeocacheItemHolder holder = GetEditedGeocacheSlot().holder;
      list = GetGeocacheAttachments(holder);
    } else {
      CItemHolder holder = GetEditedItemSlot().holder;
      list = GetItemAttachments(holder);
    }
    // The shared pointer keeps the attachment list alive after the local holder goes out of scope.
    // It must be set before FillList, which returns at once without it.
    m_attachments = list;
    FillList();
    SetTitle(Text(kTextAddMedia, u"Add Media"));
  });
}

// Picks the picture for a file without a thumbnail. A missing file gets kind 0 and so the image
// icon, like any kind other than 1 and 2. The result is 0 when the bitmap itself is not in the
// resources.
WORD CMediaControl::KindIcon(const std::u16string& path) {
  const int32_t kind = FileExists(path) ? MediaKindOf(path) : 0;
  const WORD icon = kind == 1 ? kIconAudio : kind == 2 ? kIconVideo : kIconImage;
  return PegGetBitmap(icon) ? icon : 0;
}

// Rebuilds the whole list, both at creation and on kMsgMediaChanged. Rows are added in the order
// of the files, one for each, so a row's index is also the file's index; OpenPreview depends on
// that.
void CMediaControl::FillList() {
  if (!m_list || !m_attachments) return;
  m_list->RemoveAllRows();
  ThumbnailDecoder decoder;
  const AttachmentList& a = *m_attachments;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const std::u16string& path = a.files[i];
    const PegBitmap* icon = nullptr;
    try {
      ThumbnailHolder thumbnail;
      if (decoder.DecodeFile(&thumbnail, path.c_str(), 70, 46)) {
        // The row receives a bare bitmap pointer while the holder ends with this block, so
        // m_thumbnails keeps the bitmap alive for as long as the row may draw it.
        m_thumbnails.push_back(thumbnail.GetBitmap());
        icon = m_thumbnails.back()->Bitmap();
      }
    } catch (const CBrenloException&) {
      icon = nullptr;  // a format the loader refuses (WBMP) shows its kind
    }
    // Reached with no icon both when the decoder returns false and when it throws; the row is
    // still added, if need be without a picture.
    if (!icon)
      if (const WORD id = KindIcon(path)) icon = PegGetBitmap(id);
    // The times may be fewer than the files. A file without one gets a zero FILETIME, which reads
    // as 01/01/1601.
    const FILETIME when = i < a.times.size() ? a.times[i] : FILETIME{};
    const std::u16string text = MediaRowText(path, when);
    // The list control reports a tap on its own rows (id 100) as one
    // message with the tapped row selected.
    m_list->AddMultiLineRow(text.c_str(), nullptr, CListControl::kRowId, 0xD0000001, true, 126, 127,
                            33, 39, icon);
  }
}

void CMediaControl::OpenPreview(int index) {
  HideNavigationWindow();
  if (!m_attachments || index < 0 || static_cast<size_t>(index) >= m_attachments->files.size())
    return;
  const std::u16string& path = m_attachments->files[static_cast<size_t>(index)];
  // The path goes over as UTF-16 with the low byte first, closed by the two zero bytes the vector
  // starts with. A path of 29 units makes (29 + 1) * 2 = 60 bytes.
  std::vector<uint8_t> bytes((path.size() + 1) * 2, 0);
  for (size_t i = 0; i < path.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(path[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(path[i] >> 8);
  }
  SendMediaAppData(bytes.data(), kMediaShowPlaces, static_cast<uint32_t>(bytes.size()));
}

std::u16string CMediaControl::ItemName() const {
  if (m_classId == kGeocacheClass) return GetEditedGeocacheSlot().holder.GetName();
  return GetEditedItemSlot().holder.GetName();
}

// Called by the hub for a file handed over by the media application. A file the list does not take
// leads to the notice naming the file and the item. The answer is true either way, which lets the
// hub go on to its other listeners.
bool CMediaControl::OnMediaFile(CMediaFileHub& hub) {
  if (m_attachments && AddMediaFile(*m_attachments, hub.FilePath())) return true;
  ShowNavigationWindow();
  ShowAlreadyAttachedMessage(hub.FilePath(), ItemName());
  return true;
}

int CMediaControl::Message(const PegMessage& m) {
  switch (m.type) {
    // The refill runs inside the message loop, so its failures are shown here rather than passed
    // up.
    case kMsgMediaChanged: Guarded([this] { FillList(); }); return 0;
    case PegSignalType(kButton, kPegSigClicked):
      // The button opens no dialog of its own: this window steps back and the media application is
      // notified. A file it then hands over arrives through OnMediaFile.
      HideNavigationWindow();
      PostMediaAppMessage(kMediaAfterAttachNotice);
      return 0;
    case kListMsgRowTapped: {
      CScrollList* inner = m_list ? m_list->InnerList() : nullptr;
      // Without an inner list the index is -1, which OpenPreview turns away.
      OpenPreview(inner ? inner->GetSelectedIndex() : -1);
      return 0;
    }
    default: break;
  }
  return CTitledScreen::Message(m);
}

CAttachedPlacesScreen::CAttachedPlacesScreen(uint16_t id, const PegRect& rect,
                                             const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

// However the screen closes, the media application hears of it.
CAttachedPlacesScreen::~CAttachedPlacesScreen() { SendMediaAppMessage(kMediaPlacesClosed); }

bool CAttachedPlacesScreen::CreateChildren() {
  const PegRect& r = Rect();
  auto at = [&r](int l, int t, int rr, int b) {
    return PegRect{static_cast<SHORT>(r.left + l), static_cast<SHORT>(r.top + t),
                   static_cast<SHORT>(r.left + rr), static_cast<SHORT>(r.top + b)};
  };
  auto* nameButton = new PegBitmapButton(at(29, 10, 211, 34), 55, kNameButton);
  nameButton->SetFace(PegBitmapButton::kPressed, 56);
  nameButton->SetFace(PegBitmapButton::kDisabled, 56);
  Add(nameButton);
  // Created empty; Fill puts the file's name in once it knows that the hub holds a file.
  m_name = new PegPrompt(at(29, 10, 211, 34), u"", kName);
  Add(m_name);
  Add(new PegBitmapButton(at(29, 34, 211, 58), 327, kTitleButton, kPegFrameNone));
  Add(new PegPrompt(at(37, 34, 206, 55), Text(kTextAttachedPlaces, u"Attached places"), kTitle));
  m_list = new CListControl(kList, at(29, 62, 211, 280), 47);
  Add(m_list);
  m_list->Initialize();
  m_list->SetRowKind(2);
  // The result is dropped on purpose of the flow: after a failed fill the error box shows and the
  // screen still opens, with the rows it has.
  Guarded([this] { Fill(); });
  return true;
}

// Lists the places the hub's current file is attached to. It looks up the media records by path,
// follows each to its geocache or else its waypoint, and takes the shown name and symbol from the
// name caches.
void CAttachedPlacesScreen::Fill() {
  CMediaFileHub& hub = CMediaFileHub::Instance();
  if (!hub.HasFile() || !m_list) return;
  UdsTransactionContext tx;
  if (!tx.Context()) return;
  const std::u16string& path = hub.FilePath();
  // The prompt shows the text in place.
  m_fileName = MediaFileName(path);
  m_name->DataSet(m_fileName.c_str());
  m_list->RemoveAllRows();
  m_rows.clear();
  try {
    MediaPathFilter filter(path);
    UdsQuery query;
    query.SetParameters(filter);
    MediaRecordSet set;
    OpenMediaSet(*tx.Context(), set, &query);
    while (set.Next()) {
      MediaRecord media = set.GetCurrent();
      std::u16string name;
      int32_t icon = 0;
      // The geocache reference is tried first; the waypoint reference is read only when it leads
      // nowhere. A record with neither adds no row.
      GeocacheRecord geocache = media.GetRef102505().GetTarget();
      if (!geocache.IsNull()) {
        const std::u16string key = FieldText(geocache.GetField1());
        CGeocacheItem* item = CGeocacheNameCache::Instance().FindByName(key.c_str());
        if (!item) continue;
        name = item->text;
        icon = item->symbol + GeocacheTypeTable::Instance().BaseId();
        // The cache's item is given back once its text and symbol have been copied; it must not be
        // touched after this.
        item->Release();
      } else {
        WaypointRecord waypoint = media.GetRef102501().GetTarget();
        if (waypoint.IsNull()) continue;
        const std::u16string key = FieldText(waypoint.GetName());
        CItem* item = CWaypointNameCache::Instance().FindByName(key.c_str());
        if (!item) continue;
        // A waypoint without a display text shows its key instead.
        name = item->text.empty() ? item->key : item->text;
        icon = item->symbol + WaypointSymbolTable::Instance().BaseId();
        item->Release();
      }
      // One entry for each row, in the same order, so m_rows and the list must be changed
      // together.
      m_rows.push_back(name);
      m_list->AddRow(name.c_str(), name.c_str(), 0xD0000081, true, 110, 112,
                     PegGetBitmap(static_cast<DWORD>(icon)) ? static_cast<WORD>(icon) : 0, 39);
    }
  } catch (const ovnCUDSException&) {
    // Turned into the exception type whose text Guarded shows, so the user reads this sentence.
    throw CBrenloException("Failed to fill list from UDS");
  }
}

int CAttachedPlacesScreen::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown && m.param == 3) {
    // Closing the screen leads to its destructor, which tells the media application; no message is
    // needed here.
    CloseOwnScreen(this);
    return 0;
  }
  return CBaseControl::Message(m);
}

// Registers the texts and makers of these screens, and those of the view menu and the attach-to
// list. It has to run before the factory is asked for one of these classes.
void JoinMediaScreens() {
  JoinViewMenu();
  JoinAttachToList();
  // The already-attached notices come from the store's attach request and
  // from this screen alike; without their texts the notice is empty.
  static const PegStringEntry kTexts[] = {
      {kTextAddMedia, u"Add Media"},
      {kTextAttachedPlaces, u"Attached places"},
      {kMsgPhotoAttached,
       u"Photo file %s is already attached to %s. Please select a different Photo file."},
      {kMsgAudioAttached,
       u"Audio file %s is already attached to %s. Please select a different Audio file."},
      {kMsgVideoAttached,
       u"Video file %s is already attached to %s. Please select a different Video file."},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
  ControlFactory::JoinClass(CAttachedPlacesScreen::kClassId, &MakeAttachedPlaces);
  ControlFactory::JoinClass(CMediaControl::kWaypointClass, &MakeMediaControl);
  ControlFactory::JoinClass(CMediaControl::kGeocacheClass, &MakeMediaControl);
}
