// Status words of the tide engine: 0x80000000 is success and any word
// whose top four bits are 0x8 counts as success; failures are 0x0001xxxx
// and 0x1001xxxx codes.
#pragma once

#include <cstdint>

constexpr uint32_t kTideOk = 0x80000000u;
inline bool TideSucceeded(uint32_t status) { return (status >> 28) == 0x8; }

enum : uint32_t {
  kTideNoSection = 0x10008,       // a section the query needs is absent
  kTideConstantsRange = 0x10009,  // constants entry outside its section
  kTideBadKind = 0x1000A,         // unrecognised kind code
  kTidePairsOverrun = 0x1000C,    // pair list runs past the station table
  kTideBadDirectory = 0x1000D,    // 8 entries or fewer, or a required section missing
  kTideNoDataSet = 0x10011,       // data-set id or constituent block not found
  kTideYearRange = 0x10016,
  kTideTooManyForTable = 0x1001D,  // more constituents than the table
  kTideTooManyConstituents = 0x1001E,
  kTideBadStationType = 0x1001F,
  kTideDateTime = 0x10021,
  kTideBadReferenceType = 0x10023,
  kTideNotOpen = 0x10010001,
  kTideIsReference = 0x10010002,  // an answer, not an error
  kTideNothingFound = 0x10010003,
  kTideNoPairs = 0x10010004,    // a station without pairs has no areas
  kTideAreasFull = 0x10010005,  // area result or tree full
  kTideNoTopAreas = 0x10010006,
  kTideCodeNotFound = 0x10010007,
  kTideNoTextTable = 0x10010008,
  kTideNoCodeTable = 0x10010009,
  kTideBadAreaFlag = 0x1001000A,
  kTideNoChildAreas = 0x1001000B,
  kTideAreaRange = 0x1001000C,
  kTideNameNotFound = 0x1001000D,
  kTideNoEastingInRange = 0x1001000E,
  kTideNoneInRect = 0x1001000F,
  kTideResultFull = 0x10010010,
  kTideBadHeader = 0x10010011,
  kTideWrongKind = 0x10010012,
  kTideNotStationFile = 0x10010013,
  kTideZeroDataSet = 0x10010014,
  kTideNoDataSetMap = 0x10010015,
  kTideBadTabulatedEntry = 0x10010017,
  kTideTypeNotInMap = 0x10010020,
  kTideListFull = 0x10010021,  // station list stopped at its capacity
};
