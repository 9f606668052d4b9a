// The text-entry exchange record (named object 11 of the presentation's
// map): a screen that wants a name, a text or a coordinate typed fills it,
// opens the text entry screen (84), and reads `result` back when it is
// current again. One entry is under way at a time. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "ovncontainers.h"

constexpr int32_t kTextEntryKey = 11;

// Mask kinds.
enum : int32_t {
  kEntryNoMask = 0,
  kEntryPlainMask = 2,
  kEntryLatitude = 3,
  kEntryLongitude = 4,
  kEntryElevation = 5,
};
// Entry modes.
enum : uint32_t {
  kEntryFormatted = 0,
  kEntryFreeText = 1,
  kEntryName = 2,
};

class TextEntryData : public ovnCNamedObjectKey {
 public:
  TextEntryData() : ovnCNamedObjectKey(kTextEntryKey, nullptr) {}
  ~TextEntryData() override { Clear(); }
  // Empties the texts and zeroes the numbers; the entry mode stays.
  void Clear();

  std::u16string title;    // shown above the keyboard when not empty
  std::u16string result;   // preset to the initial text; the confirmed text
  std::u16string initial;  // put into the field when not empty
  std::u16string mask;     // input template; empty for free text
  int32_t maskKind = kEntryNoMask;
  uint32_t entryMode = kEntryFreeText;
  uint8_t coordinateCheck = 0;  // 1: a latitude or longitude must end in a letter
  int32_t maxLength = 0;        // 0 or less: the GUI engine's limit
};

// The record in `map`, made and inserted when absent; null without a map
// or when another kind of object holds the key.
TextEntryData* GetTextEntryData(ovnCNamedObjectMap* map);
// The record of the screen controller's map (null before it exists).
TextEntryData* GetTextEntryData();

// Clears the record and sets it up for a text: the caption of `titleId`,
// result and initial the text (empty for null). Title 614 ("Enter Trail
// Name") is a name entry of at most 50 characters; any other a free text
// of up to 1024.
void PrepareTextEntry(TextEntryData* entry, const WCHAR* initial, WORD titleId);
void PrepareTextEntry(const WCHAR* initial, WORD titleId);
