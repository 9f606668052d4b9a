// Serial-port location data provider: configuration, life cycle, the ring
// of sentences with its producers (the UART collector, the kit's NMEA sink)
// and the pump.
#include "ldpcom/ovnldpcom.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ce/codepage.h"
#include "ce/devicewide.h"
#include "ldp/ovnldpthread.h"
#include "ldpcom/ovnldpgpssirfcontrol.h"
#include "ovninifile.h"

namespace {

std::atomic<ovnCLdpCom*> g_provider{nullptr};

const char kSection[] = "LDP";

// An integer key within [lo, hi]; anything else keeps `value`.
void ReadInt(const ovnCIniFile& ini, const char* key, int32_t lo, int32_t hi, int32_t& value) {
  const char* text = ini.GetValue(kSection, key);
  if (!text || !*text) return;
  const int32_t v = std::atoi(text);
  if (v >= lo && v <= hi) value = v;
}

// Compared with the whole literal, ignoring letter case; 3 characters or
// fewer are ignored.
int32_t MatchWord(const char* text, std::initializer_list<const char*> words, int32_t none) {
  if (!text || std::strlen(text) <= 3) return -1;
  int32_t n = 1;
  for (const char* w : words) {
    if (strcasecmp(text, w) == 0) return n;
    ++n;
  }
  return none;
}

// The first '\r', '\n' or '$' in [p, end), or end, with the bytes before it
// copied to `to` on the way (which has room for all of [p, end): whole steps
// are stored, a few bytes past the stop among them). Sixteen bytes a step
// where the vector unit is there, else eight: a byte equal to one of them
// shows as a zero byte of the word xor its pattern; the lowest such byte is
// found exactly (a borrow only marks bytes above a true zero).
const uint8_t* CopyToSentenceStop(const uint8_t* p, const uint8_t* end, char* to) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), dollar = _mm_set1_epi8('$');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, dollar));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
    to += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto zeros = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  while (end - p >= 8) {
    std::memcpy(to, p, 8);
    // In memory order, whatever the host's: the lowest byte comes first.
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    const uint64_t hit =
        zeros(w ^ (kOnes * '\r')) | zeros(w ^ (kOnes * '\n')) | zeros(w ^ (kOnes * '$'));
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
    to += 8;
  }
  while (p != end && *p != '\r' && *p != '\n' && *p != '$') *to++ = static_cast<char>(*p++);
  return p;
}

}  // namespace

ovnCLdpCom::ovnCLdpCom(const WCHAR* iniPath, int32_t gpsMode)
    : m_iGpsMode(gpsMode == OVN_LDP_NAV_MODE_UNDEFINED ? OVN_LDP_NAV_MODE_VEHICLE : gpsMode) {
  m_Work.pEpochTime = &m_dEpochTime;
  m_Work.pPosition = &m_Position;
  m_Work.pPVT = &m_PVT;
  m_Work.pDetailedPVT = &m_DetailedPVT;
  m_Work.pRmcSeen = &m_bRmcSeen;
  m_Work.pGgaSeen = &m_bGgaSeen;
  m_Work.pGsaSeen = &m_bGsaSeen;
  m_Work.pGsvDone = &m_bGsvDone;
  m_Work.pVtgSeen = &m_bVtgSeen;
  const char16_t kDefaultPvt[] = u"\\SDMMC\\PVT_file.bin";
  std::copy(std::begin(kDefaultPvt), std::end(kDefaultPvt), m_wszPvtFile);
  ReadConfiguration(iniPath);
}

ovnCLdpCom::~ovnCLdpCom() { Terminate(); }

