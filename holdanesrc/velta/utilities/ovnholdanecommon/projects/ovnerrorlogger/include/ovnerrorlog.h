// The navigation engine's error log: every failure is posted with the
// source file, the line and a message; each post becomes one 128-byte entry
// in a rotating log file and moves a 216-byte index file, and is echoed to
// the debug port. One log per process; any thread may post (a post that
// arrives while another is being written is refused, not queued).
#pragma once

#include <cstdint>

// Process-wide diagnostic mask of the engine's libraries, 0xFFFFFFFF.
// Bit 4 gates the OS abstraction's failure lines, bit 0x80 the log's traces.
extern uint32_t ovnDebugZoneMask;
#define OVN_ZONE_OSABSTRACTION 0x00000004u
#define OVN_ZONE_ERRORLOG 0x00000080u

#define OVN_ERRORLOG_INDEX_NAME "kxErrorIndex.001"
#define OVN_ERRORLOG_FILE_NAME "kxErrorlog1.dat"
#define OVN_ERRORLOG_DEFAULT_LIMIT 1000
#define OVN_ERRORLOG_ENTRY_SIZE 128
#define OVN_ERRORLOG_INDEX_SIZE 216
#define OVN_ERRORLOG_RANGE_ERROR 110

// Starts the log in `folder` (device path ending in a backslash, such as
// "\HDD\USER\"); a limit of 0 or less keeps 1000 entries. 0 when the log runs
// (also when it already ran: a second call changes nothing), -1 on failure.
int32_t ovnErrorLogInit(const char* folder, int32_t entryLimit);
// 0 when the entry and the index were written, -1 otherwise.
int32_t ovnErrorLogPost(const char* sourceFile, int32_t line, const char* message);
// Entries in the log file, -1 when not started.
int32_t ovnErrorLogQuery();
// Copies `count` entries from `first` into `buffer` (count x 128 bytes):
// 0, 110 when the range lies outside the log, -1 on a read failure or when
// the log is not started.
int32_t ovnErrorLogRead(int32_t first, int32_t count, void* buffer);
int32_t ovnErrorLogReset();
int32_t ovnErrorLogActivate();
int32_t ovnErrorLogDeActivate();
int32_t ovnErrorLogTerminate();
int32_t kxErrorLogExport();

// Posts with the calling file and line.
#define OVN_ERROR_POST(message) ovnErrorLogPost(__FILE__, __LINE__, (message))

// Tests only: forget the running log so the next ovnErrorLogInit starts
// afresh, as at program start (the post counter is kept, as in a process).
void ovnErrorLogForgetForTests();
