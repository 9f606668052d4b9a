// The engine's platform services: one object per process that makes and
// keeps the five services the engine binds to its platform (files,
// synchronisation, log, clock, ini). Each service is made on first request
// by the matching factory and kept until the object is released; a host or
// a test may install an object of its own whose factories make other
// services. The map set releases the object at its teardown.
#pragma once

#include "kx/fileservice.h"
#include "kx/inifile.h"
#include "kx/ossvc.h"

class kxCPlatformServices {
 public:
  virtual kxCFileService* CreateFileService();
  virtual kxCSyncService* CreateSyncService();
  virtual kxCLogService* CreateLogService();
  virtual kxCClockService* CreateClockService();
  virtual kxCIniService* CreateIniService();
  // Deletes every service made so far.
  virtual ~kxCPlatformServices();

  // The cached service, made on first request (null when it cannot be).
  kxCFileService* FileService();
  kxCSyncService* SyncService();
  kxCLogService* LogService();
  kxCClockService* ClockService();
  kxCIniService* IniService();

  // The process's object, made on first use (null without memory).
  static kxCPlatformServices* Instance();
  // Deletes the object and its services; nothing when there is none.
  static void Release();
  // Makes `services` (owned from now on) the process's object, releasing
  // the one before it.
  static void Install(kxCPlatformServices* services);

  // Shorthands: the service of the process's object, or null.
  static kxCSyncService* Sync();
  static kxCIniService* Ini();

  kxCFileService* m_pFileService = nullptr;
  kxCSyncService* m_pSyncService = nullptr;
  kxCLogService* m_pLogService = nullptr;
  kxCClockService* m_pClockService = nullptr;
  kxCIniService* m_pIniService = nullptr;
};
