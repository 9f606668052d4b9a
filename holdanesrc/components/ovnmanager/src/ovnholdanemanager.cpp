// Platform manager of the navigation engine; see ovnholdanemanager.h.
#include "ovnholdanemanager.h"

#include "userdata/udsexception.h"

#include <cstring>
#include <new>
#include <vector>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ovndataids.h"
#include "ovndbmanager.h"
#include "ovnerrorlog.h"
#include "ovnmanagerdata.h"
#include "ovnsavedsettingdata.h"
#include "ovnsavedsettings.h"
#include "ovnserialstream.h"

// Starts, configures and stops the map database and the user store, and serves the static
// accessors from two process-wide manager pointers. InitPlatform opens both; Configuration later
// stores the map list and sends the voice and server records to components through DoAction.
// InitSarvik picks the list of map images and StartMapDatabase does the start, at start-up as well
// as from ChangeSarvikDB. TerminatePlatform deletes both managers and resets the voice state. The
// voice result is kept from start-up, while TTS is configured again on each GetTTSConfig call that
// gets past its checks.
#define POST(message) ovnErrorLogPost("ovnholdanemanager", __LINE__, (message))

#define OVN_PATH_UNITS 260

namespace {

ovnCDBManager* g_pDBManager = nullptr;
ovnCUdsManager* g_pUdsManager = nullptr;
ovnCUdsOpenHandler* g_pOpenHandler = nullptr;
uint8_t g_bVoiceConfigured = 0;
uint32_t g_nVoiceResult = OVN_VOICE_NONE;

// An 8-bit ini text as a wide path of at most 259 characters; false when
// it would need all 260 units.
bool WidePath(const char* text, WCHAR (&out)[OVN_PATH_UNITS]) {
  if (std::strlen(text) >= OVN_PATH_UNITS) return false;
  // The limit of 259 leaves the last unit for the terminating zero written below.
  const size_t n = ce_mbstowcs(out, text, OVN_PATH_UNITS - 1);
  out[n] = 0;
  return true;
}

// A 32-bit saved setting; false when it cannot be read.
bool ReadSetting32(ovnDataID_t id, uint32_t* value) {
  // The record is copied out between Lock and Unlock, so the value is used only after the lock is
  // gone. On failure *value is left untouched, which is why callers preset it or set it to 0
  // themselves.
  ovnCData<ovnSavedSettingsCommand_t> data(id);
  if (ovnCManager::GetData(&data) != 0) return false;
  if (data.Lock() != 0) return false;
  ovnSavedSettingsCommand_t record;
  data.GetRecord(record);
  data.Unlock();
  *value = record.m_nValue;
  return true;
}

// Indexed by the saved language number; 0 and 1 share one file. The table is longer than
// kTtsLanguages, so language 7 has the voice file DAN_F.SND but is refused by ConfigureTTS. A new
// language must be added at the same index in both tables.
const char* const kVoiceFiles[] = {"ENG_F.SND", "ENG_F.SND", "FRE_F.SND", "GER_F.SND",
                                   "DUT_F.SND", "ITA_F.SND", "SPA_F.SND", "DAN_F.SND",
                                   "NOR_F.SND", "FIN_F.SND", "SWE_F.SND", "POR_F.SND"};

// One TTS row, found by language number. ConfigureTTS sends first and second as m_nParam1 and
// m_nParam2.
struct TtsLanguage {
  const char* file;
  int16_t first;
  int16_t second;
  const WCHAR* voice;
};
const TtsLanguage kTtsLanguages[] = {
    {"NT-SAM2LHS_ENUv4.0.bin", 90, 33, u"English US female"},
    {"NT-SAM2LHS_ENGv3.0.bin", 90, 35, u"English UK female"},
    {"NT-SAM2LHS_FRFv1.0.bin", 90, 30, u"French female"},
    {"NT-SAM2LHS_GEDv7.0.bin", 95, 40, u"German female"},
    {"NT-SAM2LHS_DUTv1.0.bin", 100, 40, u"Dutch female"},
    {"NT-SAM2LHS_ITIv1.0.bin", 90, 35, u"Italian female"},
    {"NT-SAM2LHS_SPEv1.0.bin", 90, 25, u"Spanish female"},
};

}  // namespace

