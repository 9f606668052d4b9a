// Saved-settings component; see ovnsavedsettings.h.
#include "ovnsavedsettings.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "ce/codepage.h"
#include "ce/debug.h"
#include "ce/files.h"
#include "ovndefaultsettingsmgr.h"
#include "ovnerrorlog.h"

// Carries each setting from a request to the cache, the file and the consumers. DoAction queues a
// store and signals the thread, whose ProcessQueue changes the utility's cache, then the map of
// data objects, and last publishes. GetDataPtr works the other way: it looks a value up in the
// cache or the defaults and creates the map entry on first use. The thread lock guards the cache
// and the map and is released before publishing. SetPath must come before Init, and GetDataPtr
// gives null until Init has set the thread.
#define POST(message) ovnErrorLogPost("ovnsavedsettingsthread", __LINE__, (message))
#define SS_DEBUG(...) SSDebug(__LINE__, __VA_ARGS__)

namespace {

// Component messages go to the debug port while mask bit 0x400000 is set.
void SSDebug(int32_t line, const char* format, ...) {
  // Tested before any formatting, so a message costs almost nothing while the bit is clear.
  if ((ovnDebugZoneMask & 0x400000u) == 0) return;
  // Longer messages are cut to 159 characters; vsnprintf still ends them with a zero.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  NKDbgPrintfW(u"%S Ln:%d\r\n-->", "ovncsavedsettings", line);
  NKDbgPrintfW(u"%S", text);
  NKDbgPrintfW(u"\r\n\n");
}

// An empty result stands for a null path, an empty one and one that cannot be converted, so
// callers that must tell null apart test the path themselves.
std::u16string Widen(const char* path) {
  if (path == nullptr) return std::u16string();
  WCHAR wide[SS_MAX_PATH + 1] = {};
  const size_t n = ce_mbstowcs(wide, path, SS_MAX_PATH);
  if (n == static_cast<size_t>(-1)) return std::u16string();
  // The array has one element more than the limit, so the terminator fits even when the conversion
  // fills all 256 characters.
  wide[n < SS_MAX_PATH ? n : SS_MAX_PATH] = 0;
  return std::u16string(wide);
}

// A blob of length zero counts as no value: LookUp takes no such default and ProcessQueue stores
// no such request.
bool HasBytes(const ovnDataBlob* value) {
  return value != nullptr && value->m_pValue != nullptr && value->m_nLength > 0;
}

// The first 32-bit value of a command's serial form.
bool CommandValue(ovnCData<>* data, uint32_t& value) {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  // Fewer than four bytes are refused, since get_le32 reads four; the caller's value then stays
  // untouched.
  const bool ok =
      data->GetSerialData(&buffer, &length, &tag) == 0 && buffer != nullptr && length >= 4;
  if (ok) {
    // Lowest byte first: 2C 01 00 00 gives 300.
    value = ce::get_le32(buffer);
  }
  // Freed on the failing path too; the pointer starts as null, which delete[] accepts.
  delete[] buffer;
  return ok;
}

// Holds the thread lock for a scope, so early returns release it. A null thread means no locking:
// the destructor relies on this when it runs ProcessQueue after the thread has ended.
class ThreadLock {
 public:
  explicit ThreadLock(ovnCSavedSettingsThread* thread) : m_thread(thread) {
    if (m_thread != nullptr) m_thread->Lock();
  }
  ~ThreadLock() {
    if (m_thread != nullptr) m_thread->Unlock();
  }
  ThreadLock(const ThreadLock&) = delete;
  ThreadLock& operator=(const ThreadLock&) = delete;

 private:
  ovnCSavedSettingsThread* m_thread;
};

}  // namespace

// ---- ovnSerialString -------------------------------------------------------------

ovnSerialString& ovnSerialString::operator=(const ovnSerialString& other) {
  if (this != &other) Set(other.m_pText);
  return *this;
}

void ovnSerialString::Set(const char* text) {
  char* copy = nullptr;
  if (text != nullptr && text[0] != 0) {
    const size_t n = std::strlen(text);
    copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
  }
  // The old text goes only after the copy is made, so the argument may point into the current
  // text. Null and "" both leave a null pointer.
  delete[] m_pText;
  m_pText = copy;
}

