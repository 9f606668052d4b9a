// Plain entry points of the object store library besides its classes: the
// membership test of a record in a collection, the library trace, and
// (ovnudsopen.h) the store open. Statuses and their texts are in
// ovnudsstatus.h (UDSErrorMessageFromStatus).
#pragma once

#include <cstdint>
#include <cstdio>

class ovnCUDSRecord;

extern "C" {
// 0 when the record is one of the records of table `tableId` or connected
// to one through references, 100001 when not; -65536 null record, -65537
// record without a context, else the failure of the test. pathMode true
// keeps reference paths off flagged references. The IN query behind a test
// is built once per (context, record table, collection table, path mode)
// and reused; tests on one cached query from several threads take turns.
int32_t UDSIsObjectInCollection(ovnCUDSRecord* record, int32_t tableId, bool pathMode);

// printf-style trace (Windows format rules, %s takes wide text) to the
// trace file, flushed; nothing when no trace file is open (the default).
void UDSWriteDebugString(const char16_t* format, ...);
}

// Opens (replacing any open one) or closes the trace file, a host path
// written as UTF-8. False when the file cannot be opened.
bool ovnOpenTraceFile(const char* hostPath);
void ovnCloseTraceFile();
// Forgets the IN queries cached for a context that is going away, so a
// context later made at the same address starts with none.
void ovnDropInQueryCache(const void* context);
// Cached IN queries, for tests and diagnostics.
int32_t ovnInQueryCacheCount();