uint32_t ovnIniNumber(const char* text, int32_t base) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  // The prefix is skipped only for base 0 or 16. With base 0, "0x400" gives 1024, "010" gives 8
  // and "10" gives 10; with base 16, "10" gives 16.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (base == 0 || base == 16) {
      base = 16;
      text += 2;
    }
  } else if (base == 0) {
    base = text[0] == '0' ? 8 : 10;
  }
  uint64_t value = 0;
  for (; *text != 0; ++text) {
    int32_t digit = -1;
    const char c = *text;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // A digit too large for the base also ends the number: "08" with base 0 is octal and gives 0,
    // and "12 KB" gives 12.
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Clamping in each round keeps the next multiplication far inside 64 bits, however long the
    // text is.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;  // saturate like the C library
  }
  return static_cast<uint32_t>(value);
}

// The managers are process-wide, so destroying any object of this class stops the platform for the
// whole process. After an earlier TerminatePlatform the pointers are null and there is nothing
// left to delete.
ovnCHoldaneManager::~ovnCHoldaneManager() { TerminatePlatform(); }

void ovnCHoldaneManager::SetUdsOpenHandler(ovnCUdsOpenHandler* handler) {
  // Only the pointer is kept. The handler must stay alive until it is replaced or set to null,
  // since InitPlatform calls it when the store does not open.
  g_pOpenHandler = handler;
}

// The map database starts first and the user store second. A failure returns at once without
// undoing the earlier steps: what was made stays in the globals until a retry replaces it or
// TerminatePlatform deletes it.
int32_t ovnCHoldaneManager::InitPlatform(const WCHAR* /*iniPath*/) {
  if (InitSarvik() != 0) {
    POST("Failed to init Sarvik");
    return -1;
  }
  if (g_pUdsManager != nullptr) {  // left by a failed start
    g_pUdsManager->Close();
    delete g_pUdsManager;
  }
  g_pUdsManager = new (std::nothrow) ovnCUdsManager();
  if (g_pUdsManager == nullptr) {
    POST("Failed to create DB Manager instance");
    return OVN_MANAGER_RC_INI;
  }
  int32_t status = g_pUdsManager->Open(GetIniFile());
  if (status != 0) {
    // Close comes before the handler is asked, so a second Open starts from a closed manager.
    // Answer 1 only clears the status: the manager object stays, but with no store open.
    g_pUdsManager->Close();
    if (g_pOpenHandler != nullptr) {
      const int32_t answer = g_pOpenHandler->OnOpenFailure(1, status);
      if (answer == 1) status = 0;
      if (answer == 2) status = g_pUdsManager->Open(GetIniFile());
    }
    if (status != 0) {
      POST("Failed to init UDS");
      return -1;
    }
  }

  // Traffic simulation file: both paths are device paths, resolved under the
  // device root like every other path of the engine.
  const char* source = GetIniValue("TRAFFIC", "Source");
  // Trouble with the traffic file is posted but does not fail the start. An empty source or
  // destination means no copy and no message.
  if (source[0] != 0) {
    WCHAR from[OVN_PATH_UNITS];
    WCHAR to[OVN_PATH_UNITS];
    const char* destination = GetIniValue("TRAFFIC", "Destination");
    if (!WidePath(source, from)) {
      POST("Source TrafficSim path is too long");
    } else if (destination[0] != 0) {
      if (!WidePath(destination, to)) {
        POST("Dest TrafficSim path is too long");
      } else if (!CopyFileW(from, to, FALSE)) {
        // The FALSE argument lets the copy replace an existing destination, so a repeated start
        // does not fail on the file of the last one.
        POST("Failed to copy TrafficSim file");
      }
    }
  }
  return 0;
}