int32_t ovnSerialString::Serialize(ovnCSerialStream& stream) const {
  const uint32_t n = m_pText != nullptr ? static_cast<uint32_t>(std::strlen(m_pText)) : 0;
  stream << n;
  if (n > 0) stream.WriteBytes(m_pText, static_cast<int32_t>(n));
  return 0;
}

int32_t ovnSerialString::Deserialize(ovnCSerialStream& stream) {
  // The old text is dropped first, so a failed read leaves the string empty, not with its former
  // text.
  delete[] m_pText;
  m_pText = nullptr;
  uint32_t n = 0;
  stream >> n;
  if (stream.IsFailed()) return -1;
  if (n == 0) return 0;
  if (n > static_cast<uint32_t>(stream.GetRemaining())) return -1;  // never allocate past the form
  m_pText = new char[n + 1];
  if (stream.ReadBytes(m_pText, static_cast<int32_t>(n)) != 0) {
    delete[] m_pText;
    m_pText = nullptr;
    return -1;
  }
  m_pText[n] = 0;
  return 0;
}

// ---- component -------------------------------------------------------------------

ovnCSavedSettings::ovnCSavedSettings() { Construct(nullptr, 100, SS_INITIAL_WRITE_INTERVAL, 100); }

ovnCSavedSettings::ovnCSavedSettings(const WCHAR* path) {
  Construct(path, SS_DEFAULT_CACHE_THRESHOLD, SS_DEFAULT_WRITE_INTERVAL,
            SS_DEFAULT_COMPACT_THRESHOLD);
}

ovnCSavedSettings::ovnCSavedSettings(const char* path) {
  const std::u16string wide = Widen(path);
  // A null path stays null and creates no utility, so Init fails until SetPath is called. A path
  // that cannot be converted arrives as "" instead and does create one.
  Construct(path != nullptr ? wide.c_str() : nullptr, SS_DEFAULT_CACHE_THRESHOLD,
            SS_DEFAULT_WRITE_INTERVAL, SS_DEFAULT_COMPACT_THRESHOLD);
}

ovnCSavedSettings::ovnCSavedSettings(const WCHAR* path, uint32_t cacheThreshold,
                                     uint32_t writeInterval, uint32_t compactThreshold) {
  Construct(path, cacheThreshold, writeInterval, compactThreshold);
}

ovnCSavedSettings::ovnCSavedSettings(const char* path, uint32_t cacheThreshold,
                                     uint32_t writeInterval, uint32_t compactThreshold) {
  const std::u16string wide = Widen(path);
  Construct(path != nullptr ? wide.c_str() : nullptr, cacheThreshold, writeInterval,
            compactThreshold);
}

void ovnCSavedSettings::Construct(const WCHAR* path, uint32_t cacheThreshold,
                                  uint32_t writeInterval, uint32_t compactThreshold) {
  // Taken as given: unlike in DoAction, zero is not replaced by the default. A cache threshold of
  // 0 makes every mode 0 store of a setting not yet pending write at once.
  m_nCacheThreshold = cacheThreshold;
  m_nWriteInterval = writeInterval;
  m_nCompactThreshold = compactThreshold;
  if (path != nullptr) SetPath(path);
}

ovnCSavedSettings::~ovnCSavedSettings() {
  // The thread goes first: its exit handler still applies queued requests
  // and writes them, and may touch the map and publish.
  if (m_pThread != nullptr) {
    if (m_pThread->SendEvent(SS_EXIT_EVENT) != 0) SS_DEBUG("SS_EXIT_EVENT:Send Failure");
    ovnCSavedSettingsThread* thread = m_pThread;
    // A nonzero result leaves the object to be deleted here; its destructor waits for the OS
    // thread to end.
    if (UnregisterThread(thread) != 0) delete thread;
    // Cleared last, because OnExit and the publishing it causes take the lock through this
    // pointer.
    m_pThread = nullptr;
  }
  // Requests that arrived after the thread ended are not lost either.
  if (m_pUtility != nullptr && m_Queue.GetCount() > 0) {
    ProcessQueue();
    // A failure is reported only if changes are still unwritten afterwards.
    if (m_pUtility->WriteChanges() != 0 && m_pUtility->IsDirty()) {
      POST("SavedSettings Thread Exit Function WriteChanges Failure");
    }
  }
  for (auto& entry : m_Settings) {
    // The node lets go of the object before it is deleted, so it never points at freed memory.
    SetDataPtr(entry.first, nullptr);
    delete entry.second;
  }
  m_Settings.clear();
  delete m_pUtility;
  m_pUtility = nullptr;
}

