// Context source, transaction holder and the place position repair.
#include "items/itemstore.h"

#include <ce/files.h>

#include <cmath>

#include "ovnholdanemanager.h"

namespace {

// The engine manager's contexts: one clone per call.
struct ManagerSource : UdsContextSource {
  UdsContextPtr* GetUDSContext() override { return ovnCHoldaneManager::GetUDSContext(); }
  int32_t ReleaseUDSContext(UdsContextPtr* holder) override {
    return ovnCHoldaneManager::ReleaseUDSContext(holder);
  }
};

// Null selects the engine manager's contexts.
UdsContextSource* g_source = nullptr;

}  // namespace

// The source is not owned and must outlive its use. It should not be changed while a
// UdsTransactionContext exists, because the destructor asks for the current source again when it
// returns its context.
void SetItemContextSource(UdsContextSource* source) { g_source = source; }

UdsContextSource& ItemContextSource() {
  static ManagerSource manager;
  return g_source != nullptr ? *g_source : manager;
}

// The source may give no context. The methods below then report UDS_E_INTERNAL, and the destructor
// has nothing to return.
UdsTransactionContext::UdsTransactionContext() : m_pContext(ItemContextSource().GetUDSContext()) {}

UdsTransactionContext::~UdsTransactionContext() {
  if (m_pContext == nullptr) return;
  // Destructors must not throw: an abort that fails leaves the store to
  // drop the transaction with the context.
  if (m_bInTrans) m_pContext->Abort();
  ItemContextSource().ReleaseUDSContext(m_pContext);
}

int32_t UdsTransactionContext::BeginTrans() {
  if (m_pContext == nullptr) return UDS_E_INTERNAL;
  // A repeated begin succeeds without nesting, so a single Commit ends the transaction.
  if (m_bInTrans) return 0;
  const int32_t status = m_pContext->BeginTrans();
  m_bInTrans = status >= 0;
  return status;
}

int32_t UdsTransactionContext::Commit() {
  if (m_pContext == nullptr) return UDS_E_INTERNAL;
  if (!m_bInTrans) return 0;
  // Cleared before the call, so a commit that fails is not followed by an abort from the
  // destructor.
  m_bInTrans = false;
  return m_pContext->Commit();
}

int32_t UdsTransactionContext::Abort() {
  if (m_pContext == nullptr) return UDS_E_INTERNAL;
  if (!m_bInTrans) return 0;
  m_bInTrans = false;
  return m_pContext->Abort();
}

namespace {

// Works in float, so about seven significant digits survive: 5251630 becomes roughly 52.5163.
double Scaled(double value) { return static_cast<double>(static_cast<float>(value) * 0.00001f); }

}  // namespace

bool RepairPoiPositions() {
  // The marker file requests the repair and is deleted only after the whole pass. If an exception
  // cuts the pass short, the next call starts again and skips the places already put right, since
  // they are now in range. No transaction is begun, so finished writes stay.
  HANDLE marker = CreateFileW(kFixPoiMarker, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return true;
  CloseHandle(marker);
  {
    UdsTransactionContext holder;
    if (holder.Context() == nullptr) return true;  // no store: the marker waits
    POIRecordSet places;
    OpenPOISet(*holder.Context(), places);
    while (places.Next()) {
      LatLonRecord where = places.GetCurrent().GetRef100602().GetTarget();
      if (where.IsNull()) continue;
      UdsInt64Field latField = where.GetField1();
      UdsInt64Field lonField = where.GetField2();
      if (latField.IsNull() || lonField.IsNull()) continue;
      const double lat = latField.Get();
      const double lon = lonField.Get();
      // Latitude 5251630 is out of range, so both coordinates are scaled; 52.5 with 13.4 is left
      // alone. Written as a negation, the test also skips a pair of NaN values.
      if (!(std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)) continue;
      if (!where.GetField1().Set(Scaled(lat)) || !where.GetField2().Set(Scaled(lon)))
        throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
      where.WriteOrThrow();
    }
  }
  DeleteFileW(kFixPoiMarker);
  return true;
}