// Prefers the image list in the saved settings and falls back to [SARVIK_IMAGES] when that list
// cannot be read or is empty. Configuration stores the ini list under the same ID after start-up,
// so a later ChangeSarvikDB can find a list changed since then.
int32_t ovnCHoldaneManager::InitSarvik() {
  ovnMapImageList_t list;
  bool fromSettings = false;
  {
    ovnCMapImageListData saved(SS_MAP_IMAGES_ID);
    // At start-up this request comes before the components have run Init, so it must be allowed to
    // fail without failing the start.
    if (GetData(&saved) == 0 && saved.Lock() == 0) {
      saved.GetRecord(list);
      saved.Unlock();
      fromSettings = list.GetCount() > 0;
    }
  }
  if (!fromSettings) GetMapImageFiles(list);
  std::vector<const char*> paths(list.GetCount());
  // The pointers come from list, which therefore has to live until StartMapDatabase returns.
  for (uint32_t i = 0; i < list.GetCount(); ++i) paths[i] = list.GetEntry(i);
  return StartMapDatabase(paths.data(), list.GetCount(), false);
}

int32_t ovnCHoldaneManager::StartMapDatabase(const char* const* paths, uint32_t count,
                                             bool needHandle) {
  if (g_pDBManager != nullptr) {  // the one running, or one left by a failed start
    if (g_pDBManager->Terminate() != 0) POST("ChangeSarvikDB:Terminate Sarvik Failure");
    delete g_pDBManager;
    // Cleared at once, so that a failed allocation below leaves null for the accessors to test
    // rather than a deleted object.
    g_pDBManager = nullptr;
  }
  g_pDBManager = new (std::nothrow) ovnCDBManager();
  if (g_pDBManager == nullptr) {
    POST("Failed to create DB Manager instance");
    return OVN_MANAGER_RC_INI;
  }
  // The sizes are hexadecimal even without a prefix: "200000" and "0x200000" both give 2097152. A
  // missing key gives 0.
  const uint32_t heap = ovnIniNumber(GetIniValue("SARVIK", "HeapSize"), 16);
  const uint32_t traffic = ovnIniNumber(GetIniValue("SARVIK", "TrafficHeapSize"), 16);
  const uint32_t routing = ovnIniNumber(GetIniValue("SARVIK", "RoutingHeapSize"), 16);
  // Routing is passed before traffic, unlike the reading order above. The three sizes have the
  // same type, so the compiler would not notice a swap.
  const int32_t started = g_pDBManager->Initialize(heap, routing, traffic, paths, count);
  if (started != 0 || !needHandle) return started;
  kxCDbHandle* handle = nullptr;
  // Asks the manager directly, because the static GetDBHandle refuses until Initialize has marked
  // the engine as running, which is after InitPlatform.
  return g_pDBManager->GetDBHandle(&handle) == 0 && handle != nullptr ? 0 : -1;
}

void ovnCHoldaneManager::GetMapImageFiles(ovnMapImageList_t& list) {
  ovnCIniFile* ini = GetIniFile();
  const int32_t n = ini != nullptr ? ini->GetKeyCount("SARVIK_IMAGES") : 0;
  // Without an ini file n is 0, and the resize empties whatever the caller's list held. An entry
  // that cannot be read keeps its slot, so the positions still match the file order.
  list.Resize(static_cast<uint32_t>(n));
  char key[256];
  char value[256];
  for (int32_t i = 0; i < n; ++i) {
    if (ini->GetEntry("SARVIK_IMAGES", i, key, value) == 0) {
      list.SetEntry(static_cast<uint32_t>(i), value);
    }
  }
}

