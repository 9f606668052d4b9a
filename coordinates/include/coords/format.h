// Coordinate text: turns a WGS 84 position into the two lines the screens
// show, in one of the 125 coordinate formats (latitude and longitude in six
// styles, UTM, MGRS, the national grids, the user grid) on the user's datum.
// Texts (hemisphere letters, unit signs) come from the GUI kit's string
// lookup by the ids the formatter was built with. UI thread; no state
// between calls.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "coords/grid.h"

// Growable wide text (UTF-16) used for every line. Never larger than
// 16777216 bytes: a longer text leaves the buffer empty.
class ovnTextBuffer {
 public:
  ovnTextBuffer() = default;
  ~ovnTextBuffer() { Release(); }
  ovnTextBuffer(const ovnTextBuffer&) = delete;
  ovnTextBuffer& operator=(const ovnTextBuffer&) = delete;

  void AssignNarrow(const char* text);  // each byte widened; null empties
  void AssignWide(const WCHAR* text);
  void AssignChar(WCHAR c);
  void AppendNarrow(const char* text);
  void AppendWide(const WCHAR* text);
  void AppendChar(WCHAR c);
  void Append(const ovnTextBuffer& other);
  void AssignRun(WCHAR c, uint32_t n);  // n capped at 8388607
  // Copies at most n characters and a NUL into out (n + 1 places).
  void CopyOut(WCHAR* out, uint32_t n) const;
  void Release();

  uint32_t Length() const { return m_length; }
  const WCHAR* Data() const { return m_data; }

 private:
  bool Reserve(uint32_t chars);  // exact size, old characters kept
  void AppendUnits(const WCHAR* p, uint32_t n);

  WCHAR* m_data = nullptr;
  uint32_t m_length = 0;
  uint32_t m_capacity = 0;  // bytes
  uint32_t m_charSize = 2;
  void* m_aux1 = nullptr;
  void* m_aux2 = nullptr;
};

// Text ids of the application's string table (English "E", "W", "N", "S",
// "UTM", ".", degree sign, "'", double quote, "Gr").
enum : WORD {
  kTextEast = 589,
  kTextWest = 971,
  kTextNorth = 748,
  kTextSouth = 855,
  kTextUtm = 536,
  kTextPoint = 514,
  kTextDegree = 511,
  kTextMinute = 513,
  kTextSecond = 515,
  kTextGrad = 512,
};

// Registers the English texts of the ten ids with the GUI kit's lookup.
void ovnRegisterEnglishCoordTexts();

class ovnCoordFormatter {
 public:
  ovnCoordFormatter(WORD east, WORD west, WORD north, WORD south, WORD utm, WORD point, WORD degree,
                    WORD minute, WORD second, WORD grad);
  ~ovnCoordFormatter() = default;

  WORD m_eastId, m_westId, m_northId, m_southId, m_utmId, m_pointId, m_degreeId, m_minuteId,
      m_secondId, m_gradId;
  ovnUserGrid_t m_userGrid{};
  int32_t m_userGridSet = 0;
};

// Places in each line array given to ovnFormatPosition (characters with the
// NUL); longer lines are cut there.
constexpr uint32_t kCoordLineChars = 48;

// Results of the formatter.
constexpr int kCoordOk = 0;
constexpr int kCoordRefused = -1;
constexpr int kCoordWrongDatum = 110;
constexpr int kCoordBadFormat = 103;

// Variable arguments, in this order: double lon, double lat, double height
// (radians, metres), int32 format, int16 datum (passed as int), WCHAR* line1,
// WCHAR* line2 (each kCoordLineChars places), fractionFlag, bandFlag (bytes,
// passed as int). Returns kCoordOk, kCoordRefused, kCoordWrongDatum or
// kCoordBadFormat; the lines are written only on success.
int ovnFormatPosition(const ovnCoordFormatter* formatter, ...);
// The same with explicit line capacities (characters including the NUL).
int ovnFormatPositionInto(const ovnCoordFormatter* formatter, double lon, double lat, double height,
                          int32_t format, int16_t datum, WCHAR* line1, uint32_t line1Chars,
                          WCHAR* line2, uint32_t line2Chars, uint8_t fractionFlag,
                          uint8_t bandFlag);

// 0 when `format` may be shown on `datum`, else kCoordWrongDatum.
int ovnGridDatumCheck(int32_t format, int16_t datum);

// Writes v by a number layout ("[%][+][0]W[.P]") into text (at least 24 bytes).
void ovnFormatNumber(double value, const char* layout, char* text);
void ovnFormatNumberInto(ovnTextBuffer& buffer, double value, const char* layout);