int32_t ovnCSavedSettings::SetPath(const WCHAR* path) {
  // The old utility goes before the path is checked, so a null path leaves the component without
  // one.
  delete m_pUtility;
  m_pUtility = nullptr;
  if (path == nullptr) return -1;
  // Copied before m_Path is assigned, so the argument may point into m_Path; a path over 256
  // characters is cut.
  std::u16string copy(path);
  if (copy.size() > SS_MAX_PATH) copy.resize(SS_MAX_PATH);
  m_Path = copy;
  m_pUtility = new ovnCSavedSettingsUtility(m_Path.c_str(), false);
  return 0;
}

int32_t ovnCSavedSettings::Init() {
  if (m_pUtility == nullptr) {
    SS_DEBUG("Failed to Initialize SS utility");
    return -1;
  }
  if (m_pUtility->Load() != 0) {
    const int32_t rc = m_pUtility->RestoreBackup();
    // Damage that the backup cannot mend (no backup, or a damaged one)
    // leaves the settings read before it in the cache: the component runs
    // on those rather than not at all. Only a file that cannot be read
    // stops the start.
    if (rc != 0 && rc != OVN_SS_RC_DAMAGED && rc != OVN_SS_RC_HEADER) {
      SS_DEBUG("Failed to Initialize SS utility");
      return rc;
    }
  }
  auto* thread = new (std::nothrow) ovnCSavedSettingsThread(this);
  if (thread == nullptr) {
    SS_DEBUG("Not enough mem to create SS thread");
    return -1;
  }
  // The thread reads m_pThread only through the owner once started.
  m_pThread = thread;
  if (RegisterThread(thread) != 0) {
    SS_DEBUG("Failed to register SS Thread with Comp");
    // Cleared again so that Signal and GetDataPtr see that there is no thread and fail early.
    m_pThread = nullptr;
    delete thread;
    return -1;
  }
  SetNoAuthorize();
  return 0;
}

// Without a thread the event is lost but a queued request is not: it stays in m_Queue for a later
// event or for the destructor.
int32_t ovnCSavedSettings::Signal(uint32_t event) {
  if (m_pThread == nullptr) {
    SS_DEBUG("Trying to send event to SS thread that doesn't exist");
    return -1;
  }
  return m_pThread->SendEvent(event);
}

void ovnCSavedSettings::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  uint32_t value = 0;
  // The three thresholds change at once in the caller's thread, without an event. A new write
  // interval therefore counts from the thread's next wait, not the one in progress.
  switch (data->GetDataID()) {
    // For example, 25 sets 25 and 0 brings back 100; a record that is too short changes nothing.
    case SS_CACHE_THRESHOLD_ID:
      if (CommandValue(data, value))
        m_nCacheThreshold = value != 0 ? value : SS_DEFAULT_CACHE_THRESHOLD;
      return;
    case SS_WRITE_INTERVAL_ID:
      if (CommandValue(data, value))
        m_nWriteInterval = value != 0 ? value : SS_DEFAULT_WRITE_INTERVAL;
      return;
    case SS_COMPACT_THRESHOLD_ID:
      if (CommandValue(data, value))
        m_nCompactThreshold = value != 0 ? value : SS_DEFAULT_COMPACT_THRESHOLD;
      return;
    case SS_NEW_FILE_ID: {
      if (data->Lock() == 0) {
        uint8_t* buffer = nullptr;
        uint32_t length = 0;
        uint16_t tag = 0;
        if (data->GetSerialData(&buffer, &length, &tag) == 0 && buffer != nullptr) {
          ovnCSerialStream stream(0);
          stream.Attach(buffer, static_cast<int32_t>(length), tag);
          ovnSerialString name;
          if (name.Deserialize(stream) == 0) {
            // SwitchToNewFile reads the name in the component's thread under the same lock.
            ThreadLock guard(m_pThread);
            m_NewFileName = name;
          }
          // Detached before the buffer is freed, so the stream no longer refers to it.
          stream.Detach(tag);
        }
        delete[] buffer;
        data->Unlock();
      }
      if (Signal(SS_NEW_SAVEDSETTINGFILE) != 0) SS_DEBUG("SS DoActionFailure");
      return;
    }
    case SS_RESET_ID:
      // Runs in the caller's thread, because Reset ends the component's thread and starts a new
      // one.
      if (Reset() != 0) SS_DEBUG("SS DoActionFailure");
      return;
    default: break;
  }
  uint32_t writeMode = 0;
  // Only a CSavedSettingData carries a write mode; any other data object is stored with mode 0.
  if (auto* setting = dynamic_cast<CSavedSettingData*>(data)) writeMode = setting->GetWriteMode();
  if (m_Queue.Push(data, writeMode) != 0) {
    // Nothing to queue: a request without a value.
    POST("Invalid Setting Attributes");
    return;
  }
  if (Signal(SS_DOACTION_EVENT) != 0) SS_DEBUG("SS DoActionFailure");
}