int32_t ovnCHoldaneManager::OnSetSavedSettingsPath(int32_t operation) {
  WCHAR path[OVN_PATH_UNITS];
  if (!WidePath(GetIniValue("SAVEDSETTINGS", "File"), path)) {
    POST("SavedSettings path is too long");
    return -1;
  }
  bool exists = false;
  // Opening for reading is the test for existence. The handle must be closed before the delete
  // below, because it does not share delete access and would block it.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    exists = true;
    CloseHandle(file);
  }
  if (operation == 0) {
    // Needs the component table to be filled already. The cast gives null when the slot is empty
    // or holds another type, and that counts as a failure.
    auto* ss = dynamic_cast<ovnCSavedSettings*>(GetComponent(OVN_SAVED_SETTINGS_KEY));
    return ss != nullptr ? ss->SetPath(path) : -1;
  }
  if (operation == 1) {
    // A file that does not exist counts as deleted, so the call can be repeated.
    if (exists && !DeleteFileW(path)) {
      POST("Failed to delete SS file");
      return -1;
    }
    return 0;
  }
  POST("OnSetSavedSettingsPath: Invalid Operation Request");
  return -1;
}

// May be called again at any time, as the destructor does: each pointer is tested and then
// cleared. The error log ends first, and the result of the map database's Terminate is not used.
int32_t ovnCHoldaneManager::TerminatePlatform() {
  ovnErrorLogTerminate();
  if (g_pDBManager != nullptr) {
    g_pDBManager->Terminate();
    delete g_pDBManager;
    g_pDBManager = nullptr;
  }
  if (g_pUdsManager != nullptr) {
    g_pUdsManager->Close();
    delete g_pUdsManager;
    g_pUdsManager = nullptr;
  }
  g_bVoiceConfigured = 0;
  g_nVoiceResult = OVN_VOICE_NONE;
  return 0;
}

int32_t ovnCHoldaneManager::Configuration() {
  ovnMapImageList_t list;
  GetMapImageFiles(list);
  {
    // The list is stored in serialized form together with the stream's tag. If serializing fails
    // the saved value is left as it was, and start-up goes on.
    ovnCSerialStream stream(256);
    list.Serialize(stream);
    CSavedSettingData carrier(SS_MAP_IMAGES_ID, 1);
    if (!stream.IsFailed()) {
      carrier.SetValue(stream.GetBuffer(), static_cast<uint32_t>(stream.GetLength()),
                       stream.GetTag());
      SetData(&carrier);
    }
  }

  ConfigureVoice();

  ovnServerConfigData_t server;
  server.m_nKind = 2;
  server.m_nPublisherID = ovnIniNumber(GetIniValue("IPC", "PublisherID"), 0);
  // A missing key, text without leading digits and a plain 0 all read as 0, so each of them
  // selects the default. The port and server ID below work the same way.
  if (server.m_nPublisherID == 0) server.m_nPublisherID = OVN_IPC_DEFAULT_ID;
  server.m_nPort = ovnIniNumber(GetIniValue("IPC", "Port"), 0);
  if (server.m_nPort == 0) server.m_nPort = OVN_IPC_DEFAULT_PORT;
  server.m_nReserved = 0xFFFFFFFFu;
  server.m_nServerID = static_cast<int32_t>(ovnIniNumber(GetIniValue("IPC", "ServerID"), 0));
  if (server.m_nServerID == 0) server.m_nServerID = OVN_IPC_DEFAULT_ID;
  server.m_nReserved2 = 0;
  ovnCServerConfigData data(SERVER_CONFIG_DATA_ID);
  data.Store(server);
  DoAction(SERVER_CONFIG_DATA_ID, &data);  // no receiver is not a failure
  return 0;
}

