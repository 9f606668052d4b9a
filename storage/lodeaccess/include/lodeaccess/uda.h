// Storage access API of LodeaccessPC32: the Windows CE database calls under
// Uda names, routed per volume to the local engine, the SQLite emulation, a
// storage plug-in or the device. Every export takes one recursive API lock.
// Handles returned here are owned by the caller and go back through
// UdaCloseHandle (UdaCloseExtractor for extractors); record buffers handed
// out by reads go back through UdaFreeRecordMemory. Failures set the
// thread's last error (GetLastError).
#pragma once

#include <ce/cedb.h>
#include <ce/types.h>

class ovnCUdaContext;
class ovnCRemoteAPI;

// Mount flag bits beyond the creation disposition (bits 0-23).
#define UDA_MOUNT_COPYMODE 0x00800000u
#define UDA_MOUNT_ENGINE 0x80000000u
// Last error of a mount whose queued storage activation failed.
#define UDA_ERROR_ACTIVATION 69000u

// Terms of a row test for UdaSetRowFilter, in postfix order. A column is
// named by its 1-based ordinal; a value term holds only for a column of the
// value's type that holds a value of that kind as a read gives it.
#define UDA_TERM_FALSE 0
#define UDA_TERM_TRUE 1
#define UDA_TERM_NULL 2     // the column holds no value
#define UDA_TERM_COMPARE 3  // the column's number compares `compare` with the value's
#define UDA_TERM_PREFIX 4   // the column's text begins with the value's text (code units)
#define UDA_TERM_NOT 5
#define UDA_TERM_AND 6
#define UDA_TERM_OR 7
#define UDA_COMPARE_LT 1
#define UDA_COMPARE_LE 2
#define UDA_COMPARE_GT 3
#define UDA_COMPARE_GE 4
#define UDA_COMPARE_EQ 5
#define UDA_COMPARE_NE 6
typedef struct UdaRowTerm {
  WORD op;
  WORD ordinal;
  WORD compare;
  CEPROPVAL value;  // UDA_TERM_COMPARE: CEVT_I4 or CEVT_R8; UDA_TERM_PREFIX: CEVT_LPWSTR
} UdaRowTerm;

// One entry of a walk handed over by UdaReadNextRecords: its record id and
// what a read of its row (flags 0, no ids, no buffer of the caller's) gives,
// the buffer lent as such a read lends it (back through
// UdaFreeRecordMemory), or the error with which that read fails (buffer
// null).
typedef struct UdaNextRecord {
  CEOID oid;
  WORD count;
  DWORD error;
  LPBYTE buffer;
} UdaNextRecord;

extern "C" {
BOOL UdaConnect(const char* ignored, const char* connection, ovnCUdaContext** out);
BOOL UdaConnectEx(ovnCRemoteAPI* api, ovnCUdaContext** out);
ovnCRemoteAPI* UdaGetRemoteAPI();
BOOL UdaDisconnect(ovnCUdaContext* context);

BOOL UdaMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS* options, DWORD flags);
BOOL UdaMountEx(ovnCUdaContext* context, CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS* options,
                DWORD flags);
BOOL UdaUnmount(CEGUID* guid);
BOOL UdaFlush(CEGUID* guid);
HANDLE UdaCreateSession(CEGUID* guid);
BOOL UdaCloseHandle(HANDLE handle);
BOOL UdaGetVolumeGuid(HANDLE handle, CEGUID* out);
BOOL UdaNotifyVolumeOpened(CEGUID* guid, DWORD value);

HANDLE UdaFindFirstDatabase(CEGUID* guid, DWORD type);
CEOID UdaFindNextDatabase(HANDLE find, CEGUID* guid);
BOOL UdaOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info);
CEOID UdaCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, WORD count, CEPROPSPEC* props);
HANDLE UdaOpenDatabase(HANDLE session, CEGUID* guid, CEOID* oid, LPCWSTR name,
                       SORTORDERSPECEX* sort, DWORD flags, CENOTIFYREQUEST* notify);
