// Place name record: a zip/city row's texts as a reader hands them out. The
// main and alternate texts hold several names separated by the marker byte
// 0x04; SplitNames cuts them in place and records where each name starts.
#pragma once

#include <cstdint>
#include <string>

class PlaceNameRecord {
 public:
  static constexpr int kMainOffsets = 20;
  static constexpr int kAlternateOffsets = 10;
  // Markers recorded per text; further ones stay in the text.
  static constexpr int kSplitMarkers = 10;

  void Clear() { *this = PlaceNameRecord(); }
  // The number as the postcode text: at least five digits zero-padded,
  // plain for 0 and 1 or when the record's plain-number word is set.
  void FormatPostcode();
  // which 0: the main names, else the alternate names. 1 when a marker was
  // found.
  int32_t SplitNames(int32_t which);
  // -1: the whole text ("" when empty); null at or beyond the count.
  const char* GetMainName(int16_t i) const { return Name(main, mainOffsets, mainCount, i); }
  const char* GetAlternateName(int16_t i) const {
    return Name(alternate, alternateOffsets, alternateCount, i);
  }

  uint32_t number = 0;
  std::string main, postcode, alternate, fourth;
  uint16_t mainOffsets[kMainOffsets] = {};
  uint16_t alternateOffsets[kAlternateOffsets] = {};
  uint16_t mainCount = 0, alternateCount = 0;
  uint32_t postcodeIsText = 0;
  // Copied from the zip/city table: rule 0 ("USA") pads to five digits.
  uint32_t plainNumber = 1;
  uint32_t sortOrder = 0;
  uint32_t fourFields = 0;

 private:
  static const char* Name(const std::string& text, const uint16_t* offsets, uint16_t count,
                          int16_t i);
};