void ovnCHoldaneManager::ConfigureVoice() {
  if (GetComponent(OVN_SAVED_SETTINGS_KEY) == nullptr) return;
  // Set before the language is checked, so GetTTSConfig still works when the voice file is
  // refused. Without a saved-settings component it stays 0 and both queries return -1.
  g_bVoiceConfigured = 1;
  uint32_t language = 0;
  if (!ReadSetting32(SS_LANGUAGE_ID, &language)) {
    POST("Failed to retrieve language setting");
    language = 0;
  }
  // The voice result is not written on this path and keeps its reset value OVN_VOICE_NONE.
  if (language >= sizeof(kVoiceFiles) / sizeof(kVoiceFiles[0])) {
    POST("\nLanguage is not supported by Voice output.");
    return;
  }
  // A request that no component takes must read back as a failure.
  ovnVoiceFileData_t record;
  record.m_nLanguage = static_cast<uint8_t>(language);
  record.m_nSecond = 0;
  std::strncpy(record.m_szFileName, kVoiceFiles[language], sizeof(record.m_szFileName) - 1);
  record.m_nResult = OVN_VOICE_NONE;
  record.m_nStatus = -1;
  ovnCVoiceFileData data(SOUND_VOICE_FILE_DATA_ID);
  data.Store(record);
  DoAction(SOUND_VOICE_FILE_DATA_ID, &data);
  // The component answers inside the same data object, so the record is loaded back. DoAction
  // itself only tells whether a component was found.
  data.Load(record);
  if (record.m_nStatus != 0) {
    POST("Error configuring sound for Guidance.");
    g_nVoiceResult = OVN_VOICE_NONE;
  } else {
    g_nVoiceResult = record.m_nResult;
  }
}

// Reads the language and the stop setting at each call, so a change takes effect at the next
// request. An unreadable setting counts as language 0 or as not stopped. A non-zero stop setting
// ends the call without a message.
uint32_t ovnCHoldaneManager::ConfigureTTS(uint32_t first, uint32_t second, uint32_t third) {
  uint32_t language = 0;
  if (!ReadSetting32(SS_LANGUAGE_ID, &language)) language = 0;
  uint32_t stopped = 0;
  if (!ReadSetting32(SS_TTS_STOP_ID, &stopped)) stopped = 0;
  if (stopped != 0) return OVN_VOICE_NONE;
  if (language >= sizeof(kTtsLanguages) / sizeof(kTtsLanguages[0])) {
    POST("\nLanguage is not supported by TTS.");
    return OVN_VOICE_NONE;
  }
  const TtsLanguage& l = kTtsLanguages[language];
  ovnTTSConfigData_t record;
  record.m_nLanguage = static_cast<uint8_t>(language);
  record.SetVoiceName(l.voice);  // the record keeps its own copy
  record.SetDataFileName(l.file);
  record.m_nParam1 = l.first;
  record.m_nParam2 = l.second;
  record.m_nCaller[0] = first;
  record.m_nCaller[1] = second;
  record.m_nCaller[2] = third;
  // As with the voice record, the failure values are set beforehand and stay in place if no
  // component answers.
  record.m_nResult = OVN_VOICE_NONE;
  record.m_nStatus = -1;
  ovnCTTSConfigData data(SOUND_TTS_CONFIG_DATA_ID);
  data.Store(record);
  DoAction(SOUND_TTS_CONFIG_DATA_ID, &data);
  data.Load(record);
  if (record.m_nStatus != 0) {
    POST("Error configuring TTS for Guidance.");
    return OVN_VOICE_NONE;
  }
  return record.m_nResult;
}

// Swaps the map database between SuspendAll and ResumeAll. Failures along the way are kept in
// result instead of returned, so that ResumeAll is reached and the components do not stay
// suspended.
int32_t ovnCHoldaneManager::ChangeSarvikDB() {
  int32_t result = 0;
  if (SuspendAll() != 0) {
    POST("ChangeSarvikDB:Failed to Suspend");
    result = -1;
  }
  if (g_pDBManager != nullptr) {
    if (g_pDBManager->Terminate() != 0) POST("ChangeSarvikDB:Terminate Sarvik Failure");
    delete g_pDBManager;
    g_pDBManager = nullptr;
  }
  // InitSarvik reads the saved list through GetData while the components are suspended, so the
  // saved-settings component has to answer on the calling thread.
  if (InitSarvik() != 0) {
    POST("ChangeSarvikDB:Failed to InitSarvik");
    result = -1;
  }
  if (ResumeAll() != 0) {
    POST("ChangeSarvikDB:Failed to Resume");
    return -1;
  }
  return result;
}

