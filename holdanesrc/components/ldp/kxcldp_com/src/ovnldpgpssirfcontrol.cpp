// SiRF receiver control. Frames are built in small stack buffers; one
// receive buffer per control holds the last message read (from the port,
// or encoded from the kit's structure so both read alike).
#include "ldpcom/ovnldpgpssirfcontrol.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "ce/serial.h"
#include "ldpcom/sirfcodec.h"
#include "ovnerrorlog.h"

namespace {

// ClmBinMsgSink is static and gets no object pointer, so it finds its control here. The control
// constructed last takes the slot.
std::atomic<ovnCLdpGpsSirfControl*> g_instance{nullptr};
// Read when StartClm registers the callbacks, so a sink set while the kit runs takes effect at the
// next start.
std::atomic<SirfClmNmeaSink> g_nmeaSink{nullptr};

// Lies above 256, the highest ID ClmBinMsgSink accepts, so it cannot collide with a message ID.
constexpr uint32_t kAnyMessage = 0xFFFF;
// Ten waits of 1000 ms: ReadBinMsg gives the kit about 10 s to deliver.
constexpr int32_t kKitWaits = 10;
constexpr DWORD kKitWaitMs = 1000;
// Limits the passes ReadBinMsg spends on completing one frame that arrives in pieces.
constexpr int32_t kReadAttempts = 5;
constexpr uint32_t kClmOptions = 0x01080000;

void Pause(int32_t ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

bool ContainsNmea(const uint8_t* p, uint32_t n) {
  const std::string_view s(reinterpret_cast<const char*>(p), n);
  return s.find("$GPGGA,") != std::string_view::npos || s.find("$GPRMC,") != std::string_view::npos;
}

}  // namespace

// Sets the busy flag unless an outer call of this chain already holds it.
class ovnCLdpGpsSirfControl::BusyScope {
 public:
  // Methods that open a scope call each other. Just the outermost scope gets true from TakeBusy,
  // so the flag stays set until the whole chain has returned.
  explicit BusyScope(ovnCLdpGpsSirfControl& c) : c_(c), taken_(c.TakeBusy()) {}
  ~BusyScope() { c_.ReleaseBusy(taken_); }

