// What the widget tests share beyond the control tests' kit fixture: solid
// bitmaps entered in the kit's bitmap table by id, string-table texts, and
// a finder of journalled texts.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "controlsfixture.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"

namespace wtest {

struct SolidBitmap {
  DWORD id;
  int width, height;
  PegColour colour;
};

// Enters the bitmaps (kept for the whole test program).
inline void InstallBitmaps(const std::vector<SolidBitmap>& list) {
  static std::deque<std::vector<WORD>> pixels;
  static std::deque<PegBitmap> bitmaps;
  static std::deque<std::vector<PegBitmapEntry>> tables;
  std::vector<PegBitmapEntry>& entries = tables.emplace_back();
  for (const SolidBitmap& s : list) {
    pixels.emplace_back(static_cast<size_t>(s.width * s.height), s.colour);
    bitmaps.push_back({0, 16, static_cast<WORD>(s.width), static_cast<WORD>(s.height), 0, 0,
                       reinterpret_cast<const BYTE*>(pixels.back().data())});
    entries.push_back({&bitmaps.back(), s.id, 0});
  }
  entries.push_back({nullptr, 0, 0});
  PegResourceRecord rec;
  rec.bitmaps = entries.data();
  PegInstallResources(rec);
}

// Texts 300.. of the string table: months, weekdays and a few words.
inline void InstallStrings() {
  static const PegStringEntry kStrings[] = {
      {300, u"January"},   {301, u"February"}, {302, u"March"},    {303, u"April"},
      {304, u"May"},       {305, u"June"},     {306, u"July"},     {307, u"August"},
      {308, u"September"}, {309, u"October"},  {310, u"November"}, {311, u"December"},
      {320, u"Su"},        {321, u"Mo"},       {322, u"Tu"},       {323, u"We"},
      {324, u"Th"},        {325, u"Fr"},       {326, u"Sa"},       {330, u"Calendar"},
      {340, u"North"},     {341, u"South"},    {342, u"Depth"},    {343, u"12 m"},
      {344, u"Auto|zoom"}, {345, u"Metric"},   {346, u"Lights"},
  };
  static bool done = false;
  if (done) return;
  done = true;
  PegAddStringTable(kStrings, sizeof kStrings / sizeof kStrings[0]);
}

inline bool Journalled(PegKit& kit, const std::u16string& text, PegRect* where = nullptr) {
  for (const PegTextRecord& r : kit.Screen().TextJournal())
    if (r.text == text) {
      if (where) *where = r.rect;
      return true;
    }
  return false;
}

}  // namespace wtest
