// Records, property types and constants of the Windows CE database API, as
// the object store fills them and the storage access provider serves them.
// These are in-memory records: CEPROPVAL and CEPROPSPEC hold native pointers
// on a 64-bit host and are never written raw to a file or wire. Records with
// a fixed layout (CEGUID, SORTORDERSPECEX, CEDBASEINFOEX, CEOIDINFOEX,
// BY_HANDLE_DB_INFORMATION, CEVOLUMEOPTIONS) keep their device sizes.
#pragma once

#include <ce/time.h>  // FILETIME
#include <ce/types.h>

typedef DWORD CEOID;
typedef CEOID* PCEOID;
typedef DWORD CEPROPID;
typedef CEPROPID* PCEPROPID;

// Property value types (low word of a CEPROPID).
#define CEVT_I2 2
#define CEVT_I4 3
#define CEVT_R8 5
#define CEVT_BOOL 11
#define CEVT_UI2 18
#define CEVT_UI4 19
#define CEVT_LPWSTR 31
#define CEVT_FILETIME 64
#define CEVT_BLOB 65
// The object store's own storage types: a long byte field and a 16-byte
// record identifier; both carry their content as a CEBLOB.
#define CEVT_STREAM 100
#define CEVT_RECID 101

#define TypeFromPropID(propid) static_cast<WORD>((propid)&0xFFFFu)

// Volume identifier: 16 opaque bytes.
struct CEGUID {
  DWORD Data1;
  DWORD Data2;
  DWORD Data3;
  DWORD Data4;
};
typedef CEGUID* PCEGUID;
static_assert(sizeof(CEGUID) == 16);

#define CREATE_SYSTEMGUID(pguid)                                                             \
  ((pguid)->Data1 = 0xFFFFFFFFu, (pguid)->Data2 = 0xFFFFFFFFu, (pguid)->Data3 = 0xFFFFFFFFu, \
   (pguid)->Data4 = 0xFFFFFFFFu)
#define CREATE_INVALIDGUID(pguid) \
  ((pguid)->Data1 = 0, (pguid)->Data2 = 0, (pguid)->Data3 = 0, (pguid)->Data4 = 0)
#define CHECK_INVALIDGUID(pguid) \
  ((pguid)->Data1 == 0 && (pguid)->Data2 == 0 && (pguid)->Data3 == 0 && (pguid)->Data4 == 0)

struct CEBLOB {
  DWORD dwCount;
  LPBYTE lpb;
};

union CEVALUNION {
  SHORT iVal;
  USHORT uiVal;
  LONG lVal;
  ULONG ulVal;
  FILETIME filetime;
  LPWSTR lpwstr;
  CEBLOB blob;
  BOOL boolVal;
  double dblVal;
};

// One property of a record. wFlags carries CEDB_PROPNOTFOUND on reads of a
// missing value and CEDB_PROPDELETE on writes that remove one.
struct CEPROPVAL {
  CEPROPID propid;
  WORD wLenData;
  WORD wFlags;
  CEVALUNION val;
};
typedef CEPROPVAL* PCEPROPVAL;

#define CEDB_PROPNOTFOUND 0x0100
#define CEDB_PROPDELETE 0x0200
#define CEDB_MAXDATABLOCKSIZE 4092
#define CEDB_MAXPROPDATASIZE (CEDB_MAXDATABLOCKSIZE * 16)
#define CEDB_MAXRECORDSIZE (128 * 1024)

#define CEDB_MAXDBASENAMELEN 128
#define CEDB_MAXSORTORDER 16
#define CEDB_MAXSORTPROP 16
#define CEDB_MAXPROPNAMELEN 128

