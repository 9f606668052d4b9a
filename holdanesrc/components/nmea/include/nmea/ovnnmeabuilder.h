// NMEA 0183 output sentences built from a satellite-status record: GGA,
// GLL, GSA and three GSV sentences, each framed "$...*hh\r\n" into a
// zero-filled sentence record. Hand formatting into fixed buffers; one
// builder per thread (it keeps the last geoid separation).
#pragma once

#include <cstdint>

#include "ovnldprecords.h"
#include "ovnsettingsrecords.h"

class ovnCNMEABuilder {
 public:
  int32_t BuildGGA(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out);
  int32_t BuildGLL(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out);
  int32_t BuildGSA(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out);
  // Three sentences, one after the other.
  int32_t BuildGSV(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out);

  // Geoid separation in metres from the 10-degree table, reused while the
  // position stays within 0.02 degrees of the last one asked.
  float GeoidSeparation(double latitude, double longitude);

  // Writes v in exactly `width` characters with `precision` decimals;
  // zeroFill keeps leading zeros (a minus sign replaces the first), else
  // they become blanks with the sign in the last of them. Integer digits
  // that overflow their place show "*". Returns the characters written.
  static int32_t FormatNumber(char* out, double v, int32_t width, int32_t precision, bool zeroFill);
  // Exclusive-or of the bytes between "$" and "*".
  static uint8_t Checksum(const char* sentence, int32_t length);
  // GSV signal field of a raw 16-bit signal value.
  static int32_t SignalField(uint16_t raw);

 private:
  bool m_bGeoidValid = false;
  double m_dGeoidLatitude = 0.0;
  double m_dGeoidLongitude = 0.0;
  float m_fGeoid = 0.0f;
};