void ovnCLdpCom::ReadConfiguration(const WCHAR* iniPath) {
  m_GpsSettings = ovnLdpGpsSettings_t();
  if (!iniPath) return;
  ovnCIniFile* ini = new (std::nothrow) ovnCIniFile(iniPath);
  if (!ini) return;
  ini->Load();
  if (ini->GetSectionCount() > 0) {
    ReadMapMatchingProfiles(ini);
    const char* com = ini->GetValue(kSection, "COM");
    const size_t comLength = com ? std::strlen(com) : 0;
    if (comLength == 4 || comLength == 5) {
      // Written over the start of the name without a terminator of its own:
      // "COM2" keeps the ":" of the previous name.
      WCHAR wide[6] = {};
      MultiByteToWideChar(CP_ACP, 0, com, static_cast<int32_t>(comLength), wide, 6);
      std::copy(wide, wide + comLength, m_ComConfig.m_wszPort);
    }
    const char* pvt = ini->GetValue(kSection, "PvtFile");
    const size_t pvtLength = pvt ? std::strlen(pvt) : 0;
    if (pvtLength >= 6 && pvtLength <= OVN_LDP_PVT_FILE_CHARS) {
      std::fill(std::begin(m_wszPvtFile), std::end(m_wszPvtFile), u'\0');
      MultiByteToWideChar(CP_ACP, 0, pvt, static_cast<int32_t>(pvtLength), m_wszPvtFile,
                          OVN_LDP_PVT_FILE_CHARS);
    }
    const char* media = ini->GetValue("PATH", "BrenloMediaRoot");
    if (media && *media) m_bMediaRoot = 1;
    const int32_t chipset =
        MatchWord(ini->GetValue(kSection, "GPSchipset"), {"SiRFstar", "Centrality"}, 0);
    if (chipset >= 0) m_ComConfig.m_iChipset = chipset;
    const int32_t ephemeris = MatchWord(ini->GetValue(kSection, "ExternalEphemeris"),
                                        {"None", "Calculated", "Downloaded"}, 1);
    if (ephemeris >= 0) m_ComConfig.m_iEphemerisMode = ephemeris;
    const char* params = ini->GetValue(kSection, "Params");
    if (params && *params) {
      char buf[101] = {};
      std::strncpy(buf, params, 100);
      int32_t values[4] = {};
      int32_t n = 0;
      char* save = nullptr;
      for (char* t = strtok_r(buf, ",", &save); t && n < 4; t = strtok_r(nullptr, ",", &save))
        values[n++] = std::atoi(t);
      if (n >= 4) {
        m_ComConfig.m_iBaudRate = values[0];
        m_ComConfig.m_ucByteSize = static_cast<uint8_t>(values[1]);
        m_ComConfig.m_ucParity = static_cast<uint8_t>(values[2]);
        m_ComConfig.m_ucStopBits = static_cast<uint8_t>(values[3]);
      } else {  // fewer than four: all four back to the defaults
        m_ComConfig.m_iBaudRate = 9600;
        m_ComConfig.m_ucByteSize = 8;
        m_ComConfig.m_ucParity = 0;
        m_ComConfig.m_ucStopBits = 0;
      }
    }
    const char* delay = ini->GetValue(kSection, "GPSDelay");
    if (delay && *delay) {
      const double d = std::atof(delay);
      if (d >= 0.0 && d <= 3.0) m_dGpsDelay = d;
    }
    ovnLdpGpsSettings_t& s = m_GpsSettings;
    ReadInt(*ini, "OutdoorElevationMaskAngle", -20, 90, s.m_iOutdoorElevationMaskAngle);
    ReadInt(*ini, "OutdoorSNRPowerMask", 20, 50, s.m_iOutdoorSNRPowerMask);
    ReadInt(*ini, "OutdoorUseTrackSmoothing", 0, 1, s.m_iOutdoorUseTrackSmoothing);
    ReadInt(*ini, "OutdoorUseStaticNavigation", 0, 1, s.m_iOutdoorUseStaticNavigation);
    ReadInt(*ini, "VehicleNavElevationMaskAngle", -20, 90, s.m_iVehicleElevationMaskAngle);
    ReadInt(*ini, "VehicleNavSNRPowerMask", 20, 50, s.m_iVehicleSNRPowerMask);
    ReadInt(*ini, "VehicleNavUseTrackSmoothing", 0, 1, s.m_iVehicleUseTrackSmoothing);
    ReadInt(*ini, "VehicleNavUseStaticNavigation", 0, 1, s.m_iVehicleUseStaticNavigation);
    ReadInt(*ini, "GpsDelayBeforeSwitchToNMEA", 0, 19000, s.m_iDelayBeforeSwitchToNmea);
    ReadInt(*ini, "GpsDelayAfterCommand", 0, 5000, s.m_iDelayAfterCommand);
    ReadInt(*ini, "GpsDelayAfterNmeaWrite", 0, 5000, s.m_iDelayAfterNmeaWrite);
    ReadInt(*ini, "GpsDelayAfterModeSwitch", 0, 19000, s.m_iDelayAfterModeSwitch);
    ReadInt(*ini, "GpsDisableNmeaBeforeSwitch", 0, 1, s.m_iDisableNmeaBeforeSwitch);
    ReadInt(*ini, "GpsEnableVTGmessage", 0, 1, s.m_iEnableVtgMessage);
    ReadInt(*ini, "GpsAcceptNofixPosition", 0, 1, s.m_iAcceptNofixPosition);
    ReadInt(*ini, "GpsComReadBufferSize", 10, 5000, s.m_iReadBufferSize);
    ReadInt(*ini, "GpsComReadTimeout", 0, 2000, s.m_iReadTimeout);
    ReadInt(*ini, "InitDebugPvtTrace", -999999999, 999999999, m_nInitDebugPvtTrace);
    ReadInt(*ini, "AutoPvtCollection", -999999999, 999999999, m_nAutoPvtCollection);
  }
  delete ini;
}