ovnDataBlob* ovnCSavedSettings::LookUp(ovnDataID_t id, bool& fromDefaults, bool writeDefault) {
  fromDefaults = false;
  ovnDataBlob* value = nullptr;
  // Callers use the returned blob only while they hold the lock and never delete it.
  m_pUtility->GetValue(id, &value);
  if (value != nullptr) return value;
  ovnDataBlob* def = nullptr;
  // A default is refused when it is empty or carries another ID, so it cannot be cached under the
  // wrong setting.
  if (ovnGetDefaultSetting(id, &def) != 0 || !HasBytes(def) || def->m_ID != id) return nullptr;
  const ovnDataBlob copy(*def);
  if (m_pUtility->StoreSetting(&copy) != 0) {
    SS_DEBUG("StoreSetting Failure. ID: 0x%08x", id);
    return nullptr;
  }
  // Only ReloadSettings asks for this write; a default taken by GetDataPtr stays pending until a
  // later write.
  if (writeDefault) m_pUtility->WriteChanges();
  // Looked up again so that the caller gets the cache's blob, not the local copy, which ends with
  // this call.
  m_pUtility->GetValue(id, &value);
  fromDefaults = value != nullptr;
  return value;
}

void ovnCSavedSettings::UpdateMap(ovnDataID_t id, const ovnDataBlob& value) {
  auto it = m_Settings.find(id);
  if (it != m_Settings.end()) {
    // The object is updated in place, so pointers that GetDataPtr handed out stay valid.
    it->second->Store(value);
    return;
  }
  auto* data = new CSavedSettingData(id, 0, 1);
  data->Store(value);
  m_Settings[id] = data;
}

namespace {
// Counted once the changed value shows, never before: a reader that saw
// the count unchanged and then read the value read the latest one.
std::atomic<uint32_t> g_changes{0};
}  // namespace

// The acquire pairs with the increments below: a caller that sees a new count also sees the stores
// made before it.
uint32_t ovnCSavedSettings::ChangeCount() { return g_changes.load(std::memory_order_acquire); }

void ovnCSavedSettings::PublishSetting(ovnDataID_t id) {
  // Counted before the map is searched, so the count moves even if the setting has no data object.
  g_changes.fetch_add(1, std::memory_order_acq_rel);
  CSavedSettingData* data = nullptr;
  {
    // The inner scope ends the lock before SetDataPtr and Publish, which must not run under it.
    ThreadLock guard(m_pThread);
    auto it = m_Settings.find(id);
    if (it == m_Settings.end()) return;
    data = it->second;
  }
  if (SetDataPtr(id, data) == 1) Publish(id);
}

