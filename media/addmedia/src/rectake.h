// What both builds of the recorder screen share beyond their windows: the
// take and recording paths, the time text, the record limit, the next free
// "Rec_" name, the rule a typed name must pass before it becomes a path,
// the "RecordSetting" section of the settings file and the save of a take
// (move, catalogue add, mark) that never leaves a record without its file.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"

constexpr const WCHAR* kRecordingsFolder = u"\\SDMMC\\My Music\\Recordings\\";
constexpr const WCHAR* kTakePath = u"\\SDMMC\\My Music\\Recordings\\temp.aac";
constexpr const WCHAR* kRecorderSettingsFile = u"\\hdd\\user\\Setting.ini";

// Record limit modes: a take of one minute at most, or as long as the card
// holds.
constexpr int32_t kRecLimitMinute = 1004;
constexpr int32_t kRecLimitFreeSpace = 1005;
constexpr uint32_t kRecMinuteMs = 60000;
constexpr int32_t kRecDefaultBitRate = 7;
// A typed name holds at most this many characters.
constexpr int32_t kRecNameLimit = 64;
// "Rec_" numbers tried before the search gives up.
constexpr int32_t kRecNameSearchBound = 100000;

// "mm:ss" below an hour, "h:mm:ss" from one hour on.
std::u16string RecorderTimeText(uint32_t ms);

// The limit for a mode over the free recording time; another mode keeps
// `previous`.
uint32_t RecorderLimit(int32_t mode, uint32_t freeMs, uint32_t previous);

// "Rec_" and the number, at least four digits.
std::u16string RecordingNameFor(int32_t number);
// The first "Rec_NNNN" without a file in the recordings folder; false when
// none was free within kRecNameSearchBound numbers.
bool FindFreeRecordingName(std::u16string* name);

// The recordings folder + name + ".aac".
std::u16string RecordingPath(const std::u16string& name);

// A name may become a file name: not empty, at most kRecNameLimit
// characters, no control character, none of \ / : * ? < > " |, not "." or
// "..", no trailing dot or space.
bool IsValidRecordingName(const std::u16string& name);

// Section "RecordSetting": "RecLimit" (1004 or 1005, else 1004) and
// "BitRate" (0 to 7, else 7). Without a readable file the defaults stand.
struct RecordSettings {
  int32_t limitMode = kRecLimitMinute;
  int32_t bitRate = kRecDefaultBitRate;
};
RecordSettings ReadRecordSettings();
// Writes "RecLimit" only; false when the store could not be opened or
// written.
bool WriteRecordLimit(int32_t mode);

// Saving the take as `name`.
enum RecSaveResult : int32_t {
  kRecSaved = 0,       // moved, added and marked
  kRecSavedUnmarked,   // moved and added; the recording mark could not be set
  kRecNameTaken,       // a file of that name exists: nothing changed
  kRecBadName,         // the name cannot be a file name: nothing changed
  kRecNoTake,          // no take to save
  kRecMoveFailed,      // the take stays where it was
  kRecAddFailed,       // the catalogue refused it: the take is back in place
  kRecRollbackFailed,  // refused, and the take could not be put back
};
// Moves the take to the recording's path and adds it to the media library
// (kind 1), then marks the record (property 0xFF11 = 1). A refused add
// moves the file back, so a record never points at a missing file and the
// next save can try again. `id` is the new record on kRecSaved and
// kRecSavedUnmarked, else -1.
RecSaveResult SaveTakeAs(const std::u16string& name, int32_t* id);
inline bool RecSaveDone(RecSaveResult r) { return r == kRecSaved || r == kRecSavedUnmarked; }
