// Coordinate system table, datum names and the format code.
#include "settings/coordsystems.h"

namespace {

constexpr int32_t kDeg = 546, kDegMin = 547, kDegMinSec = 548, kMeter = 737, kMeters = 738,
                  kZone = 992;

constexpr CoordSystemEntry kSystems[kCoordSystemCount] = {
    {0, 3, 0, -1, -1, 0, {kDeg, kDegMin, kDegMinSec}, {}, 0},
    {1, 0, 0, -1, -1, 0, {}, {}, 0},
    {2, 3, 0, 32, -1, 0, {kMeter, kMeters, kMeters}, {}, 785},
    {3, 3, 0, 43, -1, 0, {kMeter, kMeters, kMeters}, {}, 787},
    {4, 3, 0, 69, -1, 0, {kMeter, kMeters, kMeters}, {}, 791},
    {5, 3, 2, 62, 68, 0, {kMeter, kMeters, kMeters}, {kZone, kZone}, 790},
    {6, 3, 0, 46, -1, 0, {kMeter, kMeters, kMeters}, {}, 788},
    {7, 3, 5, 30, -1, 0, {kMeter, kMeters, kMeters}, {kZone, kZone, kZone, kZone, kZone}, 784},
    {8, 3, 4, 27, -1, 0, {kMeter, kMeters, kMeters}, {kZone, kZone, kZone, kZone}, 783},
    {9, 5, 0, 2, -1, 0, {kMeter, kMeters, kMeters, kMeters, kMeters}, {}, 0},
    {10, 5, 3, -1, -1, 0, {kMeter, kMeters, kMeters, kMeters, kMeters}, {kZone, kZone, kZone}, 0},
    {11,
     3,
     9,
     41,
     -1,
     0,
     {kMeter, kMeters, kMeters},
     {kZone, kZone, kZone, kZone, kZone, kZone, kZone, kZone, kZone},
     0},
    {12, 0, 0, 22, -1, 0, {}, {}, 789},
    {13, 0, 5, 74, -1, 0, {}, {}, 0},
};

constexpr int32_t kNameIds[kCoordSystemCount] = {528, 536, 531, 527, 533, 532, 523,
                                                 525, 524, 535, 529, 526, 530, 534};

constexpr const char16_t* kDatums[kDatumNameCount] = {
    u"WGS84", u"NAD27", u"NAD83", u"ADIND", u"ALASK", u"ARC50", u"ARC60", u"ASTRO", u"AUS66",
    u"AUS84", u"BOGOT", u"BUKIT", u"CAMPO", u"CANAD", u"CAPE",  u"CARTH", u"CENAM", u"CHATH",
    u"CHUAA", u"CORRE", u"CYPRU", u"DJAKA", u"NLAND", u"EGYPT", u"EUROP", u"EUR50", u"EUR79",
    u"FRENC", u"GANDA", u"GEO49", u"GERMA", u"GHANA", u"GRB36", u"GUAM",  u"GUNSG", u"GUNSR",
    u"HAWAI", u"HERAT", u"HJORS", u"HUTZU", u"INDIA", u"INDA2", u"IRAN",  u"IRELA", u"KAUAI",
    u"KERTA", u"KKJ",   u"LIBER", u"LUZON", u"MASSA", u"MAUI",  u"MERCH", u"MINNA", u"MONTJ",
    u"NAHRW", u"OAHU",  u"OEGYP", u"OHAWA", u"OMAN",  u"PITCA", u"QATAR", u"QORNO", u"RT90",
    u"SAM56", u"SAM69", u"SCHWA", u"SICIL", u"SIERR", u"SWE99", u"SWISS", u"TANAN", u"THAI",
    u"TIMBA", u"TOKYO", u"USER",  u"VOIRO", u"WGS72", u"YACAR", u"ZANDE",
};

// Systems without accuracies or zones have no sub-selection at all.
bool HasSubSelection(const CoordSystemEntry& e) { return e.accuracyCount > 0 || e.zoneLabel[0]; }

}  // namespace

const CoordSystemEntry* CoordSystem(int index) {
  return index >= 0 && index < kCoordSystemCount ? &kSystems[index] : nullptr;
}

int32_t CoordSystemNameId(int index) {
  return index >= 0 && index < kCoordSystemCount ? kNameIds[index] : 0;
}

const char16_t* DatumName(int index) {
  return index >= 0 && index < kDatumNameCount ? kDatums[index] : nullptr;
}

uint16_t PackCoordFormat(int system, int zone, int accuracy) {
  const CoordSystemEntry* e = CoordSystem(system);
  int sub = 0;
  if (e && HasSubSelection(*e)) sub = e->accuracyCount ? zone * e->accuracyCount + accuracy : zone;
  return static_cast<uint16_t>((system << 7) + sub);
}

CoordFormatParts UnpackCoordFormat(uint16_t code) {
  int system = (code >> 7) & 0x1FF;
  int sub = code & 0x7F;
  const CoordSystemEntry* e = CoordSystem(system);
  if (!e) {
    system = 0;
    e = &kSystems[0];
    if (sub >= e->accuracyCount) sub = 0;
  }
  if (!e->accuracyCount) return {system, sub, -1};
  return {system, sub / e->accuracyCount, sub % e->accuracyCount};
}
