// Toolbar client: title items, the GPS indicator and the clock.
#include "items/toolbarclient.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/memdivision.h>

#include "ovndata.h"
#include "ovndataids.h"
#include "ovnldprecords.h"
#include "ovnmanager.h"

#include <algorithm>
#include <cstring>

using namespace toolbar_codes;

namespace {

void Put16(uint8_t* p, uint16_t v) { ce::put_le16(p, v); }
void Put32(uint8_t* p, uint32_t v) { ce::put_le32(p, v); }

}  // namespace

CToolbarClient& CToolbarClient::Instance() {
  static CToolbarClient client;
  return client;
}

CToolbarClient::~CToolbarClient() { Close(); }

// The new handle is obtained before the old one is closed, so a failed open leaves the client as
// it was. m_device is null whenever no device is held; INVALID_HANDLE_VALUE is never stored in it.
bool CToolbarClient::Open() {
  HANDLE h =
      CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_device != nullptr) CloseHandle(m_device);
  m_device = h;
  return true;
}

bool CopyToObjectStore(const char16_t* source, const char16_t* target) {
  HANDLE file = CreateFileW(source, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExW(u"\\", &freeToCaller, &total, &totalFree)) return false;
  // When the file does not fit, storage memory is enlarged by the shortfall at the expense of
  // program memory.
  if (totalFree.QuadPart < size) {
    DWORD storePages = 0, ramPages = 0, pageSize = 0;
    if (!GetSystemMemoryDivision(&storePages, &ramPages, &pageSize) || pageSize == 0) return false;
    // The page count is rounded up by the added 1. With 8000000 bytes in total, 100000 free, a
    // file of 300000 and pages of 4096, the store must reach 8200000 bytes, which gives 2001 + 1 =
    // 2002 pages.
    const uint64_t storeBytes = total.QuadPart + (size - totalFree.QuadPart);
    // Only an immediate change counts; a result that asks for a restart first is treated as
    // failure.
    if (SetSystemMemoryDivision(static_cast<DWORD>(storeBytes / pageSize + 1)) != SYSMEM_CHANGED)
      return false;
  }
  // FALSE lets the copy overwrite a file already at the target.
  return CopyFileW(source, target, FALSE);
}

bool CToolbarClient::RegisterAndOpen() {
  {
    // The lock has its own scope because Open takes the same mutex at the end, and a std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_device != nullptr) CloseHandle(m_device);
    m_device = nullptr;
  }
  const bool copied = CopyToObjectStore(u"\\HDD\\App\\Quickbar.dll", u"\\Windows\\Quickbar.dll");
  HANDLE service = RegisterService(
      u"SHL", 0, copied ? u"\\Windows\\Quickbar.dll" : u"HDD\\App\\Quickbar.dll", 0);
  if (service == nullptr || service == INVALID_HANDLE_VALUE) return false;
  CloseHandle(service);
  return Open();
}

void CToolbarClient::Close() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_device == nullptr) return;
  DWORD done = 0;
  // Calls the driver directly, since Send would lock m_lock again. Both commands need the handle,
  // so they go out before it is closed; their results do not stop the close.
  DeviceIoControl(m_device, kRemoveAll, nullptr, 0, nullptr, 0, &done, nullptr);
  uint8_t show = 1;
  DeviceIoControl(m_device, kShowWindow, &show, 1, nullptr, 0, &done, nullptr);
  CloseHandle(m_device);
  m_device = nullptr;
}

bool CToolbarClient::Write(const void* bytes, DWORD size) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_device == nullptr) return false;
  DWORD done = 0;
  // A partial write counts as a failure.
  return WriteFile(m_device, bytes, size, &done, nullptr) != FALSE && done == size;
}

// m_lock covers one command, not a sequence such as the one in Refresh. The number of bytes
// returned is dropped here; GetFreeAreas is for callers that need it.
bool CToolbarClient::Send(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_device == nullptr) return false;
  DWORD done = 0;
  return DeviceIoControl(m_device, code, const_cast<void*>(in), inSize, out, outSize, &done,
                         nullptr) != FALSE;
}