int32_t ovnCLdpCom::Init() {
  ovnCLdpCom* none = nullptr;
  if (!g_provider.compare_exchange_strong(none, this)) return -1;
  m_iRingRead = 0;
  m_iRingWrite = 0;
  if (m_nInitDebugPvtTrace != 0) StartPvtRecording();
  if (!m_pGpsCtrl) {
    if (m_ComConfig.m_iChipset == OVN_LDP_CHIPSET_SIRFSTAR) {
      ovnCLdpGpsSirfControl::SetClmNmeaSink(ClmNmeaSink);
      m_pCtrl = new (std::nothrow)
          ovnCLdpGpsSirfControl(&m_nSourceMode, m_pRecorder, &m_ComConfig, &m_GpsSettings);
    } else {
      m_pCtrl = new (std::nothrow)
          ovnCLdpGpsControl(&m_nSourceMode, m_pRecorder, &m_ComConfig, &m_GpsSettings);
    }
    m_pGpsCtrl = m_pCtrl;
    if (!m_pCtrl) return -1;
  }
  if (m_pCtrl->Open() == 0) return -1;
  m_pUartThread = new (std::nothrow) ovnCLdpUartThread(this);
  if (!m_pUartThread || !m_pUartThread->IsGroupReady() || RegisterThread(m_pUartThread) != 0) {
    delete m_pUartThread;
    m_pUartThread = nullptr;
    return -1;
  }
  if (ovnBCLdp::Init() != 0) {
    m_pCtrl->Close();
    return -1;
  }
  if (m_nInitDebugPvtTrace == 0 && m_nAutoPvtCollection != 0) StartPvtRecording();
  return 0;
}

// The UART thread sees the terminate event only between reads, and on a
// silent receiver a read waits out the port's bound (a second): the read
// is woken, again every few milliseconds in case the thread was just
// entering it when woken, until the thread has ended.
void ovnCLdpCom::WakeUartThreadUntilEnded() {
  const HANDLE thread = m_pUartThread->GetThreadHandle();
  if (!m_pCtrl || !thread) return;
  for (int i = 0; i < 50; ++i) {
    m_pCtrl->AbortRead();
    if (WaitForSingleObject(thread, 5) != WAIT_TIMEOUT) return;
  }
}

