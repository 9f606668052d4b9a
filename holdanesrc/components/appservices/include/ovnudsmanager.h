// Object-store manager of the engine: holds the master context of the
// user store, opened from the [UDS] keys of the engine's ini file, and
// hands out clones of it, one per thread that uses the store.
// Open, Close and the master context belong to the platform's start and stop
// on the main thread; clones are made on it and released from any thread.
#pragma once

#include <cstdint>

#include "ovninifile.h"
#include "userdata/udsfunctions.h"

#define OVN_UDS_TEXT_MAX 255
#define OVN_UDS_OPEN_FAILED 603

class ovnCUdsManager : public UdsContextSource {
 public:
  ovnCUdsManager() = default;
  ~ovnCUdsManager() override;
  ovnCUdsManager(const ovnCUdsManager&) = delete;
  ovnCUdsManager& operator=(const ovnCUdsManager&) = delete;

  // Makes the master holder, then reads [UDS] DBCatalog, DBName, DBSchema
  // (at most 255 characters each) and DBPoolSize (decimal) and opens the
  // master context when the first three are all set. 0, also when a key is
  // missing (the holder stays empty); 603 when the store refuses the open
  // ("Failed to open UDS context." in the error log; the holder stays
  // empty) so the engine manager can ask the application what to do.
  int32_t Open(const ovnCIniFile* ini);
  // Closes the master context, if any, and frees its holder; 0.
  int32_t Close();
  // A new holder with a clone of the master context, released with
  // ReleaseContext; null before Open. Throws ovnCUDSException when the
  // clone fails (-65537 for an empty master holder).
  UdsContextPtr* GetContext();
  // -1 for a null holder or one without a context; else closes the
  // context, frees the holder (printing its leak report), 0.
  static int32_t ReleaseContext(UdsContextPtr* holder);

  // The master holder (null before Open); owned by the manager.
  UdsContextPtr* GetMaster() const { return m_pMaster; }

  UdsContextPtr* GetUDSContext() override { return GetContext(); }
  int32_t ReleaseUDSContext(UdsContextPtr* holder) override { return ReleaseContext(holder); }

 private:
  UdsContextPtr* m_pMaster = nullptr;
};
