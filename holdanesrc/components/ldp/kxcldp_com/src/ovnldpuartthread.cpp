// The UART thread: polls its events without waiting, runs receiver commands
// on them, and feeds the sentence collector from the port (live and while
// recording) or from the PVT recording being played. It blocks only in the
// port's bounded wait and read, or sleeps 100 ms when it has nothing to do.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ldpcom/ovnldpcom.h"
#include "ovnerrorlog.h"

namespace {

// Indexed directly by event number, so the strings must stay in the order of the event values, one
// for each.
const char* const kEventTrace[] = {
    "UART: +UART_TERMINATE_EVENT\n", "UART: +UART_SET_GPS_MODE_EVENT\n",
    "UART: +UART_SET_EPHEMERIS_MODE_EVENT\n", "UART: +UART_COLD_RESET_GPS_EVENT\n",
    "UART: +UART_RESET_GPS_TO_FACTORY_EVENT\n"};

// Relaxed reads are enough: the flag guards no other data, so a late view of it costs only a few
// trace lines.
std::atomic<bool> g_trace{false};

bool Tracing() { return g_trace.load(std::memory_order_relaxed); }

}  // namespace

void ovnCLdpUartThread::SetDebugTrace(bool on) { g_trace.store(on); }

// The owner must not be null. Its controller pointer is fetched only once, here; if it is null
// now, Run() posts an error and ends.
ovnCLdpUartThread::ovnCLdpUartThread(ovnCLdpCom* owner)
    : ovnBCThread(UART_THREAD_STACK, UART_THREAD_PRIORITY, UART_THREAD_GROUP, UART_THREAD_EVENTS),
      m_pOwner(owner),
      m_pCtrl(owner->GetGpsCtrl()) {
  owner->m_iRingRead = 0;
  owner->m_iRingWrite = 0;
}

void ovnCLdpUartThread::Run() {
  ovnCLdpCom& ldp = *m_pOwner;
  const uint32_t size = static_cast<uint32_t>(
      std::min<int32_t>(ldp.m_GpsSettings.m_iReadBufferSize, OVN_LDP_READ_BUFFER));
  // The two spare bytes leave room for the newline added in playback: a line of
  // OVN_LDP_READ_BUFFER bytes puts it at that index, still inside the block.
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(OVN_LDP_READ_BUFFER + 2, 1));
  if (!buffer) return;
  if (m_pCtrl && m_pCtrl->GetReceiverInfo().m_nValue1 != OVN_LDP_CHIPSET_NONE) {
    m_pCtrl->SetNavMode(ldp.m_iGpsMode);
    ldp.PublishReceiverInfo(m_pCtrl->GetReceiverInfo());
    m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
  }
  ldp.m_iRingRead = 0;
  ldp.m_iRingWrite = 0;
  ldp.ReleaseRingBusy();
  ldp.ResetCollector();
  // Tested only after the ring and collector are reset, so they start afresh even when the thread
  // ends here.
  if (!m_pCtrl) {
    OVN_ERROR_POST("UART Thread: GpsCtrl not initialized");
    std::free(buffer);
    return;
  }
  for (;;) {
    if (Tracing()) OutputDebugStringA("UART: -GE\n");
    uint32_t event = 0;
    // At most one event is taken per pass, then input is handled; every continue below leads back
    // here, so an idle sleep can delay a command by 100 ms.
    if (WaitForEvents(&event, 0) == 0) {
      if (Tracing() && event < UART_THREAD_EVENTS) OutputDebugStringA(kEventTrace[event]);
      switch (event) {
        // The only way out of the loop, so the buffer is freed here.
        case UART_TERMINATE_EVENT: std::free(buffer); return;
        case UART_SET_GPS_MODE_EVENT:
          if (m_pCtrl->GetReceiverInfo().m_nValue1 != OVN_LDP_CHIPSET_NONE) {
            m_pCtrl->SetNavMode(ldp.m_iGpsMode);
            ldp.PublishReceiverInfo(m_pCtrl->GetReceiverInfo());
            m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
          }
          break;
        case UART_SET_EPHEMERIS_MODE_EVENT:
          m_pCtrl->SetEphemerisMode(ldp.m_ComConfig.m_iEphemerisMode);
          ldp.PublishReceiverInfo(m_pCtrl->GetReceiverInfo());
          m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
          break;
        case UART_COLD_RESET_GPS_EVENT:
          m_pCtrl->ResetReceiver(false);
          m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
          break;
        case UART_RESET_GPS_TO_FACTORY_EVENT:
          m_pCtrl->ResetReceiver(true);
          m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
          break;
        default: OVN_ERROR_POST("UART Thread: Case Not Handled"); break;
      }
    }

    uint32_t got = 0;
    const bool playing = ldp.IsPlaying();
    // A held receiver stops playback too: playing while held enters this branch, fails the next
    // test and sleeps.
    if (!playing || ldp.ReceiverHeld()) {
      if (m_pCtrl->IsOpen() && !m_pCtrl->IsKitActive() && !ldp.ReceiverHeld()) {
        got = m_pCtrl->Read(buffer, size);
        // Read() can block, so the hold is tested again and bytes that arrived under it are
        // dropped.
        if (ldp.ReceiverHeld()) got = 0;  // a command took the port meanwhile
      } else {
        Sleep(100);
        continue;
      }
    } else {
      if (ldp.IsPaused()) {
        Sleep(100);
        continue;
      }
      std::memset(buffer, 0, OVN_LDP_READ_BUFFER);
      ovnCPvtRecorder* recorder = ldp.GetRecorder();
      uint32_t length = 0;
      bool read = false;
      if (recorder && recorder->GetPlaybackSecond() >= 0) {
        read = recorder->ReadLine(&length, buffer, OVN_LDP_READ_BUFFER);
        // Rewinds once per pass. If the first line still can't be read, playback ends below
        // instead of looping on an empty recording.
        if (!read && ldp.GetSourceMode() == LDP_SOURCE_PLAY_LOOP && !ldp.ReceiverHeld()) {
          recorder->Rewind();
          read = recorder->ReadLine(&length, buffer, OVN_LDP_READ_BUFFER);
        }
        if (!read) {
          ldp.m_nSourceMode = LDP_SOURCE_LIVE;
          recorder->CloseReplay();
          ldp.ResetMapMatching();
          ldp.PublishRecorderState(true);
          continue;
        }
      }
      if (!read || length == 0 || buffer[0] == 0) {
        Sleep(100);
        continue;
      }
      if (buffer[0] != '$' || ldp.ReceiverHeld()) continue;
      // A 70-byte line gets its newline at index 70 and is fed as 71 bytes.
      buffer[length] = '\n';
      got = length + 1;
    }
    if (got == 0) continue;
    // Asked again, so the flag tells the source mode at feeding time, not at the start of the
    // pass.
    const bool live = !ldp.IsPlaying();
    // Busy until the bytes are in the ring (which keeps the mark from there).
    ce::dev::mark_busy(1);
    ldp.FeedUartBytes(buffer, got, live);
    ce::dev::mark_busy(-1);
  }
}