int32_t ovnCLdpCom::Terminate() {
  m_nConsumerMarks = 0;
  if (m_pUartThread) {
    m_pUartThread->SendEvent(UART_TERMINATE_EVENT);
    WakeUartThreadUntilEnded();
    if (UnregisterThread(m_pUartThread) != 0) {
      m_pUartThread->WaitForExit();
      delete m_pUartThread;
    }
    m_pUartThread = nullptr;
  }
  if (m_pCtrl) m_pCtrl->Close();
  ReleaseRingBusy();
  ovnBCLdp::Terminate();
  ovnCLdpCom* self = this;
  g_provider.compare_exchange_strong(self, nullptr);
  return 0;
}

int32_t ovnCLdpCom::OnLastUnsubscribe() {
  if (m_pCtrl) m_pCtrl->Close();
  if (m_nAutoPvtCollection != 0 && m_nSourceMode == LDP_SOURCE_RECORDING) {
    m_nSourceMode = LDP_SOURCE_LIVE;
    if (m_pRecorder) m_pRecorder->CloseRecording();
  }
  return 0;
}

void ovnCLdpCom::StartPvtRecording() {
  if (!m_pRecorder) m_pRecorder = new (std::nothrow) ovnCPvtRecorder();
  if (!m_pRecorder) return;
  const WCHAR* name = m_bMediaRoot ? u"\\SDMMC Card\\PVT_file" : m_wszPvtFile;
  m_nSourceMode = m_pRecorder->OpenRecording(name) ? LDP_SOURCE_RECORDING : LDP_SOURCE_LIVE;
}

int32_t ovnCLdpCom::SetInitialPosition(double longitude, double latitude, uint16_t week,
                                       uint32_t seconds) {
  if (!m_pCtrl) return 0;
  ovnPositionData_t position;
  position.m_dLongitude = longitude;
  position.m_dLatitude = latitude;
  return m_pCtrl->SetInitialPosition(position, week, seconds) ? 1 : 0;
}

int32_t ovnCLdpCom::SetGPSMode(int32_t mode) {
  if (mode == m_iGpsMode) return mode;
  m_iGpsMode = mode;
  if (m_pUartThread) m_pUartThread->SendEvent(UART_SET_GPS_MODE_EVENT);
  return mode;
}

int32_t ovnCLdpCom::SetEphemerisMode(int32_t mode) {
  if (mode == m_ComConfig.m_iEphemerisMode) return mode;
  m_ComConfig.m_iEphemerisMode = mode;
  if (m_pUartThread) m_pUartThread->SendEvent(UART_SET_EPHEMERIS_MODE_EVENT);
  return mode;
}

int32_t ovnCLdpCom::ResetGPS(uint8_t factory) {
  if (m_pUartThread)
    m_pUartThread->SendEvent(factory ? UART_RESET_GPS_TO_FACTORY_EVENT : UART_COLD_RESET_GPS_EVENT);
  return 0;
}

void ovnCLdpCom::GetInitialPosition(double& lon, double& lat, double& alt) {
  lon = m_InitialPosition.m_dLongitude;
  lat = m_InitialPosition.m_dLatitude;
  alt = m_InitialPosition.m_dAltitude;
}

uint8_t ovnCLdpCom::PublishedSatellitesUsed() {
  // The one byte, not a copy of the whole record.
  uint8_t used = 0;
  m_DetailedPVTData.WorkOnRecord(
      [&used](const ovnDetailedPVTData_t& published) { used = published.m_nSatsUsed; });
  return used;
}

