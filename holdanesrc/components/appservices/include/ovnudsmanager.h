// Object-store manager of the platform: holds the master context of the
// engine's store, opened from the [UDS] keys of the engine's ini file, and
// hands out clones of it, one per thread that uses the store.
//
// Until the store itself is wired in, the context is a stand-in that keeps
// its open parameters and counts the live contexts; the manager's contract
// (results, ownership) is the one the store's callers rely on.
// Open, Close and the master context belong to the platform's start and stop
// on the main thread; clones are made and released from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ovninifile.h"

#define OVN_UDS_TEXT_MAX 255

// Stand-in object-store context.
class ovnCUdsContext {
 public:
  // Null with *status set when the store refuses (SetOpenStatus).
  static ovnCUdsContext* Open(const std::u16string& catalog, const std::u16string& name,
                              const std::u16string& schema, uint32_t poolSize, int32_t* status);
  // A new context on the same store; null when it cannot be allocated.
  ovnCUdsContext* Clone() const;
  // Closes and deletes the context.
  void Close();

  const std::u16string& GetCatalog() const { return m_Catalog; }
  const std::u16string& GetName() const { return m_Name; }
  const std::u16string& GetSchema() const { return m_Schema; }
  uint32_t GetPoolSize() const { return m_nPoolSize; }
  bool IsClone() const { return m_bClone; }

  // Contexts opened or cloned and not yet closed.
  static int32_t GetLiveCount();
  // Status the next opens report; 0 opens. Lets callers see a failed store.
  static void SetOpenStatus(int32_t status);

 private:
  ovnCUdsContext() = default;
  ~ovnCUdsContext();
  std::u16string m_Catalog;
  std::u16string m_Name;
  std::u16string m_Schema;
  uint32_t m_nPoolSize = 0;
  bool m_bClone = false;
};

// Owns one context, or none.
struct ovnCUdsContextHolder {
  ovnCUdsContext* m_pContext = nullptr;
};

class ovnCUdsManager {
 public:
  ovnCUdsManager() = default;
  ~ovnCUdsManager();
  ovnCUdsManager(const ovnCUdsManager&) = delete;
  ovnCUdsManager& operator=(const ovnCUdsManager&) = delete;

  // Reads [UDS] DBCatalog, DBName, DBSchema (wide, at most 255 characters)
  // and DBPoolSize (decimal); opens the master context when the first three
  // are all set. Always 0: the store's own status is not passed back, so a
  // missing or failed store leaves the engine running without it.
  int32_t Open(const ovnCIniFile* ini);
  // Closes the master context, if any, and frees its holder; 0.
  int32_t Close();
  // A new holder with a clone of the master context; null without a master
  // context or when the holder cannot be made. Release it with ReleaseContext.
  ovnCUdsContextHolder* CloneContext();
  // -1 for a null holder or one without a context; else closes the context,
  // frees the holder, 0.
  static int32_t ReleaseContext(ovnCUdsContextHolder* holder);

  // The master holder (null before Open); owned by the manager.
  ovnCUdsContextHolder* GetMaster() const { return m_pMaster; }

 private:
  ovnCUdsContextHolder* m_pMaster = nullptr;
};