// Sort flags: per-property (rgdwFlags) and per-key (wKeyFlags).
#define CEDB_SORT_DESCENDING 0x00000001
#define CEDB_SORT_CASEINSENSITIVE 0x00000002
#define CEDB_SORT_UNKNOWNFIRST 0x00000004
#define CEDB_SORT_GENERICORDER 0x00000008
#define CEDB_SORT_IGNORENONSPACE 0x00000010
#define CEDB_SORT_IGNORESYMBOLS 0x00000020
#define CEDB_SORT_IGNOREKANATYPE 0x00000040
#define CEDB_SORT_IGNOREWIDTH 0x00000080
#define CEDB_SORT_STRINGSORT 0x00000100
#define CEDB_SORT_UNIQUE 0x00000200
#define CEDB_SORT_NONNULL 0x00000400
#define CEDB_SORT_PRIMARYKEY 0x00001000

#define SORTORDERSPECEX_VERSION 2
struct SORTORDERSPECEX {
  WORD wVersion;
  WORD wNumProps;
  WORD wKeyFlags;
  WORD wReserved;
  CEPROPID rgPropID[CEDB_MAXSORTPROP];
  DWORD rgdwFlags[CEDB_MAXSORTPROP];
};
typedef SORTORDERSPECEX* PSORTORDERSPECEX;
static_assert(sizeof(SORTORDERSPECEX) == 136);

// Valid-field flags of CEDBASEINFOEX::dwFlags.
#define CEDB_VALIDNAME 0x0001
#define CEDB_VALIDTYPE 0x0002
#define CEDB_VALIDSORTSPEC 0x0004
#define CEDB_VALIDMODTIME 0x0008
#define CEDB_VALIDDBFLAGS 0x0010
#define CEDB_VALIDCREATE (CEDB_VALIDNAME | CEDB_VALIDTYPE | CEDB_VALIDSORTSPEC | CEDB_VALIDDBFLAGS)
#define CEDB_NOCOMPRESS 0x00010000
#define CEDB_SYSTEMDB 0x00020000

#define CEDBASEINFOEX_VERSION 2
struct CEDBASEINFOEX {
  WORD wVersion;
  WORD wNumSortOrder;
  DWORD dwFlags;
  WCHAR szDbaseName[CEDB_MAXDBASENAMELEN];
  DWORD dwDbaseType;
  DWORD dwNumRecords;
  DWORD dwSize;
  FILETIME ftLastModified;
  SORTORDERSPECEX rgSortSpecs[CEDB_MAXSORTORDER];
};
typedef CEDBASEINFOEX* PCEDBASEINFOEX;
static_assert(sizeof(CEDBASEINFOEX) == 2460);
static_assert(offsetof(CEDBASEINFOEX, szDbaseName) == 8);
static_assert(offsetof(CEDBASEINFOEX, dwDbaseType) == 264);
static_assert(offsetof(CEDBASEINFOEX, ftLastModified) == 276);
static_assert(offsetof(CEDBASEINFOEX, rgSortSpecs) == 284);

// Property description of CeCreateDatabaseWithProps / CeGetDatabaseProps.
#define CEPROPSPEC_VERSION 1
#define DB_PROP_NOTNULL 0x00000001
#define DB_PROP_COMPRESSED 0x00000002
struct CEPROPSPEC {
  DWORD wVersion;
  CEPROPID propid;
  DWORD dwFlags;
  LPWSTR pwszPropName;
  DWORD cchPropName;
};
typedef CEPROPSPEC* PCEPROPSPEC;

struct CEFILEINFO {
  DWORD dwAttributes;
  CEOID oidParent;
  WCHAR szFileName[MAX_PATH];
  FILETIME ftLastChanged;
  DWORD dwLength;
};

struct CEDIRINFO {
  DWORD dwAttributes;
  CEOID oidParent;
  WCHAR szDirName[MAX_PATH];
};

struct CERECORDINFO {
  CEOID oidParent;
};

#define OBJTYPE_INVALID 0
#define OBJTYPE_FILE 1
#define OBJTYPE_DIRECTORY 2
#define OBJTYPE_DATABASE 3
#define OBJTYPE_RECORD 4