void ovnCLdpCom::EditSatelliteList(SatelliteEdit edit, void* context) {
  // As Load, edit and Store under one lock, on the stored list itself (an
  // edit that returns false changed nothing); a lock that fails leaves an
  // empty list that is not stored.
  const int32_t lock = m_SatelliteData.WorkOnRecord(
      [edit, context](ovnSatelliteList_t& list) { edit(list, context); });
  if (lock != 0) {
    ovnSatelliteList_t list;
    edit(list, context);
  }
}

void ovnCLdpCom::PublishSentence(const char* text, size_t length) {
  std::lock_guard<std::mutex> g(m_RingLock);
  PublishSentenceLocked(text, length);
}

void ovnCLdpCom::PublishSentenceLocked(const char* text, size_t length) {
  length = std::min<size_t>(length, OVN_NMEA_MAX_SENTENCE);
  const int32_t w = m_iRingWrite.load(std::memory_order_relaxed);
  // The collector's buffer is copied whole, a fixed size and no call.
  if (text == m_szCollect)
    std::memcpy(m_aNmeaRing[w], m_szCollect, OVN_NMEA_MAX_SENTENCE);
  else
    std::memcpy(m_aNmeaRing[w], text, length);
  m_aNmeaRing[w][length] = 0;
  m_iRingWrite.store((w + 1) % OVN_LDP_RING_SLOTS, std::memory_order_release);
  if (!m_bRingBusy && !m_bPumpParked) {
    m_bRingBusy = true;
    ce::dev::mark_busy(1);
  }
}

void ovnCLdpCom::ReceiverPumpParked(bool parked) {
  std::lock_guard<std::mutex> g(m_RingLock);
  m_bPumpParked = parked;
  const bool waiting = !parked && m_iRingRead.load() != m_iRingWrite.load();
  if (m_bRingBusy != waiting) ce::dev::mark_busy(waiting ? 1 : -1);
  m_bRingBusy = waiting;
}

void ovnCLdpCom::ReleaseRingBusy() {
  std::lock_guard<std::mutex> g(m_RingLock);
  if (m_bRingBusy) ce::dev::mark_busy(-1);
  m_bRingBusy = false;
}

void ovnCLdpCom::ResetCollector() { m_iCollectLength = -1; }

void ovnCLdpCom::CollectByteSlow(uint8_t b) {
  if (CollectEdge(b, false)) SignalProviderThread(LDP_RECEIVER_DATA);
}

bool ovnCLdpCom::CollectEdge(uint8_t b, bool locked) {
  if (m_iCollectLength < 0) {
    if (b == '$') {
      m_szCollect[0] = '$';
      m_iCollectLength = 1;
    }
    return false;
  }
  if (b == '\r' || b == '\n' || b == '$') {  // an ending "$" does not start a sentence
    const int32_t n = m_iCollectLength;
    m_szCollect[n] = 0;
    m_iCollectLength = -1;
    if (n >= 6 && HasTalker(m_szCollect)) {
      if (locked)
        PublishSentenceLocked(m_szCollect, static_cast<size_t>(n));
      else
        PublishSentence(m_szCollect, static_cast<size_t>(n));
      return true;
    }
    if (m_pCtrl) m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
    return false;
  }
  if (m_iCollectLength + 1 > OVN_NMEA_MAX_SENTENCE) {
    m_iCollectLength = -1;
    if (m_pCtrl) m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
    return false;
  }
  m_szCollect[m_iCollectLength++] = static_cast<char>(b);
  return false;
}

void ovnCLdpCom::CollectBytes(const uint8_t* p, size_t count) {
  if (count == 0) return;
  const uint8_t* const end = p + count;
  bool put = false;
  {
    std::lock_guard<std::mutex> g(m_RingLock);
    while (p != end) {
      int32_t n = m_iCollectLength;
      if (n > 0) {
        // The rest of the sentence, up to its end or the longest one, is
        // copied as it is looked through.
        const size_t room = static_cast<size_t>(OVN_NMEA_MAX_SENTENCE - n);
        const uint8_t* const limit = static_cast<size_t>(end - p) > room ? p + room : end;
        const uint8_t* const stop = CopyToSentenceStop(p, limit, m_szCollect + n);
        n += static_cast<int32_t>(stop - p);
        p = stop;
        m_iCollectLength = n;
        if (p == end) break;
      }
      put |= CollectEdge(*p++, true);
    }
  }
  if (put) SignalProviderThread(LDP_RECEIVER_DATA);
}

