// The navigation engine's concrete engine manager: the platform steps of
// start-up and shut-down (map engine through the map-database manager,
// object store, traffic simulation file, saved-settings path), the start-up
// configuration (map image list setting, voice and TTS, server), the switch
// of the map database at run time, and the static accessors through which
// the rest of the application reaches each thread's map database handle,
// object-store contexts and the loaded map images.
//
// State is process-wide (one engine per process). InitPlatform,
// Configuration and TerminatePlatform run on the thread of
// ovnCManager::Initialize / Terminate; ChangeSarvikDB runs with every
// component suspended (threads that are not component threads are not
// stopped: they must not use a handle across the switch, after which every
// handle and the map set of the old engine are gone). The static accessors
// may be called from any thread. Failures are posted with the source
// "ovnholdanemanager"; 302 reports a manager object that could not be made.
#pragma once

#include <cstdint>

#include "kx/engineinstance.h"
#include "ovnmanager.h"
#include "ovnmanagerrecords.h"
#include "ovnudsmanager.h"

#define OVN_VOICE_NONE 255u
#define OVN_IPC_DEFAULT_ID 1u
#define OVN_IPC_DEFAULT_PORT 1024u

// The application's answer when the object store does not open: 1 go on
// without it, 2 try once more, anything else fail.
class ovnCUdsOpenHandler {
 public:
  virtual ~ovnCUdsOpenHandler() = default;
  virtual int32_t OnOpenFailure(int32_t request, int32_t status) = 0;
};

class ovnCHoldaneManager : public ovnCManager {
 public:
  ovnCHoldaneManager() = default;
  ~ovnCHoldaneManager() override;

  int32_t InitPlatform(const WCHAR* iniPath) override;
  int32_t OnSetSavedSettingsPath(int32_t operation) override;
  int32_t TerminatePlatform() override;
  int32_t Configuration() override;
  virtual int32_t ChangeSarvikDB();
  // The values of [SARVIK_IMAGES], in file order.
  virtual void GetMapImageFiles(ovnMapImageList_t& list);
  virtual int32_t InitSarvik();
  // Stops the running map database (a failure is posted and the switch
  // goes on) and starts a new one on `paths` with the [SARVIK] heap sizes;
  // 0, else the start's failure. With `needHandle`, a start that gives the
  // calling thread no handle fails too.
  static int32_t StartMapDatabase(const char* const* paths, uint32_t count, bool needHandle);

  static int32_t GetDBHandle(kxCDbHandle** handle);
  static int32_t ReleaseDBHandle(kxCDbHandle* handle);
  // A clone of the user store's context for the calling thread; null when
  // no store is open or the clone fails. Give it back with ReleaseUDSContext.
  static UdsContextPtr* GetUDSContext();
  static int32_t ReleaseUDSContext(UdsContextPtr* context);
  static kxCDbMapSet* GetMapImageList();
  static int32_t GetFirstMapFile(char* buffer, uint32_t size, uint8_t fullPath);
  static int32_t GetNextMapFile(char* buffer, uint32_t size, uint8_t fullPath);
  // 0 with the voice result when a voice is configured; -1 (no voice) else.
  static int32_t GetVoiceConfig(uint32_t* value);
  // 0 with the TTS result when one is configured; -1 (no TTS) else.
  static int32_t GetTTSConfig(uint32_t* value, uint32_t first, uint32_t second, uint32_t third);

  // The application installs its handler only while Initialize runs.
  static void SetUdsOpenHandler(ovnCUdsOpenHandler* handler);

 protected:
  void ConfigureVoice();
  static uint32_t ConfigureTTS(uint32_t first, uint32_t second, uint32_t third);
};

// Numbers of the ini file: base 16 (an optional 0x prefix), or base 0 for
// the automatic base (0x hexadecimal, leading 0 octal, else decimal). Reads
// up to the first character that is not a digit; 0 for none.
uint32_t ovnIniNumber(const char* text, int32_t base);
