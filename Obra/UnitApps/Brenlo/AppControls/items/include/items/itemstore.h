// Where the item screens get their object-store context, the scoped
// transaction holder they write through, the screens' exception, and the
// start-up repair of place positions stored in 1e-5 degree.
//
// UdsTransactionContext lifecycle:
//   constructed (context taken, none open) --BeginTrans--> in transaction
//   in transaction --Commit/Abort--> none open
//   destroyed: an open transaction is aborted, the context given back.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "brenlo/brenloexception.h"
#include "userdata/udsfunctions.h"

// The application's context source; by default the engine manager's. Tests
// and programs without an engine install their own (null restores it).
void SetItemContextSource(UdsContextSource* source);
UdsContextSource& ItemContextSource();

class UdsTransactionContext {
 public:
  UdsTransactionContext();
  ~UdsTransactionContext();
  UdsTransactionContext(const UdsTransactionContext&) = delete;
  UdsTransactionContext& operator=(const UdsTransactionContext&) = delete;

  // -65537 without a context; 0 and nothing done when one is open already.
  int32_t BeginTrans();
  // -65537 without a context; 0 when none is open.
  int32_t Commit();
  int32_t Abort();
  bool InTransaction() const { return m_bInTrans; }
  // Null when the application has no store.
  UdsContextPtr* Context() const { return m_pContext; }

 private:
  UdsContextPtr* m_pContext = nullptr;
  bool m_bInTrans = false;
};

// The marker whose presence asks for the repair.
inline constexpr const char16_t* kFixPoiMarker = u"\\HDD\\App\\Trekmoor\\FixPOI.tmp";
// With the marker present: every place position out of range (|lat| > 90
// or |lon| > 180) is taken as 1e-5 degree and converted, then the marker is
// deleted. A store failure throws and leaves the marker for the next start.
bool RepairPoiPositions();