void ovnCLdpCom::FeedUartBytes(const uint8_t* bytes, size_t count, bool live) {
  // Binary sync is looked for only on a live port with a receiver control.
  if (!live || !m_pCtrl) {
    CollectBytes(bytes, count);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    if (!FeedUartByte(bytes[i], live)) return;
}

bool ovnCLdpCom::FeedUartByte(uint8_t b, bool live) {
  CollectByte(b);
  if (live && m_pCtrl && m_pCtrl->DetectBinarySync(b) &&
      m_pCtrl->GetProtocolState() != OVN_LDP_PROTOCOL_NMEA) {
    // A SiRF receiver found sending binary is commanded back to NMEA.
    m_pCtrl->SwitchToNMEAMode();
    m_pCtrl->SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
    return false;
  }
  return true;
}

void ovnCLdpCom::ClmNmeaSink(const char* text) {
  ovnCLdpCom* self = g_provider.load();
  if (!self || !text) return;
  char line[OVN_NMEA_MAX_SENTENCE + 1];
  size_t n = 0;
  bool stored = false;
  for (const char* p = text;; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t') continue;
    if (c == '\r' || c == '\n' || c == 0) {
      if (n > 0) {
        self->PublishSentence(line, n);
        stored = true;
        n = 0;
      }
      if (c == 0) break;
      continue;
    }
    if (n < OVN_NMEA_MAX_SENTENCE) line[n++] = c;  // the rest is cut, not discarded
  }
  if (stored) self->SignalProviderThread(LDP_RECEIVER_DATA);
}

int32_t ovnCLdpCom::PumpNmeaLines() {
  // What the ring holds is copied out under one lock, then decoded; the
  // receiver counts as heard once a pass (the tick is read per pass, not
  // per sentence).
  bool heard = false;
  for (;;) {
    char batch[OVN_LDP_RING_SLOTS][OVN_NMEA_MAX_SENTENCE + 1];
    int32_t n = 0;
    {
      std::lock_guard<std::mutex> g(m_RingLock);
      int32_t r = m_iRingRead.load(std::memory_order_relaxed);
      const int32_t w = m_iRingWrite.load(std::memory_order_acquire);
      while (r != w && n < OVN_LDP_RING_SLOTS) {
        std::memcpy(batch[n], m_aNmeaRing[r], OVN_NMEA_MAX_SENTENCE);
        batch[n][OVN_NMEA_MAX_SENTENCE] = 0;
        ++n;
        r = (r + 1) % OVN_LDP_RING_SLOTS;
      }
      m_iRingRead.store(r, std::memory_order_release);
      // Empty after every sentence before was decoded: nothing is pending.
      if (n == 0 && m_bRingBusy) {
        m_bRingBusy = false;
        ce::dev::mark_busy(-1);
      }
    }
    if (n == 0) break;
    // Taken from the ring together, counted together.
    m_uPumped.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i) {
      std::memcpy(m_szSentence, batch[i], OVN_NMEA_MAX_SENTENCE + 1);
      if (!heard) {
        NoteReceiverSentence();
        heard = true;
      }
      if (m_pRecorder && m_nSourceMode == LDP_SOURCE_RECORDING)
        m_pRecorder->AppendLine(static_cast<uint32_t>(std::strlen(m_szSentence)), m_szSentence);
      if (CheckNmeaChecksum())
        DecodeNmeaSentence();
      else
        ++m_uBadChecksums;
    }
  }
  return m_iRingRead.load();
}
