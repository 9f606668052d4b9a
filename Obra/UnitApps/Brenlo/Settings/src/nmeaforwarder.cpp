/*
 * Passes four kinds of NMEA sentence from their publisher to the toolbar client while the shell's
 * output mode is 1 or 2. One global forwarder is created and then enabled; until both have
 * happened UpdateNmeaForwarding does nothing. The mode is read only when UpdateNmeaForwarding gets
 * that far, so a later change of mode takes effect at its next call.
 */
#include "settings/nmeaforwarder.h"

#include <cstring>

#include "ce/kernel.h"
#include "deckapp/deckapp.h"
#include "items/toolbarclient.h"
#include "ovndataids.h"
#include "ovnmanager.h"
#include "ovnsettingsrecords.h"

namespace {

constexpr ovnDataID_t kSentenceIds[4] = {NMEA_GLL_DATA_ID, NMEA_GGA_DATA_ID, NMEA_GSA_DATA_ID,
                                         NMEA_GSV_DATA_ID};

CNmeaForwarder* g_forwarder = nullptr;
bool g_enabled = false;

// The shell's NMEA output mode (word 16 of its options), or -1.
int32_t ShellNmeaMode() {
  BrenloShell::SHOptions o;
  o.fields[0] = GetCurrentProcessId();
  o.fields[1] = 2;
  o.fields[15] = 4096;
  if (BrenloShell::ovnSHOptions(o) != 0) return -1;
  return static_cast<int32_t>(o.fields[16]);
}

}  // namespace

CNmeaForwarder::~CNmeaForwarder() { Unsubscribe(); }

void CNmeaForwarder::Subscribe() {
  // The component that publishes GLL is taken as the source of all four sentences.
  m_pPublisher = ovnCManager::GetComponent(NMEA_GLL_DATA_ID);
  if (m_pPublisher == nullptr) return;
  for (ovnDataID_t id : kSentenceIds) SubscribeTo(m_pPublisher, id, 251);
}

void CNmeaForwarder::Unsubscribe() {
  // A null publisher means not subscribed, so the destructor may follow an earlier Unsubscribe.
  if (m_pPublisher == nullptr) return;
  for (ovnDataID_t id : kSentenceIds) UnsubscribeFrom(m_pPublisher, id);
  m_pPublisher = nullptr;
}

ovnConsumerCallback_t CNmeaForwarder::GetConsumerCallback(ovnDataID_t id) {
  for (ovnDataID_t s : kSentenceIds)
    if (id == s) return &OnSentence;
  return nullptr;
}

void CNmeaForwarder::OnSentence(ovnBCComponent*, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  // Copied under the object's lock: the publisher's thread may be filling
  // it; a missing object or a failed lock leaves the text empty.
  ovnNMEASentence_t sentence;
  if (data != nullptr) static_cast<ovnCData<ovnNMEASentence_t>*>(data)->Load(sentence);
  // Bounded by the buffer, since a sentence that fills it need not end in a zero.
  const size_t length = strnlen(sentence.m_szText, sizeof sentence.m_szText);
  if (length == 0) return;
  // Dropped when the driver is not open or takes less: nothing retries.
  CToolbarClient::Instance().Write(sentence.m_szText, static_cast<DWORD>(length));
}

void CreateNmeaForwarder() {
  if (g_forwarder != nullptr) return;
  g_forwarder = new CNmeaForwarder();
  g_enabled = false;
}

void EnableNmeaForwarding() {
  if (g_enabled) return;
  // Set first: UpdateNmeaForwarding returns at once while this is false.
  g_enabled = true;
  UpdateNmeaForwarding();
}

void UpdateNmeaForwarding() {
  if (!g_enabled || g_forwarder == nullptr) return;
  const int32_t mode = ShellNmeaMode();
  // Any other mode, and the -1 of a failed query, ends the subscription.
  if (mode == 1 || mode == 2)
    g_forwarder->Subscribe();
  else
    g_forwarder->Unsubscribe();
}

void DestroyNmeaForwarder() {
  if (g_forwarder == nullptr) return;
  g_forwarder->Unsubscribe();
  delete g_forwarder;
  g_forwarder = nullptr;
  // A forwarder created later has to be enabled again.
  g_enabled = false;
}

CNmeaForwarder* NmeaForwarder() { return g_forwarder; }
