// The platform services object (see platformsvc.h). The object and its
// cached services are made and released under one mutex, so threads asking
// for a service at once get the same one.
#include "kx/platformsvc.h"

#include <mutex>
#include <new>

namespace {
std::recursive_mutex g_mutex;
kxCPlatformServices* g_services = nullptr;

template <class T, class F>
T* Cached(T*& slot, F make) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!slot) slot = make();
  return slot;
}
}  // namespace

kxCFileService* kxCPlatformServices::CreateFileService() {
  return new (std::nothrow) kxCFileService();
}
kxCSyncService* kxCPlatformServices::CreateSyncService() {
  return new (std::nothrow) kxCSyncService();
}
kxCLogService* kxCPlatformServices::CreateLogService() {
  return new (std::nothrow) kxCLogService();
}
kxCClockService* kxCPlatformServices::CreateClockService() {
  return new (std::nothrow) kxCClockService();
}
kxCIniService* kxCPlatformServices::CreateIniService() {
  return new (std::nothrow) kxCIniService();
}

kxCPlatformServices::~kxCPlatformServices() {
  // The mutex table must not keep a service that is going away.
  if (m_pSyncService && kxCMutexTable::Service() == m_pSyncService)
    kxCMutexTable::SetService(nullptr);
  delete m_pFileService;
  delete m_pSyncService;
  delete m_pLogService;
  delete m_pClockService;
  delete m_pIniService;
}

kxCFileService* kxCPlatformServices::FileService() {
  return Cached(m_pFileService, [this] { return CreateFileService(); });
}
kxCSyncService* kxCPlatformServices::SyncService() {
  return Cached(m_pSyncService, [this] { return CreateSyncService(); });
}
kxCLogService* kxCPlatformServices::LogService() {
  return Cached(m_pLogService, [this] { return CreateLogService(); });
}
kxCClockService* kxCPlatformServices::ClockService() {
  return Cached(m_pClockService, [this] { return CreateClockService(); });
}
kxCIniService* kxCPlatformServices::IniService() {
  return Cached(m_pIniService, [this] { return CreateIniService(); });
}

kxCPlatformServices* kxCPlatformServices::Instance() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_services) g_services = new (std::nothrow) kxCPlatformServices();
  return g_services;
}

void kxCPlatformServices::Release() { Install(nullptr); }

void kxCPlatformServices::Install(kxCPlatformServices* services) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_services == services) return;
  delete g_services;
  g_services = services;
}

kxCSyncService* kxCPlatformServices::Sync() {
  kxCPlatformServices* p = Instance();
  return p ? p->SyncService() : nullptr;
}

kxCIniService* kxCPlatformServices::Ini() {
  kxCPlatformServices* p = Instance();
  return p ? p->IniService() : nullptr;
}