// Writes face, style, a character count and then two bytes per character without a terminator, and
// returns the length: "GPS" takes 3 + 6 = 9 bytes. Longer text is cut at kToolbarTitleChars.
size_t ToolbarTextRun::Encode(uint8_t* out) const {
  const size_t n = std::min(text.size(), kToolbarTitleChars);
  out[0] = face;
  out[1] = style;
  out[2] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) Put16(out + 3 + 2 * i, text[i]);
  return 3 + 2 * n;
}

void ToolbarItemHeader::Init(uint16_t x_, uint32_t id_, uint16_t width_, uint32_t layout_,
                             uint32_t notifyWindow_, uint32_t notifyMessage_) {
  x = x_;
  id = id_;
  width = width_;
  layout = layout_;
  notifyWindow = notifyWindow_;
  notifyMessage = notifyMessage_;
}

CToolbarTextItem::CToolbarTextItem(uint16_t x, uint32_t id, uint16_t width, uint32_t layout,
                                   uint32_t notifyWindow, uint32_t notifyMessage) {
  m_header.Init(x, id, width, layout, notifyWindow, notifyMessage);
}

// Null text still adds a run, an empty one, which takes 4 bytes in EncodeRuns.
const ToolbarTextRun& CToolbarTextItem::AddRun(const char16_t* text, uint8_t face, uint8_t style) {
  ToolbarTextRun run;
  run.face = face;
  run.style = style;
  if (text) run.text = text;
  if (run.text.size() > ToolbarTextRun::kMaxChars) run.text.resize(ToolbarTextRun::kMaxChars);
  m_runs.push_back(std::move(run));
  return m_runs.back();
}

size_t CToolbarTextItem::EncodeRuns(uint8_t* out) const {
  // Only whole runs that fit; the count byte names those.
  size_t n = 0, length = 1;
  for (const ToolbarTextRun& r : m_runs) {
    // Must match what the second loop writes: Encode's 3 bytes plus the text, then one byte after
    // the run. "GPS" needs 10, so a block with that run alone is 11 bytes long with its count
    // byte.
    const size_t k = 3 + 2 * std::min(r.text.size(), kToolbarTitleChars) + 1;
    // Stops at the first run that does not fit, even if a later one is short enough, so the runs
    // sent are an unbroken beginning of the list.
    if (length + k > kMaxBlock) break;
    length += k;
    ++n;
  }
  out[0] = static_cast<uint8_t>(n);
  size_t p = 1;
  for (size_t i = 0; i < n; ++i) {
    p += m_runs[i].Encode(out + p);
    out[p++] = static_cast<uint8_t>(n);
  }
  return p;
}

namespace {

// An item record cleared, with the fields every kind shares: its header at
// 0-11 and its notification at 620-627; the kind's own bytes lie between.
void PutItemHeader(const ToolbarItemHeader& header, uint8_t kind, uint8_t out[kToolbarItemSize]) {
  // The callers pass uninitialised stack buffers and fill only part of them, so clearing keeps
  // stray memory out of what is sent.
  std::memset(out, 0, kToolbarItemSize);
  // The record has 16 bits for the id, so 0x10001 would go out as 1, the id the title uses.
  Put16(out + 0, static_cast<uint16_t>(header.id));
  Put16(out + 2, header.x);
  Put16(out + 4, header.width);
  out[6] = kind;
  Put32(out + 8, header.layout);
  Put32(out + 620, header.notifyWindow);
  Put32(out + 624, header.notifyMessage);
}

}  // namespace

void CToolbarTextItem::BuildRecord(uint8_t out[kToolbarItemSize]) const {
  // Has to come first, since it clears the whole record. The text block then has 608 bytes, from
  // 12 up to the notification at 620.
  PutItemHeader(m_header, 2, out);
  EncodeRuns(out + 12);
}

void CToolbarIconItem::BuildRecord(uint8_t out[kToolbarItemSize]) const {
  PutItemHeader(header, 1, out);
  // 256 pixels of two bytes fill 108 to 619 and end right before the notification fields.
  for (size_t i = 0; i < 16 * 16; ++i) Put16(out + 108 + 2 * i, pixels[i]);
}