ovnCData<>* ovnCSavedSettings::GetDataPtr(ovnDataID_t id) {
  if (m_pThread == nullptr || m_pUtility == nullptr) return nullptr;
  bool fromDefaults = false;
  CSavedSettingData* data = nullptr;
  {
    ThreadLock guard(m_pThread);
    // 0x0D000001 passes; 0x0D000000 has no setting number and 0x0E000001 has another owner.
    if ((id & 0xFF000000u) != OVN_OWNER_SAVED_SETTINGS || (id & 0x00FFFFFFu) == 0) {
      SS_DEBUG("Invalid DataID for SavedSettings");
      return nullptr;
    }
    const ovnDataBlob* value = LookUp(id, fromDefaults, false);
    if (value == nullptr) {
      // insert reports true only for a new ID, so repeated requests stay silent until
      // ReloadSettings empties the set.
      if (m_ReportedMissing.insert(id).second) SS_DEBUG("NO VALUE FOR SETTING: 0x%08x", id);
      return nullptr;
    }
    auto it = m_Settings.find(id);
    // Returned without a fresh Store: after a mode 2 request the object shows a value that the
    // cache does not hold, and it must keep it.
    if (it != m_Settings.end()) return it->second;
    UpdateMap(id, *value);
    data = m_Settings[id];
  }
  // A value read from the file is just returned; only a default newly put into the cache is
  // published, and that after the lock is released.
  if (fromDefaults) PublishSetting(id);
  return data;
}

void ovnCSavedSettings::OnSuspend() {
  if (m_pUtility == nullptr) return;
  // Writes in the caller's thread instead of signalling, so the attempt is finished when this
  // returns.
  ThreadLock guard(m_pThread);
  if (m_pUtility->WriteChanges() != 0) SS_DEBUG("Failed to Write Settings before suspend");
}

void ovnCSavedSettings::CompactIfDue() {
  ThreadLock guard(m_pThread);
  // With a threshold of 100, a count of 99 leaves the file alone and 100 compacts it.
  if (m_pUtility->GetSupersededCount() >= m_nCompactThreshold &&
      m_pUtility->CompactStorage() != 0) {
    POST("SavedSettings Thread Function CompactStorage Failure");
  }
}

void ovnCSavedSettings::ProcessQueue() {
  ovnDoActionRequest* request = nullptr;
  // The popped request belongs to this loop, so each way out of an iteration deletes it.
  while (m_Queue.Pop(&request) == 0 && request != nullptr) {
    const ovnDataID_t id = request->m_pData->GetDataID();
    ovnDataBlob value;
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    if (request->m_pData->GetSerialData(&buffer, &length, &tag) != 0) {
      delete[] buffer;
      delete request;
      return;
    }
    value.m_ID = id;
    value.m_nWriteMode = request->m_nWriteMode;
    value.m_nAttribute = tag;
    value.SetValue(buffer, length);
    delete[] buffer;

    if ((id & 0xFF000000u) != OVN_OWNER_SAVED_SETTINGS) {
      delete request;
      return;
    }
    if ((id & 0x00FFFFFFu) == 0) {
      POST("Invalid Setting DataID");
      delete request;
      return;
    }
    if (!HasBytes(&value)) {
      POST("Invalid Setting Attributes");
      delete request;
      return;
    }
    const uint32_t mode = request->m_nWriteMode;
    bool compactTest = true;
    {
      // One lock covers the store, the write, the compaction and the map, so GetDataPtr cannot see
      // the cache changed and the data object still old.
      ThreadLock guard(m_pThread);
      if (mode == 0) {
        // Replacing a pending value does not go through the threshold test. With a threshold of
        // 100 and 99 pending, storing one of those 99 again writes nothing, while a new setting
        // that brings the count to 100 writes them all.
        if (m_pUtility->IsPending(&value)) {
          m_pUtility->ReplacePending(&value);
          compactTest = false;
        } else {
          if (m_pUtility->StoreSetting(&value) != 0) POST("StoreSetting Failure");
          if (m_pUtility->GetPendingCount() >= m_nCacheThreshold &&
              m_pUtility->WriteChanges() != 0) {
            POST("SavedSettings Thread Function WriteChanges Failure");
          }
        }
      } else if (mode == 1) {
        // The write is tried even if the store failed, and it covers changes left pending by
        // earlier mode 0 requests.
        if (m_pUtility->StoreSetting(&value) != 0) POST("StoreSetting Failure");
        if (m_pUtility->WriteChanges() != 0) POST("WriteChanges Failure");
      } else if (mode == 2) {
        // The value is not put into the cache, so it is gone after a reload or restart; only the
        // earlier changes reach the file.
        if (m_pUtility->WriteChanges() != 0) POST("WriteChanges Failure");
      } else {
        // Other modes touch neither cache nor file, but their value still goes to the map and the
        // consumers below.
        compactTest = false;
      }
      if (compactTest && m_pUtility->GetSupersededCount() >= m_nCompactThreshold &&
          m_pUtility->CompactStorage() != 0) {
        POST("SavedSettings Thread Function CompactStorage Failure");
      }
      // Done for every mode, also when the store or write failed, so consumers see the requested
      // value in any case.
      UpdateMap(id, value);
    }
    PublishSetting(id);
    delete request;
  }
}

