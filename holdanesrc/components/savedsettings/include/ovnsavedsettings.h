// Saved-settings component, owner key 0x0D. Every setting is a data ID
// 0x0Dxxxxxx whose value is an ovnDataBlob. GetDataPtr hands out one data
// object per setting, from the settings file or else the defaults. Store
// requests arrive through DoAction from any thread, are queued, and the
// component's thread applies them to the cache by write mode:
//
//   0  store; write when the pending count reaches the cache threshold
//      (a setting that already has a pending value only has it replaced)
//   1  store and write at once
//   2  write pending changes; the value itself reaches only the consumers
//
// then publishes the new value. The thread also writes after the write
// interval without events, on suspend and at exit; it compacts the file
// once the superseded count reaches the compaction threshold.
//
// Lock order: thread lock, then the utility's lock; the publisher lock is
// never taken while the thread lock is held by this component's thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "ovnbccomponent.h"
#include "ovnbcthread.h"
#include "ovndataqueue.h"
#include "ovnsavedsettingdata.h"
#include "ovnsavedsettingsutility.h"

#define SS_DEFAULT_CACHE_THRESHOLD 100u
#define SS_DEFAULT_WRITE_INTERVAL 120000u
#define SS_INITIAL_WRITE_INTERVAL 300000u
#define SS_DEFAULT_COMPACT_THRESHOLD 100u
#define SS_MAX_PATH 256

// Thread events.
#define SS_CACHE_THRESHOLD_EVENT 0
#define SS_CACHE_UPDATE_INTERVAL_EVENT 1
#define SS_COMPACT_STROAGE_EVENT 2
#define SS_NEW_SAVEDSETTINGFILE 3
#define SS_STORE_ITEM_WRITECHANGES_EVENT 5
#define SS_COMMAND_FLUSH_EVENT 6
#define SS_EXIT_EVENT 7
#define SS_DOACTION_EVENT 8
#define SS_NUM_EVENTS 9

// One owned 8-bit text. Serial form: length n (u32) then n characters, no
// terminator.
struct ovnSerialString : public ovnSerialObject {
  ovnSerialString() = default;
  ovnSerialString(const ovnSerialString& other) : ovnSerialObject() { *this = other; }
  ovnSerialString& operator=(const ovnSerialString& other);
  ~ovnSerialString() override { delete[] m_pText; }

  void Set(const char* text);
  const char* Get() const { return m_pText; }
  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

 private:
  char* m_pText = nullptr;  // null when empty
};

// One unsigned 32-bit value: the record of the three threshold commands.
struct ovnSavedSettingsCommand_t : public ovnSerialObject {
  uint32_t m_nValue = 0;
  int32_t Serialize(ovnCSerialStream& stream) const override {
    stream << m_nValue;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& stream) override {
    uint32_t v = 0;
    stream >> v;
    if (stream.IsFailed()) return -1;
    m_nValue = v;
    return 0;
  }
};

class ovnCSavedSettings;

class ovnCSavedSettingsThread : public ovnBCThread {
 public:
  explicit ovnCSavedSettingsThread(ovnCSavedSettings* owner);
  ~ovnCSavedSettingsThread() override;

  void Run() override;
  void OnResume() override {}
  // Creates the thread lock once; -1 when that fails.
  int32_t Init() override;

  void Lock();
  void Unlock();
  bool HasLock() const { return m_pLock != nullptr; }

  // Thread trace to the debug port ("SSC: -WFE" before each wait, "SSC: +"
  // and the event's name for each named event); off at start, and nothing
  // in the engine turns it on: a diagnostic switch for a developer.
  static void SetTrace(bool on);
  static bool IsTraceOn();

 private:
  ovnCSavedSettings* m_pOwner;
  // Lives as long as the thread object, so callers in other threads never
  // meet a deleted lock while Run ends.
  CRITICAL_SECTION* m_pLock = nullptr;
};

class ovnCSavedSettings : public ovnBCComponent {
 public:
  // As built by the component table: no path, interval 300000 ms.
  ovnCSavedSettings();
  explicit ovnCSavedSettings(const WCHAR* path);
  explicit ovnCSavedSettings(const char* path);
  ovnCSavedSettings(const WCHAR* path, uint32_t cacheThreshold, uint32_t writeInterval,
                    uint32_t compactThreshold);
  ovnCSavedSettings(const char* path, uint32_t cacheThreshold, uint32_t writeInterval,
                    uint32_t compactThreshold);
  ~ovnCSavedSettings() override;

  // Moves after each change of a value the data objects show (a store
  // applied, a file switched, a default taken): a reader that sees the
  // same count as before an earlier read has nothing newer to read.
  static uint32_t ChangeCount();

  // Replaces the utility (nothing is read until Init); -1 for null.
  int32_t SetPath(const WCHAR* path);
  int32_t Init() override;
  void DoAction(ovnCData<>* data) override;
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  void OnSuspend() override;

  // Empties the cache, loads `path` and refreshes every handed-out setting.
  int32_t ReloadSettings(const WCHAR* path);
  // Writes pending changes, deletes the file, starts afresh from defaults.
  int32_t Reset();

  uint32_t GetCacheThreshold() const { return m_nCacheThreshold; }
  uint32_t GetWriteInterval() const { return m_nWriteInterval; }
  uint32_t GetCompactThreshold() const { return m_nCompactThreshold; }
  ovnCSavedSettingsUtility* GetUtility() { return m_pUtility; }
  ovnCSavedSettingsThread* GetThread() { return m_pThread; }

 private:
  friend class ovnCSavedSettingsThread;

  void Construct(const WCHAR* path, uint32_t cacheThreshold, uint32_t writeInterval,
                 uint32_t compactThreshold);
  int32_t Signal(uint32_t event);
  // Current value from the cache, else a non-empty default stored into the
  // cache (fromDefaults set). Thread lock held.
  ovnDataBlob* LookUp(ovnDataID_t id, bool& fromDefaults, bool writeDefault);
  // Puts the value into the map's data object (or a new one). Thread lock held.
  void UpdateMap(ovnDataID_t id, const ovnDataBlob& value);
  void PublishSetting(ovnDataID_t id);
  // Thread side.
  void ProcessQueue();
  void CompactIfDue();
  void SwitchToNewFile();
  void OnExit();

  // Set by commands from any thread, read by the component's thread.
  std::atomic<uint32_t> m_nCacheThreshold;
  std::atomic<uint32_t> m_nWriteInterval;
  std::atomic<uint32_t> m_nCompactThreshold;
  ovnCSavedSettingsThread* m_pThread = nullptr;
  ovnCSavedSettingsUtility* m_pUtility = nullptr;
  ovnSerialString m_NewFileName;
  std::map<ovnDataID_t, CSavedSettingData*> m_Settings;
  // Settings found without a value since the file was loaded: each is
  // reported to the debug port once, as screens ask for them again and
  // again. Thread lock held.
  std::set<ovnDataID_t> m_ReportedMissing;
  ovnCDoActionQueue m_Queue;
  std::u16string m_Path;
};