// The title: one bold run, centred over the free gap.
void CToolbarClient::BuildTitleItem(const std::u16string& title, uint16_t left, uint16_t right,
                                    uint8_t out[kToolbarItemSize]) {
  CToolbarTextItem item(left, 1, static_cast<uint16_t>(right - left), 1);
  item.AddRun(title.c_str(), 0, 1);
  item.BuildRecord(out);
}

// Clears the bar before asking for the free area, so that the old title does not count as occupied
// space. Items from AddTextItem and AddIconItem are not put back. With a title active the result
// is that of adding it; otherwise it is true whatever the earlier commands returned.
bool CToolbarClient::Refresh() {
  Send(kRemoveAll, nullptr, 0);
  uint8_t mode[4];
  Put32(mode, 5);
  Send(kSetMode, mode, 4);
  uint8_t area[32] = {};
  // If the query fails, the edges from the last successful one stay in use.
  if (Send(kFreeArea, nullptr, 0, area, sizeof area)) {
    const uint16_t left = ce::get_le16(area);
    const uint16_t width = ce::get_le16(area + 2);
    m_left = left;
    // Kept as a right edge: left 40 and width 200 give 240, and BuildTitleItem subtracts back to
    // 200.
    m_right = static_cast<uint16_t>(left + width);
  }
  if (!m_titleActive) return true;
  uint8_t item[kToolbarItemSize];
  BuildTitleItem(m_title, m_left, m_right, item);
  uint8_t reply[2] = {};
  return Send(kAddItem, item, kToolbarItemSize, reply, sizeof reply);
}

bool CToolbarClient::AddTextItem(const CToolbarTextItem& item) {
  uint8_t record[kToolbarItemSize];
  item.BuildRecord(record);
  uint8_t reply[2] = {};
  return Send(kAddItem, record, kToolbarItemSize, reply, sizeof reply);
}

bool CToolbarClient::AddIconItem(const CToolbarIconItem& item) {
  uint8_t record[kToolbarItemSize];
  item.BuildRecord(record);
  uint8_t reply[2] = {};
  return Send(kAddItem, record, kToolbarItemSize, reply, sizeof reply);
}

bool CToolbarClient::SetMode(uint32_t mode) {
  uint8_t in[4];
  Put32(in, mode);
  return Send(kSetMode, in, sizeof in);
}

// size is the buffer's capacity on entry and the number of bytes returned on exit. Without a
// device it is left unchanged.
bool CToolbarClient::GetFreeAreas(void* buffer, DWORD& size) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_device == nullptr) return false;
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(m_device, kFreeArea, nullptr, 0, buffer, size, &returned, nullptr);
  size = returned;
  return ok != FALSE;
}

bool CToolbarClient::SetTitle(const std::u16string& title) {
  // The title is stored before anything is sent, so one set while no device is open appears at the
  // next successful Refresh.
  m_titleActive = true;
  m_title = title;
  return Refresh();
}

bool CToolbarClient::Reset() {
  const bool sent = Send(kRemoveAll, nullptr, 0);
  uint8_t mode[4];
  Put32(mode, 7);
  Send(kSetMode, mode, 4);
  // The text stays in m_title, but with the flag off Refresh no longer adds it.
  m_titleActive = false;
  return sent;
}

int32_t CToolbarClient::LevelOfQuality(uint8_t q) {
  // Tested first because 0 would otherwise fall into level 1 and 255 into level 4.
  if (q == 0 || q == 255) return 0;
  if (q <= 50) return 1;
  if (q <= 66) return 2;
  if (q <= 82) return 3;
  // Level 5 is a band, not the top of the scale: 95 gives 5, while 83 to 89 and 102 to 254 fall
  // through to 4.
  if (q >= 90 && q <= 101) return 5;
  return 4;
}

bool CToolbarClient::OnDetailedPvt(const char status[2], uint8_t quality) {
  // Only "2D" and "3D" count as a fix, and just two characters are read, so no terminator is
  // needed. "2D" with quality 70 sends level 3 and flag 1; without a fix both values are 0.
  const bool fix = (status[0] == '3' || status[0] == '2') && status[1] == 'D';
  uint8_t in[8];
  Put32(in, static_cast<uint32_t>(fix ? LevelOfQuality(quality) : 0));
  Put32(in + 4, fix ? 1u : 0u);
  uint8_t out[4] = {};
  return Send(kGpsLevel, in, sizeof in, out, sizeof out);
}