 private:
  ovnCLdpGpsSirfControl& c_;
  bool taken_;
};

// The event is manual-reset and starts unsignalled, so a signal stays up until ReadBinMsg resets
// it before its next wait.
ovnCLdpGpsSirfControl::ovnCLdpGpsSirfControl(const volatile int32_t* recorderState,
                                             ovnCPvtRecorder* recorder,
                                             const ovnLdpComConfig_t* config,
                                             const ovnLdpGpsSettings_t* settings)
    : ovnCLdpGpsControl(recorderState, recorder, config, settings) {
  // A private event: nothing else needs to see the kit's answers.
  m_hKitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_instance.store(this);
}

ovnCLdpGpsSirfControl::~ovnCLdpGpsSirfControl() {
  // The kit is stopped before the event is closed, since its callback signals that event and
  // writes into this object.
  if (IsKitActive()) StopClm();
  ovnCLdpGpsSirfControl* self = this;
  // Clears the slot just if it still names this control; a control constructed later keeps its
  // entry.
  g_instance.compare_exchange_strong(self, nullptr);
  if (m_hKitEvent) CloseHandle(m_hKitEvent);
}

void ovnCLdpGpsSirfControl::SetClmNmeaSink(SirfClmNmeaSink sink) { g_nmeaSink.store(sink); }

// m_aucRx holds a frame without its leading A0 A2: two length bytes, high byte first, then the
// payload, whose first byte, m_aucRx[2], is the message ID.
uint32_t ovnCLdpGpsSirfControl::ReceivedLength() const { return ce::get_be16(m_aucRx); }

// Returns 1 when the receiver is open, including when it already was, and 0 on failure. A mode
// other than the two tested leaves ok false.
int32_t ovnCLdpGpsSirfControl::Open() {
  if (IsOpen()) return 1;
  bool ok = false;
  if (m_iOpenMode == OVN_LDP_EPHEMERIS_CALCULATED)
    ok = StartClm();
  else if (m_iOpenMode == OVN_LDP_EPHEMERIS_NONE)
    ok = InitializeCOMPort();
  if (ok) m_ReceiverInfo.m_nValue1 = OVN_LDP_CHIPSET_SIRFSTAR;
  return ok ? 1 : 0;
}

int32_t ovnCLdpGpsSirfControl::Close() {
  if (!IsOpen()) return 0;
  if (IsKitActive()) return StopClm();
  CloseCOMPort();
  return 0;
}

// An unknown mode returns -1 and leaves m_iNavMode as it was. A known mode that could not be
// applied also returns -1, but resets m_iNavMode to undefined, so ResetReceiver will not try to
// restore it.
int32_t ovnCLdpGpsSirfControl::SetNavMode(int32_t mode) {
  bool ok;
  if (mode == OVN_LDP_NAV_MODE_VEHICLE)
    ok = ApplyNavSettings(false);
  else if (mode == OVN_LDP_NAV_MODE_OUTDOOR)
    ok = ApplyNavSettings(true);
  else if (mode == OVN_LDP_NAV_MODE_UNDEFINED)
    ok = true;
  else
    return -1;
  m_iNavMode = ok ? mode : OVN_LDP_NAV_MODE_UNDEFINED;
  return ok ? 0 : -1;
}

bool ovnCLdpGpsSirfControl::SetEphemerisMode(int32_t mode) {
  bool ok;
  if (mode == m_iOpenMode) {
    ok = IsOpen() || Open() != 0;
  } else if (mode == OVN_LDP_EPHEMERIS_NONE) {
    Close();
    // Set before the port is opened, so after a failure a second call with the same mode takes the
    // first branch and tries Open again.
    m_iOpenMode = mode;
    ok = InitializeCOMPort();
    SwitchToNMEAMode();
  } else if (mode == OVN_LDP_EPHEMERIS_CALCULATED) {
    Close();
    m_iOpenMode = mode;
    ok = StartClm();
  } else {
    ok = false;
  }
  if (ok) m_ReceiverInfo.m_nValue3 = mode;
  return ok;
}

// Works as verify, write, verify. CheckGpsSettings runs first, so settings the receiver already
// holds are not sent again. Otherwise up to two rounds send all four settings and poll once more.
// The setters' own results are ignored, because the poll afterwards decides.
bool ovnCLdpGpsSirfControl::ApplyNavSettings(bool outdoor) {
  BusyScope busy(*this);
  const ovnLdpGpsSettings_t& s = *m_pGpsSettings;
  ResetFrameState();
  Pause(s.m_iDelayBeforeSwitchToNmea);
  // Listening first spares the switch command when the receiver already sends binary.
  if (!ReceiveAnyBinMsg()) SwitchToBinaryMode(true);
  bool ok = CheckGpsSettings(outdoor);
  for (int attempt = 0; !ok && attempt < 2; ++attempt) {
    m_ReceiverInfo.m_nValue2 = OVN_LDP_NAV_MODE_UNDEFINED;
    // A failed switch uses up one of the two rounds.
    if (!m_bBinarySeen && !SwitchToBinaryMode(true)) continue;
    ChangeElevationMaskAngle(outdoor ? s.m_iOutdoorElevationMaskAngle
                                     : s.m_iVehicleElevationMaskAngle);
    ChangeSNRMaskValue(outdoor ? s.m_iOutdoorSNRPowerMask : s.m_iVehicleSNRPowerMask);
    EnableTrackSmoothing(
        (outdoor ? s.m_iOutdoorUseTrackSmoothing : s.m_iVehicleUseTrackSmoothing) != 0);
    EnableStaticNavigation(
        (outdoor ? s.m_iOutdoorUseStaticNavigation : s.m_iVehicleUseStaticNavigation) != 0);
    ok = CheckGpsSettings(outdoor);
  }
  if (m_bBinarySeen) {
    // Asked for once: GetSirfReceiverInfo leaves a non-empty text even when it fails, so later
    // calls skip the poll.
    if (!m_ReceiverInfo.m_szText[0]) GetSirfReceiverInfo();
    // With the port open directly, the receiver has to go back to NMEA, and a failure to do so
    // fails the whole call even if the settings were accepted.
    if (m_iOpenMode == OVN_LDP_EPHEMERIS_NONE) ok = SwitchToNMEAMode() && ok;
  } else {
    ok = false;
    // No binary frame was ever seen, so the receiver may still be in NMEA with the sentences that
    // SwitchToBinaryMode turned off; they are turned on again.
    if (m_iOpenMode == OVN_LDP_EPHEMERIS_NONE && s.m_iDisableNmeaBeforeSwitch) SetNmeaOutput(true);
  }
  return ok;
}

bool ovnCLdpGpsSirfControl::SetInitialPosition(const ovnPositionData_t& position, uint16_t week,
                                               uint32_t timeOfWeek) {
  // Reports success without sending anything, since WriteNmeaCmd refuses to write while the kit is
  // active.
  if (IsKitActive()) return true;
  char text[128];
  std::snprintf(text, sizeof text, "$PSRF104,%f,%f,0,0,%d,%d,12,1", position.m_dLatitude,
                position.m_dLongitude, static_cast<int>(timeOfWeek), static_cast<int>(week));
  return WriteNmeaCmd(text);
}

// The restart is a binary message, so the receiver must speak binary first. Afterwards the mode in
// m_iNavMode is restored: through SetNavMode after a factory reset, or after a plain restart when
// the poll shows that the settings were lost.
bool ovnCLdpGpsSirfControl::ResetReceiver(bool factory) {
  BusyScope busy(*this);
  Pause(m_pGpsSettings->m_iDelayBeforeSwitchToNmea);
  if (!((ReceiveAnyBinMsg() || SwitchToBinaryMode(true)) && ColdRestart(factory))) return false;
  const int32_t m = m_iNavMode;
  if (m == OVN_LDP_NAV_MODE_UNDEFINED) return SwitchToNMEAMode();
  if (factory) return SetNavMode(m) == 0;
  if (!CheckGpsSettings(m == OVN_LDP_NAV_MODE_OUTDOOR)) return SetNavMode(m) == 0;
  // Settings held: the receiver stays in binary and the UART thread's sync
  // detection brings it back to NMEA.
  return IsKitActive() ? SwitchToNMEAMode() : true;
}

bool ovnCLdpGpsSirfControl::SwitchToNMEAMode() {
  if (IsKitActive()) return true;
  BusyScope busy(*this);
  const ovnLdpGpsSettings_t& s = *m_pGpsSettings;
  Pause(s.m_iDelayBeforeSwitchToNmea);
  const uint8_t vtg = s.m_iEnableVtgMessage ? 1 : 0;
  // The layout is 4 bytes of header, 24 of payload, 2 of checksum and 2 of trailer, 32 in all.
  // WriteBinMsg fills in the checksum at 28 and 29.
  uint8_t frame[4 + 24 + 4] = {0xA0, 0xA2, 0x00, 24, 0x81, 2, 1, 1, 0, 1, 1, 1,  // GGA, GLL, GSA
                               1,    1,    1,    1,  vtg,  1,                    // GSV, RMC, VTG
                               0,    1,    0,    1,  0,    1,                    // MSS, EPE, ZDA
                               0x00, 0x01};
  // The rate takes the last two payload bytes, high byte first: 4800 goes out as 12 C0.
  ce::put_be16(frame + 26, static_cast<uint16_t>(m_pComConfig->m_iBaudRate));
  frame[30] = 0xB0;
  frame[31] = 0xB3;
  if (!WriteBinMsg(frame, sizeof frame)) return false;
  Pause(s.m_iDelayAfterModeSwitch / 2);
  // The purge sits between the two halves of the delay, so bytes the receiver still sent in the
  // old protocol during the first half are thrown away. ResetRawState below drops those already
  // read.
  PurgeComm(m_hPort, PURGE_RXABORT | PURGE_RXCLEAR);
  Pause(s.m_iDelayAfterModeSwitch / 2);
  if (s.m_iDisableNmeaBeforeSwitch) SetNmeaOutput(true);
  ResetRawState();
  return true;
}

void ovnCLdpGpsSirfControl::SetProtocolState(int32_t state) {
  m_iProtocolState = state;
  // Bytes seen before the change of state must not complete a sync pattern after it.
  m_uSyncRegister = 0;
}

bool ovnCLdpGpsSirfControl::DetectBinarySync(uint8_t byte) {
  // The register holds the last four bytes. After B0 B3 A0 the next A2 completes the pattern,
  // while an A0 A2 without the preceding trailer does not match.
  m_uSyncRegister = (m_uSyncRegister << 8) | byte;
  if (m_uSyncRegister != 0xB0B3A0A2u) return false;  // end of one message, start of the next
  m_iProtocolState = OVN_LDP_PROTOCOL_SIRF_BINARY;
  return true;
}

// True means the command was written, not that the receiver obeyed; callers learn that from the
// next binary message they read. The frame state is cleared along with the raw bytes, so a
// half-read frame from before the switch is not continued.
bool ovnCLdpGpsSirfControl::SwitchToBinaryMode(bool disableNmeaFirst) {
  if (IsKitActive()) return true;
  BusyScope busy(*this);
  const ovnLdpGpsSettings_t& s = *m_pGpsSettings;
  if (disableNmeaFirst && s.m_iDisableNmeaBeforeSwitch) SetNmeaOutput(false);
  Pause(s.m_iDelayBeforeSwitchToNmea);
  char text[64];
  // Parity before stop bits, as in the Params key; the serial driver's codes.
  std::snprintf(text, sizeof text, "$PSRF100,0,%d,%d,%d,%d", m_pComConfig->m_iBaudRate,
                m_pComConfig->m_ucByteSize, m_pComConfig->m_ucParity, m_pComConfig->m_ucStopBits);
  if (!WriteNmeaCmd(text)) return false;
  Pause(s.m_iDelayAfterModeSwitch / 2);
  PurgeComm(m_hPort, PURGE_RXABORT | PURGE_RXCLEAR);
  Pause(s.m_iDelayAfterModeSwitch / 2);
  ResetRawState();
  ResetFrameState();
  return true;
}

void ovnCLdpGpsSirfControl::SetNmeaOutput(bool on) {
  static const char* const kOn[] = {"$PSRF103,00,00,01,01", "$PSRF103,02,00,01,01",
                                    "$PSRF103,03,00,01,01", "$PSRF103,04,00,01,01",
                                    "$PSRF103,05,00,01,01"};
  static const char* const kOff[] = {"$PSRF103,00,00,00,01", "$PSRF103,02,00,00,01",
                                     "$PSRF103,03,00,00,01", "$PSRF103,04,00,00,01",
                                     "$PSRF103,05,00,00,01"};
  // m_bNmeaOutput remembers the last state asked for, so asking for the same state again sends
  // nothing.
  if (on && !m_bNmeaOutput) {
    for (const char* t : kOn) WriteNmeaCmd(t);
    if (m_pGpsSettings->m_iEnableVtgMessage) WriteNmeaCmd(kOn[4]);
    m_bNmeaOutput = 1;
  } else if (!on && m_bNmeaOutput) {
    for (const char* t : kOff) WriteNmeaCmd(t);
    m_bNmeaOutput = 0;
  }
}

bool ovnCLdpGpsSirfControl::WriteNmeaCmd(const char* text) {
  const size_t n = std::strlen(text);
  // With 120 characters, the "*", two checksum digits, CR, LF and the terminator make 126, which
  // fits the 130 bytes of line.
  if (n > 120 || IsKitActive() || m_hPort == INVALID_HANDLE_VALUE) return false;
  uint8_t x = 0;
  // The sum starts at index 1 because NMEA leaves the "$" out of it.
  for (size_t i = 1; i < n; ++i) x ^= static_cast<uint8_t>(text[i]);
  char line[130];
  const int len = std::snprintf(line, sizeof line, "%s*%02X\r\n", text, x);
  DWORD done = 0;
  if (!WriteFile(m_hPort, line, static_cast<DWORD>(len), &done, nullptr) ||
      done != static_cast<DWORD>(len))
    return false;
  Pause(m_pGpsSettings->m_iDelayAfterNmeaWrite);
  return true;
}

// Expects a complete frame except for the checksum, which it writes into the caller's buffer. With
// the kit active the payload is decoded into the kit's structure and sent through the kit, as the
// port is then not open here.
bool ovnCLdpGpsSirfControl::WriteBinMsg(uint8_t* frame, uint32_t length) {
  // Eight bytes are framing, so nine is the shortest frame with a message ID.
  if (length < 9) return false;
  const uint32_t payloadLength = ce::get_be16(frame + 2);
  if (payloadLength + 8 != length) return false;
  ce::put_be16(frame + 4 + payloadLength, SirfChecksum(frame + 4, payloadLength));
  if (IsKitActive()) {
    uint8_t message[SIRF_MAX_STRUCT];
    uint32_t id = 0, size = 0;
    if (SirfDecodeMessage(frame + 4, payloadLength, &id, message, sizeof message, &size) != 0)
      return false;
    return SirfClmSend(id, message, size) == 0;
  }
  if (m_hPort == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  if (!WriteFile(m_hPort, frame, length, &done, nullptr) || done != length) return false;
  Pause(m_pGpsSettings->m_iDelayAfterCommand);
  return true;
}

bool ovnCLdpGpsSirfControl::SendPayload(const uint8_t* payload, uint32_t length) {
  uint8_t frame[64];
  // Leaves room for payloads of up to 56 bytes; the longest one sent here is the 25 bytes of
  // ColdRestart.
  if (length + 8 > sizeof frame) return false;
  frame[0] = 0xA0;
  frame[1] = 0xA2;
  ce::put_be16(frame + 2, static_cast<uint16_t>(length));
  std::memcpy(frame + 4, payload, length);
  frame[length + 6] = 0xB0;
  frame[length + 7] = 0xB3;
  return WriteBinMsg(frame, length + 8);
}

// Raw state is the chunk last read from the port, frame state the progress of the parser through
// it. They are separate because a frame may span several chunks and a chunk may hold several
// frames.
void ovnCLdpGpsSirfControl::ResetRawState() {
  m_uRawCount = 0;
  m_uRawCursor = 0;
}

void ovnCLdpGpsSirfControl::ResetFrameState() {
  m_iFramePos = 0;
  m_bInFrame = 0;
  m_ucPrevByte = 0;
}

// Leaves one message in m_aucRx and returns true. On the port, unread bytes of the chunk stay in
// m_aucRaw for the next call, so several messages from one read come out one per call. With the
// kit active, ClmBinMsgSink fills m_aucRx and this method just waits for its signal.
bool ovnCLdpGpsSirfControl::ReadBinMsg() {
  if (IsKitActive()) {
    // The event is manual-reset, so the signal of an earlier message would otherwise end the wait
    // at once.
    ResetEvent(m_hKitEvent);
    for (int i = 0; i < kKitWaits; ++i) {
      const DWORD r = WaitForSingleObject(m_hKitEvent, kKitWaitMs);
      if (r == WAIT_OBJECT_0) {
        m_bBinarySeen = 1;
        return true;
      }
      // Anything but a time-out means the wait itself failed, and repeating it would not help.
      if (r != WAIT_TIMEOUT) break;
    }
    ResetFrameState();
    return false;
  }
  int32_t attempts = 0;
  do {
    if (m_uRawCursor >= m_uRawCount) {
      ResetRawState();
      SetCommMask(m_hPort, EV_RXCHAR | EV_RXFLAG);
      DWORD events = 0;
      WaitCommEvent(m_hPort, &events, nullptr);
      DWORD got = 0;
      if (!ReadFile(m_hPort, m_aucRaw, SIRF_RAW_READ, &got, nullptr)) return false;
      m_uRawCount = got;
      if (got && ContainsNmea(m_aucRaw, got)) return false;  // the receiver speaks NMEA
    }
    // Five passes are allowed and the sixth gives up, so a frame whose rest never arrives cannot
    // hold the caller here.
    if (++attempts > kReadAttempts) return false;
    while (m_uRawCursor < m_uRawCount) {
      const uint8_t b = m_aucRaw[m_uRawCursor++];
      // The previous byte survives from chunk to chunk, so a marker split between two reads is
      // still recognised.
      const uint8_t prev = m_ucPrevByte;
      m_ucPrevByte = b;
      if (!m_bInFrame) {
        if (prev == 0xA0 && b == 0xA2) {
          m_bInFrame = 1;
          m_bBinarySeen = 1;
          m_iFramePos = 0;
        }
        continue;
      }
      // The length is known once two bytes are stored; until then the buffer size stands in as the
      // limit.
      const int32_t declared = m_iFramePos >= 2 ? ce::get_be16(m_aucRx) : SIRF_RX_BUFFER;
      // The trailer counts just at the declared place, so B0 B3 inside a payload does not end the
      // frame. For a length of 24, the stored bytes are 2 of length, 24 of payload, 2 of checksum
      // and the B0, 29 in all, which is 24 + 5 when B3 arrives.
      if (prev == 0xB0 && b == 0xB3 && m_iFramePos >= 3 && m_iFramePos == declared + 5) {
        m_bInFrame = 0;
        // Tested first so that the checksum is read inside the buffer whatever length the frame
        // declared.
        if (declared <= SIRF_RX_BUFFER - 5 &&
            ce::get_be16(m_aucRx + 2 + declared) == SirfChecksum(m_aucRx + 2, declared))
          return true;
        continue;  // bad checksum: dropped
      }
      if (m_iFramePos >= declared + 5 || m_iFramePos >= SIRF_RX_BUFFER) {
        m_bInFrame = 0;  // longer than declared, or than the buffer: dropped
        continue;
      }
      m_aucRx[m_iFramePos++] = b;
    }
  } while (m_bInFrame);
  return false;
}

// With the kit active, the awaited ID makes ClmBinMsgSink drop other messages, so one wait is
// enough and maxMessages plays no part. On the port, up to maxMessages messages are read and those
// with other IDs discarded; a failed read ends the search early.
bool ovnCLdpGpsSirfControl::WaitForBinMsg(uint8_t messageId, int32_t maxMessages) {
  if (IsKitActive()) {
    m_iAwaitedId = messageId;
    const bool ok = ReadBinMsg();
    m_iAwaitedId = 0;
    return ok && m_aucRx[2] == messageId;
  }
  for (int32_t i = 0; i < maxMessages; ++i) {
    if (!ReadBinMsg()) return false;
    if (m_aucRx[2] == messageId) return true;
  }
  return false;
}

// Serves as the test of whether the receiver already speaks binary.
bool ovnCLdpGpsSirfControl::ReceiveAnyBinMsg() {
  m_iAwaitedId = kAnyMessage;
  const bool ok = ReadBinMsg();
  m_iAwaitedId = 0;
  return ok;
}

// Polls the receiver and compares four values of message 19 with the configured ones for the mode.
// All four must match before m_nValue2 reports the mode; a mismatch or a missing answer leaves it
// unchanged.
bool ovnCLdpGpsSirfControl::CheckGpsSettings(bool outdoor) {
  BusyScope busy(*this);
  static const uint8_t kPoll[] = {0x98, 0x00};
  bool got = false;
  for (int attempt = 0; attempt < 2 && !got; ++attempt)
    got = SendPayload(kPoll, sizeof kPoll) && WaitForBinMsg(19, 100);
  if (!got) return false;
  // Found while building the control: a short message 19 was read past its
  // end. Offsets count from the message ID; the last one read is 28.
  const uint32_t length = ReceivedLength();
  if (length < 29 || length > SIRF_RX_BUFFER - 5) return false;
  const uint8_t* p = ReceivedPayload();
  const uint8_t staticNav = p[13];
  const uint8_t smoothing = p[12];
  const uint16_t elevation = ce::get_be16(p + 20);
  const uint8_t power = p[22];
  const ovnLdpGpsSettings_t& s = *m_pGpsSettings;
  const int32_t wantStatic =
      outdoor ? s.m_iOutdoorUseStaticNavigation : s.m_iVehicleUseStaticNavigation;
  const int32_t wantSmooth =
      outdoor ? s.m_iOutdoorUseTrackSmoothing : s.m_iVehicleUseTrackSmoothing;
  const int32_t wantAngle =
      outdoor ? s.m_iOutdoorElevationMaskAngle : s.m_iVehicleElevationMaskAngle;
  const int32_t wantPower = outdoor ? s.m_iOutdoorSNRPowerMask : s.m_iVehicleSNRPowerMask;
  if (staticNav != wantStatic || smoothing != wantSmooth ||
      elevation != static_cast<uint16_t>(wantAngle * 10) || power != wantPower)
    return false;
  m_ReceiverInfo.m_nValue2 = outdoor ? OVN_LDP_NAV_MODE_OUTDOOR : OVN_LDP_NAV_MODE_VEHICLE;
  return true;
}

bool ovnCLdpGpsSirfControl::GetSirfReceiverInfo() {
  BusyScope busy(*this);
  static const uint8_t kPoll[] = {0x84, 0x00};
  for (int attempt = 0; attempt < 2 && SendPayload(kPoll, sizeof kPoll); ++attempt) {
    if (!WaitForBinMsg(6, 100)) continue;
    const uint32_t length = ReceivedLength();
    // The text follows the one-byte message ID, so a message holding just the ID gives no text.
    // Longer texts are cut to the field, and its last byte is then set to zero.
    const uint32_t n = length > 1 ? std::min<uint32_t>(length - 1, OVN_RECEIVER_TEXT_SIZE) : 0;
    std::memset(m_ReceiverInfo.m_szText, 0, OVN_RECEIVER_TEXT_SIZE);
    std::memcpy(m_ReceiverInfo.m_szText, ReceivedPayload() + 1, n);
    m_ReceiverInfo.m_szText[OVN_RECEIVER_TEXT_SIZE - 1] = 0;
    // An empty text counts as a failed attempt and leads to the second poll.
    if (m_ReceiverInfo.m_szText[0]) return true;
  }
  std::snprintf(m_ReceiverInfo.m_szText, OVN_RECEIVER_TEXT_SIZE, "Not obtained");
  return false;
}

bool ovnCLdpGpsSirfControl::ColdRestart(bool factory) {
  BusyScope busy(*this);
  Pause(m_pGpsSettings->m_iDelayBeforeSwitchToNmea);
  uint8_t payload[25] = {0x80};
  // The last byte selects the kind of restart; the 23 bytes between it and the message ID stay
  // zero.
  payload[24] = factory ? 0x08 : 0x04;
  if (!SendPayload(payload, sizeof payload)) return false;
  // Gives the receiver time to restart before the caller sends more.
  Pause(m_pGpsSettings->m_iDelayBeforeSwitchToNmea);
  return true;
}

bool ovnCLdpGpsSirfControl::ChangeElevationMaskAngle(int32_t angle) {
  // An angle out of range is not sent, and ApplyNavSettings learns of it just through the poll
  // that follows.
  if (angle > 90 || angle < 0) return false;
  uint8_t payload[5] = {0x8B, 0x00, 0x32};
  // Sent in tenths of a degree: 15 becomes 150, or 00 96.
  ce::put_be16(payload + 3, static_cast<uint16_t>(angle * 10));
  return SendPayload(payload, sizeof payload);
}

bool ovnCLdpGpsSirfControl::ChangeSNRMaskValue(int32_t mask) {
  if (mask < 20 || mask > 50) return false;
  const uint8_t payload[3] = {0x8C, 0x1C, static_cast<uint8_t>(mask)};
  return SendPayload(payload, sizeof payload);
}

bool ovnCLdpGpsSirfControl::EnableTrackSmoothing(bool on) {
  // Degraded modes off (4), altitude 0, altitude hold off (2), source 0,
  // degraded and dead-reckoning time-outs 0.
  const uint8_t payload[14] = {0x88, 0, 0, 4, 0, 0, 0,
                               0,    2, 0, 0, 0, 0, on ? uint8_t(1) : uint8_t(0)};
  return SendPayload(payload, sizeof payload);
}

bool ovnCLdpGpsSirfControl::EnableStaticNavigation(bool on) {
  const uint8_t payload[2] = {0x8F, on ? uint8_t(1) : uint8_t(0)};
  return SendPayload(payload, sizeof payload);
}

// Reads the digits after a three-character prefix and stops at the first other character: "COM12:"
// gives 12. Without digits there the result is 0.
int32_t ovnCLdpGpsSirfControl::PortNumber() const {
  int32_t n = 0;
  for (int i = 3; i < OVN_LDP_PORT_CHARS && m_pComConfig->m_wszPort[i] >= u'0' &&
                  m_pComConfig->m_wszPort[i] <= u'9';
       ++i)
    n = n * 10 + (m_pComConfig->m_wszPort[i] - u'0');
  return n;
}

// Brings the receiver into binary over the port, then closes the port, which was opened unshared,
// so that the kit can open it.
bool ovnCLdpGpsSirfControl::PrepareClm() {
  BusyScope busy(*this);
  if (!InitializeCOMPort()) return false;
  if (!ReceiveAnyBinMsg() && !SwitchToBinaryMode(false)) return false;  // port stays open
  CloseCOMPort();
  return true;
}

bool ovnCLdpGpsSirfControl::StartClm() {
  if (IsKitActive()) return true;
  PrepareClm();
  // PrepareClm's result shows here: a port still open means the receiver did not go to binary.
  if (m_hPort != INVALID_HANDLE_VALUE) return false;
  // Registered before the start so that the kit has them from its first message on.
  SirfClmSetCallbacks(ClmBinMsgSink, g_nmeaSink.load(), ClmDebugPrint);
  if (SirfClmStart(kClmOptions, PortNumber(), m_pComConfig->m_iBaudRate) != 0) return false;
  m_bKitActive = true;
  return true;
}

int32_t ovnCLdpGpsSirfControl::StopClm() {
  if (m_hPort != INVALID_HANDLE_VALUE) return 0;
  if (!IsKitActive()) return 0;
  const int32_t r = SirfClmStop();
  // A failed stop leaves the kit marked active, so a later call tries again.
  if (r == 0) m_bKitActive = false;
  return r;
}

// Called by the kit with a message in the kit's own structure. A message nobody waits for is
// dropped. The awaited one is encoded into a frame, so ReadBinMsg's callers find the same bytes as
// from the port.
void ovnCLdpGpsSirfControl::ClmBinMsgSink(uint32_t messageId, const void* message,
                                          uint32_t length) {
  ovnCLdpGpsSirfControl* self = g_instance.load();
  if (!self || messageId > 256 || length > SIRF_RX_BUFFER) return;
  const int32_t awaited = self->m_iAwaitedId.load();
  if (awaited != static_cast<int32_t>(kAnyMessage) && awaited != static_cast<int32_t>(messageId))
    return;
  uint8_t frame[SIRF_MAX_FRAME];
  uint32_t frameLength = 0;
  if (SirfEncodeMessage(messageId, message, length, frame, sizeof frame, &frameLength) != 0) {
    OVN_ERROR_POST("Error reading SiRF CLM bin message");
    return;
  }
  if (frameLength > SIRF_RX_BUFFER - 1) {
    OVN_ERROR_POST("SiRF CLM bin message is too long");
    return;
  }
  // Skipping A0 A2 puts the length at index 0 and the ID at index 2. The copy must be finished
  // before the event is set, since the waiting thread reads the buffer as soon as it wakes.
  std::memcpy(self->m_aucRx, frame + 2, frameLength - 2);  // as read from the port
  SetEvent(self->m_hKitEvent);
}

void ovnCLdpGpsSirfControl::ClmDebugPrint(const char* format, ...) {
  thread_local char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
}
