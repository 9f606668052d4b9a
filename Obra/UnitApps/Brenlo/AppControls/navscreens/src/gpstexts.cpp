// Texts of the GPS status and trip screens.
#include "navscreens/gpstexts.h"

#include <cstdarg>
#include <deque>
#include <mutex>
#include <vector>

#include "ce/wstr.h"
#include "peg/pegstring.h"

// Supplies the GPS and trip screens with their texts and formats values for them. Registration
// runs under a lock, collects the entries whose ids PEG does not know yet, stores them as a
// lasting batch and adds that batch as a string table. A repeated call finds nothing missing and
// adds no table.
void RegisterGpsScreenTexts() {
  static const PegStringEntry kTexts[] = {
      {598, u" "},
      {541, u"CURRENT SPEED"},
      {563, u"DESTINATION"},
      {464, u"BEARING"},
      {578, u"DISTANCE TO NEXT"},
      {577, u"DISTANCE TO END"},
      {928, u"TIME TO NEXT"},
      {927, u"TIME TO END"},
      {597, u"ELEVATION"},
      {924, u"TIME"},
      {543, u"DATE"},
      {455, u"AVERAGE SPEED"},
      {732, u"MAX SPEED"},
      {661, u"HEADING"},
      {582, u"DMG"},
      {621, u"ETA"},
      {987, u"XTE"},
      {422, u"ACCURACY"},
      {691, u"LAT"},
      {698, u"LONG"},
      {992, u"ZONE"},
      {988, u"Y"},
      {986, u"X"},
      {968, u"VMG"},
      {856, u"Satellite Info"},
      {748, u"N"},
      {752, u"NE"},
      {589, u"E"},
      {867, u"SE"},
      {855, u"S"},
      {913, u"SW"},
      {971, u"W"},
      {774, u"NW"},
      {696, u"LOCATION"},
      {778, u"ODOMETER"},
      {895, u"Speedometer"},
      {542, u"CURRENT TRIP"},
      {965, u"A vertical profile of the track can not be shown because it contains no data."},
  };
  // Only the ids no table has yet: another screen may have given some.
  static std::mutex lock;
  // A deque does not move its elements when it grows at the end, so the batches PEG refers to stay
  // in place.
  static std::deque<std::vector<PegStringEntry>> batches;
  std::lock_guard<std::mutex> g(lock);
  std::vector<PegStringEntry> missing;
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) missing.push_back(e);
  if (missing.empty()) return;
  // Tables are kept by reference: each batch lives to the end.
  const std::vector<PegStringEntry>& batch = batches.emplace_back(std::move(missing));
  PegAddStringTable(batch.data(), batch.size());
}

// Formats in the printf manner, so the arguments must match the format. The buffer holds 128
// characters with the terminating zero, which bounds the text to 127.
std::u16string GpsText(const WCHAR* format, ...) {
  WCHAR buffer[128] = {};
  va_list args;
  va_start(args, format);
  ce_vswprintf(buffer, 128, format, args);
  va_end(args);
  return buffer;
}
