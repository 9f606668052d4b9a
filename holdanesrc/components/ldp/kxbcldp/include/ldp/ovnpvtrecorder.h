// PVT record files: the receiver's sentences with their arrival times, so a
// drive can be played back later at its own pace in place of the receiver.
//
// File form (no header, little-endian), one record after another:
//   time stamp  u32  milliseconds from the opening of the file
//   length      u32  data bytes that follow
//   data        the sentence, without line end or terminator
//
// The record file is written under the write lock by the provider thread and
// opened and closed by callers' threads; the playback file belongs to the
// receiver's reader thread (callers hold the reader off before they seek).
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "windows.h"

// Longest base name kept from a record path, and the room for a numbered
// name: base, "_NNN", an extension of up to 6 characters and the terminator.
#define OVN_PVT_BASE_CHARS 64
#define OVN_PVT_NAME_CHARS (OVN_PVT_BASE_CHARS + 4 + 6 + 1)
#define OVN_PVT_MAX_NUMBER 199

class ovnCPvtRecorder {
 public:
  ovnCPvtRecorder();
  ~ovnCPvtRecorder();
  ovnCPvtRecorder(const ovnCPvtRecorder&) = delete;
  ovnCPvtRecorder& operator=(const ovnCPvtRecorder&) = delete;

  // Creates exactly `path`, or the first free numbered name when it exists.
  // A record file already open is closed first, so it is never left behind.
  bool OpenRecord(const WCHAR* path);
  // "<base>_NNN<ext>" with the first free NNN from 000 to 199 (199 is
  // replaced when all exist). False when a record file is open already.
  bool OpenNumberedRecord(const WCHAR* path);
  // False without a record file or when a write fails; a failed record is
  // withdrawn whole, so the file stays readable.
  bool WriteRecord(uint32_t length, const void* data);
  void CloseRecord();
  bool IsRecording();
  // The receiver subclass's names for the same operations.
  bool OpenRecording(const WCHAR* path) { return OpenNumberedRecord(path); }
  bool AppendLine(uint32_t length, const void* data) { return WriteRecord(length, data); }
  void CloseRecording() { CloseRecord(); }
  bool ReadLine(uint32_t* length, uint8_t* buffer, uint32_t capacity) {
    return ReadRecord(length, buffer, capacity);
  }
  void CloseReplay() { ClosePlayback(); }

  // The name of the record file last opened (empty before any).
  const WCHAR* GetRecordName() const { return m_szRecordName; }

  bool OpenPlayback(const WCHAR* path, uint32_t startSecond);
  // Next record into buffer (zero-terminated), waiting until it is due.
  // False at the end of the file, on a read failure or when the record does
  // not fit the buffer with its terminator.
  bool ReadRecord(uint32_t* length, uint8_t* buffer, uint32_t capacity);
  void Rewind();
  void Seek(uint32_t second);
  void ClosePlayback();
  // Keeps the spacing of the records after a pause: the next one is due now.
  void ResumePlayback();
  // Whole seconds from the first record, or -1 without a playback file.
  int32_t GetPlaybackSecond() const;

 private:
  HANDLE m_hRecord;
  HANDLE m_hPlayback;
  CRITICAL_SECTION m_WriteLock;
  uint32_t m_nRecordStartTick = 0;
  uint32_t m_nPlaybackStartTick = 0;  // 0: the next record read starts the clock
  uint32_t m_nFirstStamp = 0;
  uint32_t m_nPosition = 0;  // ms from the first record to the last one read
  WCHAR m_szRecordName[OVN_PVT_NAME_CHARS + 8] = {};
};