CEOID UdaWriteRecordProps(HANDLE db, CEOID oid, WORD count, CEPROPVAL* values);
// With *buffer null the provider hands out a buffer of its own (see
// UdaGetProviderCaps bit 0) that goes back through UdaFreeRecordMemory.
CEOID UdaReadRecord(HANDLE db, DWORD flags, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size,
                    HANDLE heap);
// value: a CEPROPVAL array for value seeks, a record id for CEDB_SEEK_CEOID,
// a signed 32-bit step count for CEDB_SEEK_BEGINNING, _END and _CURRENT.
CEOID UdaSeekDatabase(HANDLE db, DWORD type, DWORD_PTR value, WORD count, DWORD* index);
// The handle's ordered moves (first, last, steps, value seeks; not seeks by
// record id) pass over every row for which the terms hold; a row whose
// values a read would refuse is never passed over. No terms: every row
// again. FALSE with ERROR_NOT_SUPPORTED where the storage cannot test rows
// (the caller then tests every row itself), ERROR_INVALID_PARAMETER for
// terms that do not form one test of this database's columns.
BOOL UdaSetRowFilter(HANDLE db, const UdaRowTerm* terms, DWORD count);
// Where the caller expects the handle's walk to end: a UDA_TERM_COMPARE
// term (<, <=, >, >=) on the sort order's first key column; a walk towards
// it may read ahead up to there. A hint only: every move still delivers
// what it would without it. Null: no hint. FALSE with ERROR_NOT_SUPPORTED
// where the storage does not read ahead.
BOOL UdaSetReadAheadStop(HANDLE db, const UdaRowTerm* stop);
// Up to `max` (1..1024) entries of the handle's walk on from where it
// stands, each as one seek of `type` (CEDB_SEEK_CURRENT by 1, or
// CEDB_SEEK_VALUENEXTEQUAL) followed by a read of its row would give it, in
// one call: the handle then stands on the last. Stops at the first seek
// that fails, and after the first entry where the storage has read no
// further ahead (a batch reads no more than its first step would): the
// count, 0 with the seek's last error when the first seek failed.
// (DWORD)-1 with ERROR_NOT_SUPPORTED where the storage hands over no
// batches (a read with copied buffers, an engine or plug-in database, a
// device).
DWORD UdaReadNextRecords(HANDLE db, DWORD type, DWORD max, UdaNextRecord* out);
// A bit of UdaReadNextRecords's `type`: the caller loads what a row's
// buffer leaves unread on first use. Values left unread hold
// CEDB_PROPNOTFOUND | UDA_PROP_UNREAD until UdaLoadRecordFields fills
// them in place with what the read would have given; the storage fills
// them itself before anything changes what they would give.
#define UDA_NEXT_UNREAD_OK 0x40000000u
#define UDA_PROP_UNREAD 0x0400
// Fills the values a buffer that UdaReadNextRecords lent left unread (the
// field `ordinal` asked for, 0 for none, guides later reads). FALSE when
// they cannot be read: those values then hold CEDB_PROPNOTFOUND alone.
BOOL UdaLoadRecordFields(const CEGUID* volume, DWORD provider, void* buffer, WORD ordinal);
// A seek by record id (CEDB_SEEK_CEOID) and a read of the row it reaches,
// as those two calls would make them, in one: FALSE with the seek's last
// error when the seek fails; else the entry as UdaReadNextRecords gives
// one. FALSE with ERROR_NOT_SUPPORTED where the storage has no such call
// (as for UdaReadNextRecords).
BOOL UdaReadRecordById(HANDLE db, CEOID oid, UdaNextRecord* out);
// Puts the handle back where entry `index` of its last batch left it
// (whether that row is still there or not, as with a handle's own
// position), so that its next move goes on from that entry. FALSE with
// ERROR_INVALID_PARAMETER for an index beyond the batch.
BOOL UdaRewindNextRecords(HANDLE db, DWORD index);
// Moves on with every change of data or schema made in this process
// through the storage (a write, delete, stream write, schema change or a
// transaction's end): rows read earlier still hold what a read would give
// while it stands. Takes no lock.
unsigned long long UdaChangeCount(void);
// The same count for the one volume that holds the handle's database:
// moves on with the changes made to that volume only, so rows read from it
// still hold while it stands whatever other volumes do. FALSE with
// ERROR_NOT_SUPPORTED where the storage counts no volume of its own (an
// engine or plug-in database, a device: UdaChangeCount alone tells there).
BOOL UdaGetVolumeChangeCount(HANDLE db, unsigned long long* count);
BOOL UdaBeginTransaction(HANDLE session, DWORD level);
BOOL UdaEndTransaction(HANDLE session, BOOL commit);
BOOL UdaDeleteRecord(HANDLE db, CEOID oid);
BOOL UdaSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info);
BOOL UdaGetDatabaseProps(HANDLE db, WORD* count, CEPROPID* ids, CEPROPSPEC* specs);
BOOL UdaGetDbInformation(HANDLE db, BY_HANDLE_DB_INFORMATION* info);
BOOL UdaDeleteDatabase(CEGUID* guid, CEOID oid);