// Sets the clock once after each loss of the fix, not on every record: an invalid record arms
// m_clockPending and the next valid one uses it up.
void CToolbarClient::OnPvt(bool fixValid, const SYSTEMTIME& gpsTime) {
  if (!fixValid) {
    m_clockPending = true;
    return;
  }
  if (!m_clockPending) return;
  // Follows the field order of SYSTEMTIME, with the day of the week at 4 and the milliseconds at
  // 14 sent as 0.
  uint8_t in[16] = {};
  Put16(in + 0, gpsTime.wYear);
  Put16(in + 2, gpsTime.wMonth);
  Put16(in + 4, 0);
  Put16(in + 6, gpsTime.wDay);
  Put16(in + 8, gpsTime.wHour);
  Put16(in + 10, gpsTime.wMinute);
  Put16(in + 12, gpsTime.wSecond);
  Put16(in + 14, 0);
  // A failed send leaves the flag set, so the next valid record tries again.
  if (Send(kSetClock, in, sizeof in)) m_clockPending = false;
}

namespace {

// The delivered record, copied under the data object's lock; the default
// record when the lock cannot be had.
template <class T>
T CopyOut(ovnCData<>* data) {
  T record;
  // The cast is unchecked: T has to be the record type that belongs to the data id, which OnRecord
  // ensures by testing the id first.
  auto* typed = static_cast<ovnCData<T>*>(data);
  if (typed != nullptr && typed->Lock() == 0) {
    typed->GetRecord(record);
    typed->Unlock();
  }
  return record;
}

}  // namespace

// Ends with both subscriptions or neither. A second call while started does nothing.
bool CToolbarPositionConsumer::Start() {
  if (m_pPublisher != nullptr) return true;
  ovnBCComponent* publisher = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID);
  if (publisher == nullptr || SubscribeTo(publisher, LDP_DETAILED_PVT_DATA_ID, 251) != 0)
    return false;
  if (SubscribeTo(publisher, LDP_PVT_DATA_ID, 251) != 0) {
    // Takes back the first subscription, because Stop does nothing while m_pPublisher is null.
    UnsubscribeFrom(publisher, LDP_DETAILED_PVT_DATA_ID);
    return false;
  }
  // Set last, as a non-null publisher tells Stop that both subscriptions exist.
  m_pPublisher = publisher;
  return true;
}

void CToolbarPositionConsumer::Stop() {
  if (m_pPublisher == nullptr) return;
  UnsubscribeFrom(m_pPublisher, LDP_DETAILED_PVT_DATA_ID);
  UnsubscribeFrom(m_pPublisher, LDP_PVT_DATA_ID);
  // Makes a repeated Stop harmless and lets Start subscribe again.
  m_pPublisher = nullptr;
}

ovnConsumerCallback_t CToolbarPositionConsumer::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_DETAILED_PVT_DATA_ID || id == LDP_PVT_DATA_ID ? &OnRecord : nullptr;
}

// Serves both ids. It has no object of its own, so the consumer argument is cast back to reach
// m_client.
void CToolbarPositionConsumer::OnRecord(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                        ovnCData<>* data) {
  auto* self = static_cast<CToolbarPositionConsumer*>(consumer);
  if (id == LDP_DETAILED_PVT_DATA_ID) {
    const auto fix = CopyOut<ovnDetailedPVTData_t>(data);
    self->m_client.OnDetailedPvt(fix.m_szStatus, fix.m_nQuality);
    return;
  }
  const auto pvt = CopyOut<ovnPVTData_t>(data);
  SYSTEMTIME t{};
  t.wYear = pvt.m_Time.m_nYear;
  t.wMonth = pvt.m_Time.m_nMonth;
  t.wDay = pvt.m_Time.m_nDay;
  t.wHour = pvt.m_Time.m_nHour;
  t.wMinute = pvt.m_Time.m_nMinute;
  t.wSecond = pvt.m_Time.m_nSecond;
  self->m_client.OnPvt(pvt.m_Position.m_nFixState == OVN_FIX_STATE_VALID, t);
}
