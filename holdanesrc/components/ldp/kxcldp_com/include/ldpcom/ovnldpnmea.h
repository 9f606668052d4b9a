// NMEA 0183 sentence decoding of the serial-port location data provider:
// checksum, fields, and the GGA, RMC, GSA, GSV and VTG sentences of any
// talker (GP, GN, GL, GA, GB...) into the provider base's working records,
// with the fix-epoch rules that decide when the base publishes. Other
// sentences are ignored.
//
// Epochs: a receiver cycle is every sentence between two changes of the
// UTC time of GGA and RMC, so an epoch closes when that time changes. Once
// two cycles in a row ended with the same sentence, that sentence closes
// the epoch at once (a fix a cycle sooner); a timed sentence of a cycle
// already closed forgets it again. Until then GGA and RMC of one time close
// it at once.
//
// The decoder owns only its sentence and field buffers and the GSV series
// counters; everything else belongs to the provider base and is reached
// through m_Work (the working records and seen flags) and the hooks below.
// It runs on the base's thread under the base's lock and takes no lock of
// its own; the satellite list and the published detailed PVT are exchanged
// through their data objects by the hooks.
#pragma once

#include <cstdint>

#include "ovnldprecords.h"

#define OVN_NMEA_MAX_SENTENCE 94

// The base's working state the decoder reads and writes.
struct ovnLdpNmeaWork_t {
  double* pEpochTime = nullptr;  // UTC hhmmss.sss of the open epoch, -1.0 when none
  ovnPositionData_t* pPosition = nullptr;
  ovnPVTData_t* pPVT = nullptr;
  ovnDetailedPVTData_t* pDetailedPVT = nullptr;
  uint8_t* pRmcSeen = nullptr;
  uint8_t* pGgaSeen = nullptr;
  uint8_t* pGsaSeen = nullptr;
  uint8_t* pGsvDone = nullptr;
  uint8_t* pVtgSeen = nullptr;
};

class ovnCLdpNmeaDecoder {
 public:
  virtual ~ovnCLdpNmeaDecoder() = default;

  // Both work on m_szSentence.
  bool CheckNmeaChecksum();
  bool DecodeNmeaSentence();

  bool NextNmeaField();
  bool DecodeGGA();
  bool DecodeRMC();
  bool DecodeGSA();
  bool DecodeGSV();
  bool DecodeVTG();

  // "$" and a talker of two letters ("$P..." are a maker's own sentences).
  static bool HasTalker(const char* text);
  static double NmeaToDegrees(double ddmm);
  static void UpdateFixState(int32_t ggaQuality, ovnPositionData_t& position);
  static int32_t FixQualityFromGga(int32_t ggaQuality);
  // 100 - 30 log10(HDOP), clamped to 0..255 (HDOP 0 or empty gives 255).
  static uint8_t QualityFromHdop(float hdop);

  // Text of a numeric field; an empty, non-finite or out-of-range text reads
  // as 0, as an absent field does.
  static double FieldNumber(const char* text, double lo, double hi);
  static int32_t FieldInteger(const char* text, int32_t lo, int32_t hi);

  char m_szSentence[OVN_NMEA_MAX_SENTENCE + 1] = {};
  char m_szField[OVN_NMEA_MAX_SENTENCE + 1] = {};
  const char* m_pszCursor = m_szSentence;
  int32_t m_iGsvLastMsg = 0;
  int32_t m_iGsvSatCount = 0;

 protected:
  // The sentence type after the talker ("GGA"...), "" for a short address.
  const char* SentenceType() const;
  // A timed sentence (GGA, RMC) of UTC time t: closes the open epoch when
  // the time changed, and opens the epoch of t.
  void BeginTimedSentence(double t);
  void CloseEpoch();

  ovnLdpNmeaWork_t m_Work;

  // The base's NMEA switch and the accept-no-fix-position setting.
  virtual bool NmeaEnabled() = 0;
  virtual bool AcceptNoFixPosition() = 0;
  // Longitude, latitude (degrees) and altitude of the base's initial position.
  virtual void GetInitialPosition(double& lon, double& lat, double& alt) = 0;
  // The base's EndFixEpoch, SetGpsTime and PublishOncePerFix(satellites).
  virtual void OnEpochComplete() = 0;
  virtual void OnGpsTime(double utcTime, int32_t date) = 0;
  virtual void PublishSatellitesOncePerFix() = 0;
  virtual bool SatellitesSubscribed() = 0;
  // Satellite list data object, read and stored under its lock (a store
  // that cannot take the lock does nothing; a read leaves `list` as it was).
  virtual void LoadSatelliteList(ovnSatelliteList_t& list) = 0;
  virtual void StoreSatelliteList(const ovnSatelliteList_t& list) = 0;
  // The list loaded, handed to `edit` and stored when it returns true. A
  // provider may hold the list's lock over all three (one lock, not two),
  // or hand `edit` the stored list itself: `edit` returns false only when
  // it left the list as it was.
  using SatelliteEdit = bool (*)(ovnSatelliteList_t& list, void* context);
  virtual void EditSatelliteList(SatelliteEdit edit, void* context) {
    ovnSatelliteList_t list;
    LoadSatelliteList(list);
    if (edit(list, context)) StoreSatelliteList(list);
  }
  // Satellites used, from the published detailed PVT's data object.
  virtual uint8_t PublishedSatellitesUsed() = 0;

 private:
  // The decoders read each field where it stands in m_szSentence (a start
  // and a length), as NextNmeaField would cut it, without copying it out.
  bool NextField();
  bool FieldIs(const char* text) const;
  bool ReadLatLon(double& lat, double& lon);
  double NumberField(double lo, double hi) const;
  int32_t IntegerField(int32_t lo, int32_t hi) const;
  // NextField and NumberField or IntegerField together.
  bool NextNumber(double lo, double hi, double& out);
  bool NextInteger(int32_t lo, int32_t hi, int32_t& out);
  const char* m_pFieldText = m_szSentence;
  uint32_t m_nFieldLength = 0;
  // A GSV message's change of the list (false: out of sequence, nothing to
  // store); `used` is the published satellites used, for the last message.
  bool EditGsvList(ovnSatelliteList_t& list, int32_t number, int32_t total, uint8_t used);
  // Adds one GSV satellite to the cycle's list; a full list keeps the strongest.
  static void AddSatellite(ovnSatelliteList_t& list, int32_t& count, const ovnSatellite_t& sat);

  static constexpr size_t kAddressChars = 8;
  static void CopyAddress(char* to, const char* from);  // cut to kAddressChars - 1
  char m_szAddress[kAddressChars] = {};                 // of the sentence being decoded
  char m_szLastAddress[kAddressChars] = {};   // of the last one decoded ("" after a GSV mid-series)
  char m_szEndCandidate[kAddressChars] = {};  // ended the last cycle closed by a time change
  char m_szCycleEnd[kAddressChars] = {};      // ends cycles (confirmed twice), "" while unknown
  double m_dClosedTime = -1.0;                // UTC time of the last closed epoch
  bool m_bGsvSeriesEnd = false;               // the GSV just decoded completed its series
  // Talkers whose GSV series went into this cycle's satellite list.
  char m_aGsvTalkers[8][2] = {};
  int32_t m_nGsvTalkers = 0;
};
