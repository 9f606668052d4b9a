// Engine manager. Start-up (Initialize): default settings manager, ini file
// and error log, defaults files, the saved-settings path, the platform, then
// every component of the component table (ovncomponenttable.h) in table
// order, then the configuration. While running, any thread reaches a
// component by data ID: the exact ID first, then its owner key (top byte).
// Terminate deletes the components in table order with saved settings last,
// then stops the platform.
//
// The platform steps are supplied by the derived manager of the
// application. Initialize and Terminate run on the main thread while no
// component thread runs; the lookups take no lock (the table does not change
// between the two). SuspendAll and ResumeAll must not run on a component thread.
// Results: 0 success, -1 failure, 302 the ini file did not load.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ovnbccomponent.h"
#include "ovncomponenttable.h"
#include "ovninifile.h"

#define OVN_MANAGER_RC_INI 302
#define OVN_SAVED_SETTINGS_KEY 0x0D000000u
#define OVN_ERROR_LOG_LIMIT 1000

class ovnCManager {
 public:
  virtual ~ovnCManager() = default;

  // Platform steps, in slot order.
  virtual int32_t InitPlatform(const WCHAR* iniPath) = 0;
  // 0: hand the settings file path to the saved-settings component;
  // 1: delete the settings file.
  virtual int32_t OnSetSavedSettingsPath(int32_t operation) = 0;
  virtual int32_t TerminatePlatform() = 0;
  virtual int32_t Configuration() = 0;

  // 0 (also when already running), -1, or Configuration's non-zero result.
  // A failed start leaves the engine not initialised: a later call starts
  // again (Terminate first to release what the failed start made).
  static int32_t Initialize(ovnCManager* manager, const WCHAR* iniPath);
  static int32_t Terminate(ovnCManager* manager);
  static int32_t InitializeComponents(ovnCManager* manager, const WCHAR* iniPath);
  static int32_t InitialIniFileHandle(const WCHAR* iniPath);

  static ovnBCComponent* GetComponent(ovnDataID_t id);
  static int32_t DoAction(ovnDataID_t id, ovnCData<>* data);
  static int32_t SetData(ovnCData<>* data);
  static int32_t GetData(ovnCData<>* data);
  static int32_t DataReady(ovnDataID_t id);
  static int32_t SuspendAll();
  static int32_t ResumeAll();
  // Empty text when no ini file is loaded or the key is absent.
  static const char* GetIniValue(const char* section, const char* key);
  static ovnCIniFile* GetIniFile();
  static bool IsInitialized();
};
