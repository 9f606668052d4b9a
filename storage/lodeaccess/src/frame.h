// The frame's reference-counted objects: contexts (one back end each),
// volumes and handles. Private to LodeaccessPC32; all changes happen under
// the API lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lodeaccess/uda_backend.h"

namespace lodeaccess {
// The library's own counted base. Its namespace keeps it apart from the
// link's class of the same name: both libraries live in one PC process.
class ovnBCRefCount {
 public:
  virtual ~ovnBCRefCount() = default;
  virtual void AddRef() { ++m_lRefs; }
  virtual void Release() {
    if (--m_lRefs <= 0) delete this;
  }

 private:
  int32_t m_lRefs = 0;
};
}  // namespace lodeaccess

class ovnCUdaContext : public lodeaccess::ovnBCRefCount {
 public:
  virtual bool BindBackend(int flags) = 0;
  virtual UdaBackendTable* GetBackendTable() = 0;
  virtual bool IsRemote() { return false; }
  virtual bool IsConnected() { return true; }
  virtual bool Disconnect() { return true; }
};

// Local back end: the storage engine library or the SQLite emulation.
class ovnCEdbContext : public ovnCUdaContext {
 public:
  ovnCEdbContext();
  ~ovnCEdbContext() override;
  bool BindBackend(int flags) override;
  UdaBackendTable* GetBackendTable() override { return &m_table; }

 private:
  UdaBackendTable m_table;
};

namespace lodeaccess {
struct Extractor;
}

class ovnCUdaVolume : public lodeaccess::ovnBCRefCount {
 public:
  ovnCUdaVolume(ovnCUdaContext* context, const CEGUID& guid);
  ~ovnCUdaVolume() override;
  ovnCUdaContext* m_pContext;
  CEGUID m_guid;
  int32_t m_lMountCount = 1;
};

class ovnCUdaHandle : public lodeaccess::ovnBCRefCount {
 public:
  ovnCUdaHandle(ovnCUdaVolume* volume, HANDLE raw);
  ~ovnCUdaHandle() override;
  ovnCUdaVolume* m_pVolume;
  HANDLE m_hRaw;
  std::unique_ptr<lodeaccess::Extractor> m_extractor;  // extractor handles only
};

namespace lodeaccess {
// Loads the storage engine library and fills the table; false when absent.
bool BindEngine(UdaBackendTable* table);
void UnloadEngine(void* module);
// Takes a context that is going away out of the frame's tables.
void ForgetContext(ovnCUdaContext* c);
// Loads a known plug-in library by its registered name; null when unknown.
PluggableStorageEntryFn FindKnownPlugin(const std::u16string& library);
}  // namespace lodeaccess