int32_t ovnCHoldaneManager::GetDBHandle(kxCDbHandle** handle) {
  if (!IsInitialized()) {
    POST("Manager is not initialized");
    // The caller's handle is cleared on both refusals here, so an old value cannot be taken for a
    // valid handle.
    if (handle != nullptr) *handle = nullptr;
    return -1;
  }
  if (g_pDBManager == nullptr) {
    if (handle != nullptr) *handle = nullptr;
    return -1;
  }
  return g_pDBManager->GetDBHandle(handle);
}

int32_t ovnCHoldaneManager::ReleaseDBHandle(kxCDbHandle* handle) {
  if (!IsInitialized()) {
    POST("Manager is not initialized");
    return -1;
  }
  return g_pDBManager != nullptr ? g_pDBManager->ReleaseDBHandle(handle) : -1;
}

UdsContextPtr* ovnCHoldaneManager::GetUDSContext() {
  if (!IsInitialized()) {
    POST("Manager is not initialized");
    return nullptr;
  }
  if (g_pUdsManager == nullptr) return nullptr;
  // The manager throws when it has no store or the clone fails; callers of
  // the platform manager get null instead.
  try {
    return g_pUdsManager->GetContext();
  } catch (const ovnCUDSException&) {
    return nullptr;
  }
}

int32_t ovnCHoldaneManager::ReleaseUDSContext(UdsContextPtr* context) {
  if (!IsInitialized()) {
    POST("Manager is not initialized");
    return -1;
  }
  // A static call that needs no manager object, so a context can be given back even when the user
  // store's manager is null.
  return ovnCUdsManager::ReleaseContext(context);
}

kxCDbMapSet* ovnCHoldaneManager::GetMapImageList() {
  if (!IsInitialized()) {
    POST("Manager is not initialized ");
    return nullptr;
  }
  return g_pDBManager != nullptr ? g_pDBManager->GetMapImageList() : nullptr;
}

int32_t ovnCHoldaneManager::GetFirstMapFile(char* buffer, uint32_t size, uint8_t fullPath) {
  if (!IsInitialized()) {
    POST("Manager is not Initialized");
    return 0;
  }
  // Without a map database the result is 0, as in GetNextMapFile, not the -1 used by the handle
  // calls.
  return g_pDBManager != nullptr ? g_pDBManager->GetFirstMapFile(buffer, size, fullPath) : 0;
}

int32_t ovnCHoldaneManager::GetNextMapFile(char* buffer, uint32_t size, uint8_t fullPath) {
  if (!IsInitialized()) {
    POST("Manager is not Initialized");
    return 0;
  }
  return g_pDBManager != nullptr ? g_pDBManager->GetNextMapFile(buffer, size, fullPath) : 0;
}

int32_t ovnCHoldaneManager::GetVoiceConfig(uint32_t* value) {
  // OVN_VOICE_NONE (255) doubles as the mark for no voice, so a component that answers 255 is
  // reported as having none.
  if (g_bVoiceConfigured == 0 || g_nVoiceResult == OVN_VOICE_NONE || value == nullptr) return -1;
  *value = g_nVoiceResult;
  return 0;
}

int32_t ovnCHoldaneManager::GetTTSConfig(uint32_t* value, uint32_t first, uint32_t second,
                                         uint32_t third) {
  // Depends on ConfigureVoice having run with a saved-settings component present. *value is
  // written only on success.
  if (g_bVoiceConfigured == 0 || value == nullptr) return -1;
  const uint32_t result = ConfigureTTS(first, second, third);
  if (result == OVN_VOICE_NONE) return -1;
  *value = result;
  return 0;
}
