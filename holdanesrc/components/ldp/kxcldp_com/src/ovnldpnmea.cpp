// NMEA sentence decoding. A field that is missing (end of sentence) stops a
// decoder with false; what it committed before stays. Numbers are read with
// atof/atoi, so an empty field reads as 0.
#include "ldpcom/ovnldpnmea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Sentences of one receiver cycle carry times closer than this.
constexpr double kEpochTolerance = 0.12;
constexpr double kKnotsToMs = 1852.0 / 3600.0;
constexpr double kKmhToMs = 1.0 / 3.6;

}  // namespace

bool ovnCLdpNmeaDecoder::CheckNmeaChecksum() {
  const char* s = m_szSentence;
  size_t n = strnlen(s, sizeof m_szSentence);
  if (n < 3) return false;
  while (n > 2 && (s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == ' ' || s[n - 1] == '\t'))
    --n;
  if (n < 3 || s[n - 3] != '*') return false;
  // Bytes of 0x80 and above count as negative: an odd number of them leaves
  // the sum out of the byte range and the check fails.
  int32_t x = 0;
  for (size_t i = 1; i < n - 3; ++i) x ^= static_cast<signed char>(s[i]);
  if (x < 0 || x > 255) return false;
  static const char kHex[] = "0123456789ABCDEF";
  return s[n - 2] == kHex[x >> 4] && s[n - 1] == kHex[x & 15];
}

bool ovnCLdpNmeaDecoder::NextNmeaField() {
  m_szField[0] = 0;
  if (!m_pszCursor || !*m_pszCursor) return false;
  size_t i = 0;
  while (*m_pszCursor && *m_pszCursor != ',' && *m_pszCursor != '*' && i < OVN_NMEA_MAX_SENTENCE) {
    m_szField[i++] = *m_pszCursor++;
  }
  m_szField[i] = 0;
  if (*m_pszCursor == ',' || *m_pszCursor == '*') ++m_pszCursor;
  return true;
}

bool ovnCLdpNmeaDecoder::FieldIs(const char* text) const {
  return std::strcmp(m_szField, text) == 0;
}

bool ovnCLdpNmeaDecoder::DecodeNmeaSentence() {
  if (!NmeaEnabled()) return true;
  m_szSentence[OVN_NMEA_MAX_SENTENCE] = 0;
  m_pszCursor = m_szSentence;
  if (!NextNmeaField()) return true;
  if (FieldIs("$GPGGA")) return DecodeGGA();
  if (FieldIs("$GPRMC")) return DecodeRMC();
  if (FieldIs("$GPGSA")) return DecodeGSA();
  if (FieldIs("$GPGSV")) return DecodeGSV();
  if (FieldIs("$GPVTG")) return DecodeVTG();
  return true;
}

double ovnCLdpNmeaDecoder::NmeaToDegrees(double v) {
  const double d = std::trunc(v * 0.01 + 1e-7);
  return d + (v - 100.0 * d) * (1.0 / 60.0);
}

void ovnCLdpNmeaDecoder::UpdateFixState(int32_t q, ovnPositionData_t& position) {
  if (q != 0)
    position.m_nFixState = OVN_FIX_STATE_VALID;
  else if (position.m_nFixState != OVN_FIX_STATE_NONE)
    position.m_nFixState = OVN_FIX_STATE_LOST;
}

int32_t ovnCLdpNmeaDecoder::FixQualityFromGga(int32_t q) {
  if (q == 0) return OVN_FIX_MODE_NONE;
  if (q == 2) return OVN_FIX_MODE_DIFFERENTIAL;
  return OVN_FIX_MODE_GPS;
}

uint8_t ovnCLdpNmeaDecoder::QualityFromHdop(float hdop) {
  // HDOP 0 (or an empty field) makes the logarithm infinite and a negative
  // HDOP makes it NaN; converting either to a byte is undefined, so clamp.
  const float u = static_cast<float>(100.0 - 30.0 * std::log10(static_cast<double>(hdop)));
  if (std::isnan(u) || u <= 0.0f) return 0;
  if (u >= 255.0f) return 255;
  return static_cast<uint8_t>(u);
}