#define CEOIDINFOEX_VERSION 2
struct CEOIDINFOEX {
  WORD wVersion;
  WORD wObjType;
  union {
    CEFILEINFO infFile;
    CEDIRINFO infDirectory;
    CEDBASEINFOEX infDatabase;
    CERECORDINFO infRecord;
  };
};
typedef CEOIDINFOEX* PCEOIDINFOEX;
static_assert(sizeof(CEOIDINFOEX) == 2464);
static_assert(offsetof(CEOIDINFOEX, infDatabase) + offsetof(CEDBASEINFOEX, szDbaseName) == 12);

#define BY_HANDLE_DB_INFORMATION_VERSION 2
struct BY_HANDLE_DB_INFORMATION {
  WORD wVersion;
  WORD wReserved;
  CEGUID guidVol;
  CEOID oidDbase;
  CEDBASEINFOEX infDatabase;
};
typedef BY_HANDLE_DB_INFORMATION* LPBY_HANDLE_DB_INFORMATION;
static_assert(sizeof(BY_HANDLE_DB_INFORMATION) == 2484);
static_assert(offsetof(BY_HANDLE_DB_INFORMATION, guidVol) == 4);

// Volume options handed to a mount.
#define CEDB_BUFFERPOOL 0x00000001
#define CEDB_AUTOSHRINKPERCENT 0x00000002
#define CEDB_FLUSHINTERVAL 0x00000004
#define CEDB_MAXSIZE 0x00000008
#define CEDB_DEFAULTTIMEOUT 0x00000010
#define CEDB_PASSWORD 0x00000020
#define CEVOLUMEOPTIONS_VERSION 1
#define CEDB_MAXPASSWORDLEN 40
struct CEVOLUMEOPTIONS {
  WORD wVersion;
  WORD wReserved;
  DWORD cbBufferPool;
  DWORD dwAutoShrinkPercent;
  DWORD dwFlushInterval;
  DWORD cMaxSize;
  DWORD dwDefaultTimeout;
  WCHAR wszPassword[CEDB_MAXPASSWORDLEN + 1];
  WORD wPad;
  DWORD dwFlags;
};
typedef CEVOLUMEOPTIONS* PCEVOLUMEOPTIONS;
static_assert(sizeof(CEVOLUMEOPTIONS) == 112);
static_assert(offsetof(CEVOLUMEOPTIONS, wszPassword) == 24);
static_assert(offsetof(CEVOLUMEOPTIONS, dwFlags) == 108);

// Change notification request of an open.
struct CENOTIFYREQUEST {
  DWORD dwSize;
  HANDLE hwnd;
  DWORD dwFlags;
  HANDLE hHeap;
  DWORD dwParam;
};
typedef CENOTIFYREQUEST* PCENOTIFYREQUEST;

// Seek types.
#define CEDB_SEEK_CEOID 0x00000001
#define CEDB_SEEK_BEGINNING 0x00000002
#define CEDB_SEEK_END 0x00000004
#define CEDB_SEEK_CURRENT 0x00000008
#define CEDB_SEEK_VALUESMALLER 0x00000010
#define CEDB_SEEK_VALUEFIRSTEQUAL 0x00000020
#define CEDB_SEEK_VALUEGREATER 0x00000040
#define CEDB_SEEK_VALUENEXTEQUAL 0x00000080
#define CEDB_SEEK_PREFIX 0x00000100
#define CEDB_SEEK_VALUEGREATEROREQUAL 0x00000200
#define CEDB_SEEK_VALUESMALLEROREQUAL 0x00000400

// Open, read and write flags.
#define CEDB_AUTOINCREMENT 0x00000001
#define CEDB_ALLOWREALLOC 0x00000001
#define CEDB_NOCOPY 0x00000002

// Stream access modes.
#define CEDB_STREAM_READ 0x80000000u
#define CEDB_STREAM_WRITE 0x40000000u

// Transaction isolation.
#define CEDB_ISOLEVEL_DEFAULT 1
#define CEDB_ISOLEVEL_READCOMMITTED 1
#define CEDB_ISOLEVEL_REPEATABLEREAD 2
#define CEDB_ISOLEVEL_SERIALIZABLE 3