int32_t ovnCSavedSettings::ReloadSettings(const WCHAR* path) {
  std::vector<ovnDataID_t> changed;
  std::vector<CSavedSettingData*> retired;
  int32_t result = 0;
  {
    ThreadLock guard(m_pThread);
    if (m_pUtility == nullptr) return -1;
    // The result is kept for the caller; the refresh below runs even when it reports a failure.
    result = m_pUtility->SwitchFile(path);
    m_ReportedMissing.clear();
    for (auto& entry : m_Settings) {
      bool fromDefaults = false;
      // Defaults for settings that the new file lacks are written to it at once.
      const ovnDataBlob* value = LookUp(entry.first, fromDefaults, true);
      // With neither a stored value nor a default, the setting keeps its old object and value.
      if (value == nullptr) continue;
      auto* fresh = new CSavedSettingData(entry.first, 0, 1);
      fresh->Store(*value);
      // Replaced, not updated in place; the old object is only set aside here, because its node
      // still points at it.
      retired.push_back(entry.second);
      entry.second = fresh;
      changed.push_back(entry.first);
    }
  }
  // The publisher lock is never taken under the thread lock, and the old
  // objects live until the nodes point at the new ones.
  // Settings not read yet read from the new file too.
  g_changes.fetch_add(1, std::memory_order_acq_rel);
  // The count rises once above and once per setting here, so three refreshed settings raise it by
  // four.
  for (ovnDataID_t id : changed) PublishSetting(id);
  for (CSavedSettingData* old : retired) delete old;
  return result;
}

void ovnCSavedSettings::SwitchToNewFile() {
  std::u16string name;
  {
    // The name is copied out under the lock, which must be free again before ReloadSettings
    // publishes.
    ThreadLock guard(m_pThread);
    if (m_NewFileName.Get() != nullptr) {
      name = Widen(m_NewFileName.Get());
      if (name.empty()) POST("Error in mbstowcs.");
    }
  }
  ReloadSettings(name.c_str());
}

void ovnCSavedSettings::OnExit() {
  // Requests still queued are applied first: the exit event outranks the
  // queue's event in the wait, and queued settings must not be lost.
  ProcessQueue();
  // Taken only after ProcessQueue, which locks for itself and publishes without the lock.
  ThreadLock guard(m_pThread);
  if (m_pUtility->WriteChanges() != 0 && m_pUtility->IsDirty()) {
    POST("SavedSettings Thread Exit Function WriteChanges Failure");
  }
  // At exit one superseded entry is enough to compact; the threshold does not apply.
  if (m_pUtility->GetSupersededCount() > 0 && m_pUtility->CompactStorage() != 0) {
    POST("SavedSettings Thread Function CompactStorage Failure");
  }
}

int32_t ovnCSavedSettings::Reset() {
  SuspendAllSubscriptions();
  if (m_pThread != nullptr) {
    // The exit event makes the old thread run OnExit, so its last file work belongs before the
    // file is deleted below.
    m_pThread->SendEvent(SS_EXIT_EVENT);
    ovnCSavedSettingsThread* thread = m_pThread;
    if (UnregisterThread(thread) != 0) delete thread;
    m_pThread = nullptr;
  }
  const std::u16string path = m_Path;
  delete m_pUtility;
  m_pUtility = nullptr;
  if (!path.empty()) DeleteFileW(path.c_str());
  SetPath(path.c_str());
  const int32_t rc = Init();
  // The data objects in the map survive the reset, so they are refreshed here; this needs the new
  // thread and its lock, hence after Init.
  if (rc == 0) ReloadSettings(path.c_str());
  // Reached after a failed Init too, so subscriptions never stay suspended.
  ResumeAllSubscriptions();
  return rc;
}