bool ovnCLdpNmeaDecoder::ReadLatLon(double& lat, double& lon) {
  if (!NextNmeaField()) return false;
  lat = NmeaToDegrees(std::atof(m_szField));
  if (!NextNmeaField()) return false;
  if (FieldIs("S")) lat *= -1.0;
  if (!NextNmeaField()) return false;
  lon = NmeaToDegrees(std::atof(m_szField));
  if (!NextNmeaField()) return false;
  if (FieldIs("W")) lon *= -1.0;
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeGGA() {
  double& epoch = *m_Work.pEpochTime;
  if (!NextNmeaField()) return false;
  const double t = std::atof(m_szField);
  if (epoch >= 0.0 && std::fabs(t - epoch) > kEpochTolerance) OnEpochComplete();

  ovnPositionData_t pos = *m_Work.pPosition;
  ovnPVTData_t pvt = *m_Work.pPVT;
  ovnDetailedPVTData_t det = *m_Work.pDetailedPVT;
  m_iGsvLastMsg = 0;

  double lat = 0.0, lon = 0.0;
  if (!ReadLatLon(lat, lon)) return false;
  pos.m_dLatitude = lat;
  pos.m_dLongitude = lon;
  if (!NextNmeaField()) return false;
  const int32_t q = std::atoi(m_szField);
  UpdateFixState(q, pos);
  pvt.m_nFixMode = det.m_nFixQuality = FixQualityFromGga(q);
  if (!NextNmeaField()) return false;
  det.m_nSatsUsed = static_cast<uint8_t>(std::atoi(m_szField));
  if (!NextNmeaField()) return false;
  const float hdop = static_cast<float>(std::atof(m_szField));
  det.m_fDop[OVN_DOP_HDOP] = hdop;
  det.m_fEPE = hdop * 5.0f;
  if (!NextNmeaField()) return false;
  if (pos.m_nFixState == OVN_FIX_STATE_VALID) pos.m_dAltitude = std::atof(m_szField);

  const uint8_t u = QualityFromHdop(hdop);
  if (u > 75 && det.m_nFixQuality == OVN_FIX_MODE_DIFFERENTIAL)
    det.m_nQuality = 101;
  else if (pos.m_nFixState == OVN_FIX_STATE_NONE)
    det.m_nQuality = 255;
  else
    det.m_nQuality = u;

  if (pos.m_nFixState == OVN_FIX_STATE_NONE && pos.m_dLatitude == 0.0 && pos.m_dLongitude == 0.0)
    GetInitialPosition(pos.m_dLongitude, pos.m_dLatitude, pos.m_dAltitude);

  if (AcceptNoFixPosition() || pos.m_nFixState == OVN_FIX_STATE_VALID) {
    m_Work.pPosition->m_dLongitude = pos.m_dLongitude;
    m_Work.pPosition->m_dLatitude = pos.m_dLatitude;
    m_Work.pPosition->m_dAltitude = pos.m_dAltitude;
    m_Work.pPosition->m_nFixState = pos.m_nFixState;
    *m_Work.pPVT = pvt;
    *m_Work.pDetailedPVT = det;
  }

  *m_Work.pGgaSeen = 1;
  if (std::fabs(t - epoch) < kEpochTolerance && (*m_Work.pRmcSeen || *m_Work.pVtgSeen)) {
    OnEpochComplete();
    epoch = -1.0;
  } else {
    epoch = t;
  }
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeRMC() {
  double& epoch = *m_Work.pEpochTime;
  if (!NextNmeaField()) return false;
  const double t = std::atof(m_szField);
  if (epoch >= 0.0 && std::fabs(t - epoch) > kEpochTolerance) OnEpochComplete();

  ovnPVTData_t pvt = *m_Work.pPVT;
  m_iGsvLastMsg = 0;
  if (!NextNmeaField()) return false;
  const bool valid = FieldIs("A");
  double lat = 0.0, lon = 0.0;
  if (!ReadLatLon(lat, lon)) return false;
  if (!NextNmeaField()) return false;
  pvt.m_fSpeed = static_cast<float>(std::atof(m_szField) * kKnotsToMs);
  if (!NextNmeaField()) return false;
  pvt.m_fCourse = static_cast<float>(std::atof(m_szField));
  if (!NextNmeaField()) return false;
  const int32_t date = std::atoi(m_szField);

  if (AcceptNoFixPosition() || valid) {
    *m_Work.pPVT = pvt;
    m_Work.pPosition->m_dLongitude = lon;
    m_Work.pPosition->m_dLatitude = lat;
  }
  *m_Work.pRmcSeen = 1;
  OnGpsTime(t, date);
  if (std::fabs(t - epoch) < kEpochTolerance && *m_Work.pGgaSeen) {
    OnEpochComplete();
    epoch = -1.0;
  } else {
    epoch = t;
  }
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeGSA() {
  ovnDetailedPVTData_t det = *m_Work.pDetailedPVT;
  m_iGsvLastMsg = 0;
  if (!NextNmeaField()) return false;  // mode, not used
  if (!NextNmeaField()) return false;
  int32_t dim = std::atoi(m_szField);
  if (dim == 2)
    std::memcpy(det.m_szStatus, "2D", 3);
  else if (dim == 3)
    std::memcpy(det.m_szStatus, "3D", 3);
  else {
    std::memcpy(det.m_szStatus, "NA", 3);
    dim = 0;
  }

  ovnSatelliteList_t list;
  LoadSatelliteList(list);
  uint8_t prns[12];
  for (uint8_t& prn : prns) {
    if (!NextNmeaField()) return false;
    prn = static_cast<uint8_t>(std::atoi(m_szField));
  }
  uint8_t used = 0;
  for (int i = 0; i < 12; ++i) {
    list.m_UsedPRN[i] = prns[i];
    if (prns[i] > 0) ++used;
  }
  list.m_UsedPRN[12] = list.m_UsedPRN[13] = 0;
  list.m_nCount = dim ? used : 0;
  StoreSatelliteList(list);

  float dop[3];
  for (float& d : dop) {
    if (!NextNmeaField()) return false;
    d = static_cast<float>(std::atof(m_szField));
  }
  det.m_fDop[0] = det.m_fDop[1] = det.m_fDop[4] = 0.0f;
  det.m_fDop[OVN_DOP_PDOP] = dop[0];
  det.m_fDop[OVN_DOP_HDOP] = dop[1];
  det.m_fDop[OVN_DOP_VDOP] = dop[2];
  det.m_fEPE = dop[1] * 5.0f;
  det.m_nSatsUsed = list.m_nCount;
  *m_Work.pDetailedPVT = det;
  *m_Work.pGsaSeen = 1;
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeGSV() {
  if (!NextNmeaField()) return false;
  const int32_t total = std::atoi(m_szField);
  if (!NextNmeaField()) return false;
  const int32_t number = std::atoi(m_szField);
  if (!NextNmeaField()) return false;  // satellites in view, not used
  if (total < 1 || total > 20 || number < 1 || number > total) return false;

  ovnSatelliteList_t list;
  LoadSatelliteList(list);
  if (number == 1) {
    list.m_nInView = 0;
    m_iGsvSatCount = 0;
    std::memset(list.m_InViewPRN, 0, sizeof list.m_InViewPRN);
    for (ovnSatellite_t& s : list.m_Sats) s = ovnSatellite_t{};
    StoreSatelliteList(list);
  }
  if (number != m_iGsvLastMsg + 1) {  // out of sequence: the series starts again
    m_iGsvLastMsg = 0;
    return true;
  }
  for (int k = 0; k < 4 && m_iGsvSatCount < OVN_MAX_SATELLITES; ++k) {
    const int32_t index = m_iGsvSatCount;
    list.m_Sats[index] = ovnSatellite_t{};
    int32_t v[4];
    bool complete = true;
    for (int32_t& f : v) {
      if (!NextNmeaField()) {
        complete = false;
        break;
      }
      f = std::atoi(m_szField);
    }
    if (!complete) break;
    const uint16_t snr = static_cast<uint16_t>(v[3]);
    if (snr == 0 || snr >= 60) continue;  // tracked but not received, or out of range
    ovnSatellite_t& s = list.m_Sats[index];
    s.m_nPRN = static_cast<uint8_t>(v[0]);
    s.m_nElevation = static_cast<int8_t>(v[1]);
    s.m_nAzimuth = static_cast<int16_t>(v[2]);
    s.m_nSignal = snr;
    s.m_nFlags = 0;
    for (int i = 0; i < OVN_MAX_SATELLITES && list.m_UsedPRN[i]; ++i) {
      if (list.m_UsedPRN[i] == s.m_nPRN) {
        s.m_nFlags = 1;
        break;
      }
    }
    list.m_InViewPRN[index] = s.m_nPRN;
    m_iGsvSatCount = index + 1;
    list.m_nInView = static_cast<uint8_t>(m_iGsvSatCount);
  }
  StoreSatelliteList(list);
  if (number == total) {
    for (int i = m_iGsvSatCount; i < OVN_MAX_SATELLITES; ++i) {
      list.m_Sats[i] = ovnSatellite_t{};
      list.m_InViewPRN[i] = 0;
    }
    const uint8_t used = PublishedSatellitesUsed();
    list.m_nCount = static_cast<uint8_t>(std::min<int32_t>(m_iGsvSatCount, used));
    StoreSatelliteList(list);
    *m_Work.pGsvDone = 1;
    if (SatellitesSubscribed()) PublishSatellitesOncePerFix();
  }
  m_iGsvLastMsg = number;
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeVTG() {
  double& epoch = *m_Work.pEpochTime;
  if (epoch < 0.0) return true;  // only inside an open epoch
  ovnPVTData_t pvt = *m_Work.pPVT;
  if (!NextNmeaField()) return false;
  const float course = static_cast<float>(std::atof(m_szField));
  if (!NextNmeaField() || !FieldIs("T")) return false;
  if (!NextNmeaField()) return false;
  if (!NextNmeaField() || !FieldIs("M")) return false;
  if (!NextNmeaField()) return false;
  if (!NextNmeaField() || !FieldIs("N")) return false;
  if (!NextNmeaField()) return false;
  const float speed = static_cast<float>(std::atof(m_szField) * kKmhToMs);
  if (!NextNmeaField() || !FieldIs("K")) return false;
  pvt.m_fCourse = course;
  pvt.m_fSpeed = speed;
  *m_Work.pVtgSeen = 1;
  *m_Work.pPVT = pvt;
  if (*m_Work.pGgaSeen || (*m_Work.pRmcSeen && *m_Work.pGsaSeen)) {
    OnEpochComplete();
    epoch = -1.0;
  }
  return true;
}