HANDLE UdaOpenStream(HANDLE db, CEPROPID prop, DWORD mode);
BOOL UdaStreamRead(HANDLE stream, LPBYTE buffer, DWORD count, DWORD* done);
BOOL UdaStreamWrite(HANDLE stream, const BYTE* buffer, DWORD count, DWORD* done);
BOOL UdaStreamSetSize(HANDLE stream, DWORD size);
BOOL UdaStreamSeek(HANDLE stream, LONG distance, DWORD origin, DWORD* position);
BOOL UdaStreamSaveChanges(HANDLE stream);

BOOL UdaLoadFile(LPCWSTR path, DWORD share, LPBYTE buffer, DWORD* size);
BOOL UdaGetProviderCaps(HANDLE handle, DWORD* caps);
BOOL UdaFreeRecordMemory(CEGUID* guid, DWORD provider, void* buffer);
// `count` buffers of one provider back as that many UdaFreeRecordMemory
// calls would give them (nulls passed over), the emulation's under one
// taking of its lent table's lock: FALSE when any of them went back
// refused.
BOOL UdaFreeRecordMemories(CEGUID* guid, DWORD provider, void* const* buffers, DWORD count);
BOOL UdaGetProviderID(HANDLE handle, DWORD* provider);

BOOL UdaActivateStorage(LPCWSTR library, LPCWSTR* params, LPCWSTR* names, DWORD count);
BOOL UdaActivateStorageEx(ovnCUdaContext* context, LPCWSTR library, LPCWSTR* params, LPCWSTR* names,
                          DWORD count);
BOOL UdaRemoveChildren(HANDLE handle, DWORD ignored, LPCWSTR name, DWORD parentKey);
BOOL UdaSetDependentDatabase(LPCWSTR name, LPCWSTR parent);
BOOL UdaSetDependentDatabaseEx(ovnCUdaContext* context, LPCWSTR name, LPCWSTR parent);

// Extractor results: 0 placed (more may follow), 1 record does not fit,
// 2 no more records, 3 bad handle, 4 buffer not aligned, 5 not supported.
HANDLE UdaCreateExtractor(HANDLE session, CEGUID* guid, CEOID db, DWORD* ids, DWORD count,
                          DWORD mode);
DWORD UdaExtractorFetch(HANDLE extractor, LPBYTE buffer, DWORD size, DWORD* records);
DWORD UdaExtractorReset(HANDLE extractor);
DWORD UdaExtractorUpdate(HANDLE extractor, const BYTE* buffer, DWORD size, DWORD records);
BOOL UdaCloseExtractor(HANDLE extractor);
}
