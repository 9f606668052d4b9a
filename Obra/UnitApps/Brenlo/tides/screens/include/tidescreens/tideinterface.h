// What the tide screens ask of the tide engine: the two station files of
// the marine map image, name-sorted station lists, a tide station's day
// (its highest high and lowest low water) and a current station's day,
// and the engine date and station name that the follow-up screens show.
// One static engine state, unlocked: UI thread only.
#pragma once

#include <cstdint>

#include "ce/time.h"

// One entry of a station array: the name, NUL-terminated and zero-filled
// in L + 1 bytes (L = 50 for tide stations, 80 for current stations), then
// the station number, little-endian. The array ends with an all-zero entry.
constexpr int32_t kTideNameLength = 50;
constexpr int32_t kCurrentNameLength = 80;
constexpr int32_t kEngineNameLength = 263;

// A kept tide event: kind 1 high water, 0 low water, -1 no event; height
// in metres.
struct TideEventView {
  int32_t kind;
  int32_t hours, minutes;
  double height;
};
// A kept current event: type as the engine's (0 maximum flood, 1 maximum
// ebb, 2 slack before flood, 3 slack before ebb, 4-7 samples and
// candidates, 8 none); direction in degrees true (-1 none); speed in knots.
struct CurrentEventView {
  uint8_t type;
  int32_t hours, minutes;
  double direction, speed;
};

// Opens "database" and, when given, "list" inside the map image; 0 when
// the database does not open (the list file is then left as it was).
int OpenStationFiles(const char* database, const char* list, const char* imagePath);
void CloseStationFiles();
// Bytes of the database file at the offset; 0 when it is not open.
int32_t ReadStationData(uint32_t offset, uint32_t length, void* buffer);
// The list file's group of the kind (5 tide, 6 current): at most 512
// station numbers after the count in `list[0]`. 0 when the file is not
// open, shorter than 10 bytes, not "VER 01.00" or without that group.
int32_t ReadStationListFile(int32_t* count, int32_t* list, int32_t kind);
// The name-sorted array of the tide (currents false) or current stations,
// taken from the list file's group when allowed and present, else from
// the database; null on any failure or without stations. Free it with
// FreeStationList.
uint8_t* GetStationList(int32_t* count, int32_t* entrySize, bool currents, bool useListFile);
void FreeStationList(uint8_t* list);
// The name and the station number of entry i of an array.
const char* StationListName(const uint8_t* list, int32_t entrySize, int32_t i);
int32_t StationListNumber(const uint8_t* list, int32_t entrySize, int32_t i);

// The day of the named tide station on the date's calendar day (the time
// of day plays no part): the engine date and name become that day and
// station; the outputs get the date with the time of the highest high
// (above 0 m) and of the lowest low (below 100 m) water, 00:00 without
// one. 1 when computed, 0 when the date, the station or the prediction
// fails.
int ComputeTideDay(const SYSTEMTIME& date, const char* name, SYSTEMTIME* low, SYSTEMTIME* high);
// The five kept tide events in order; 1, or a time conversion's failure.
int32_t GetTideDayEvents(TideEventView out[5]);
// The engine date (2000 + its two-digit year); all zero before any day.
void GetEngineDate(SYSTEMTIME* out);
// The engine station name; empty before any day.
const char* GetEngineStationName();
// The current events of the named current station on the engine date,
// kept for GetCurrentDayEvents; `date` gets the engine date. The
// evaluator's status (0x80000000 success), 0 when no station is found.
uint32_t ComputeCurrentDay(SYSTEMTIME* date, const char* name);
int32_t GetCurrentDayEvents(CurrentEventView out[11]);
uint32_t SwapWordBytes(uint32_t word);

// Back to the start-up state (files closed, no engine date); tests.
void ResetTideInterface();
