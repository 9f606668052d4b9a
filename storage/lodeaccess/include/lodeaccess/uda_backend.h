// The two function tables behind the storage access API: UdaBackendTable,
// filled by the local engine or the SQLite emulation, and
// PluggableStorageTable, filled by a storage plug-in's PluggableStorageEntry.
// Entries take the back end's own raw handles, never the API's handle objects.
#pragma once

#include <ce/cedb.h>

// UdaBackendTable: 54 pointer-sized entries; entry 0 is the engine module
// (0 none, -1 the emulation).
constexpr int kUdaBackendEntries = 54;

typedef BOOL (*UdaMountFn)(CEGUID*, LPCWSTR, CEVOLUMEOPTIONS*, DWORD);       // 1
// Entries 2 and 3 share this type, so the compiler cannot notice if the two are swapped; the index
// alone tells them apart.
typedef BOOL (*UdaGuidFn)(CEGUID*);                                          // 2, 3
// In the emulation (EmuCreateDatabase) the result is the new database's id, and 0 means failure,
// so 0 can never be handed out as an id.
typedef CEOID (*UdaCreateDbFn)(CEGUID*, CEDBASEINFOEX*, WORD, CEPROPSPEC*);  // 4
// The count goes in and out. In the emulation, null specs only store the number of columns;
// otherwise the count is first lowered to that number. Asking for 8 specs of a 5-column database
// fills 5 and sets the count to 5.
typedef BOOL (*UdaGetPropsFn)(HANDLE, WORD*, CEPROPID*, CEPROPSPEC*);        // 7
// The emulation changes just the parts whose CEDB_VALID... flag is set in the structure: the name,
// the sort orders, or both.
typedef BOOL (*UdaSetInfoFn)(CEGUID*, CEOID, CEDBASEINFOEX*);                // 8
typedef BOOL (*UdaDbInfoFn)(HANDLE, BY_HANDLE_DB_INFORMATION*);              // 9
typedef BOOL (*UdaDeleteDbFn)(CEGUID*, CEOID);                               // 10
// The search handle is the result here. PsFindFirstFn takes a handle as its first argument and
// returns a BOOL instead, so the two cannot stand in for each other.
typedef HANDLE (*UdaFindFirstFn)(CEGUID*, DWORD);                            // 12
typedef CEOID (*UdaFindNextFn)(HANDLE, CEGUID*);                             // 13
// The id goes in and out: in the emulation a nonzero id selects the database, while 0 looks it up
// by name and stores the id found. Failure is INVALID_HANDLE_VALUE, not null.
typedef HANDLE (*UdaOpenDbFn)(HANDLE, CEGUID*, CEOID*, LPCWSTR, SORTORDERSPECEX*, DWORD,
                              CENOTIFYREQUEST*);                                       // 14
typedef CEOID (*UdaSeekFn)(HANDLE, DWORD, DWORD_PTR, WORD, DWORD*);                    // 15
// Has one HANDLE more at the end than PsReadFn, so a plug-in's entry 13 must not be called through
// this type.
typedef CEOID (*UdaReadFn)(HANDLE, DWORD, WORD*, CEPROPID*, LPBYTE*, DWORD*, HANDLE);  // 16
typedef CEOID (*UdaWriteFn)(HANDLE, CEOID, WORD, CEPROPVAL*);                          // 17
typedef BOOL (*UdaDeleteRecFn)(HANDLE, CEOID);                                         // 18
typedef HANDLE (*UdaOpenStreamFn)(HANDLE, CEPROPID, DWORD);                            // 19
typedef BOOL (*UdaStreamIoFn)(HANDLE, LPBYTE, DWORD, DWORD*);                          // 20, 21
typedef BOOL (*UdaHandleFn)(HANDLE);                                                   // 22, 26
typedef BOOL (*UdaStreamSeekFn)(HANDLE, LONG, DWORD, DWORD*);                          // 23
typedef BOOL (*UdaStreamSizeFn)(HANDLE, DWORD);                                        // 24
typedef BOOL (*UdaOidInfoFn)(CEGUID*, CEOID, CEOIDINFOEX*);                            // 25
typedef HANDLE (*UdaSessionFn)(CEGUID*);                                               // 29
typedef BOOL (*UdaTransFn)(HANDLE, DWORD);                                             // 32, 33
typedef BOOL (*UdaRowFilterFn)(HANDLE, const void*, DWORD);                            // 50
typedef BOOL (*UdaFreeFn)(void*);                                                      // 51
typedef DWORD (*UdaCapsFn)(HANDLE);                                                    // 52
typedef BOOL (*UdaNotifyFn)(CEGUID*, DWORD);                                           // 53

struct UdaBackendTable {
  // Entries are untyped: a caller casts each one to the type whose trailing number is its index,
  // for example entry[14] to UdaOpenDbFn. A wrong pairing still compiles. Entry 0 is a module
  // value and must not be called.
  void* entry[kUdaBackendEntries];
};

// PluggableStorageTable: 35 entries filled by the plug-in.
constexpr int kPluggableEntries = 35;

typedef BOOL (*PsMountFn)(CEGUID*, LPCWSTR, CEVOLUMEOPTIONS*, DWORD);       // 0
typedef BOOL (*PsGuidFn)(CEGUID*);                                          // 1, 20
typedef CEOID (*PsCreateDbFn)(CEGUID*, CEDBASEINFOEX*, WORD, CEPROPSPEC*);  // 2
typedef BOOL (*PsFindFirstFn)(HANDLE, CEGUID*, DWORD);                      // 3
typedef CEOID (*PsFindNextFn)(HANDLE, CEGUID*);                             // 4
typedef BOOL (*PsOidInfoFn)(CEGUID*, CEOID, CEOIDINFOEX*);                  // 5
// Takes the session handle as an argument and returns success, where UdaSessionFn returns the
// handle itself.
typedef BOOL (*PsSessionFn)(HANDLE, CEGUID*);                               // 7
typedef BOOL (*PsHandleFn)(HANDLE);                                         // 8, 23, 31
typedef BOOL (*PsTransFn)(HANDLE, DWORD);                                   // 9, 10
typedef BOOL (*PsDeleteDbFn)(CEGUID*, CEOID);                               // 11
typedef HANDLE (*PsOpenDbFn)(HANDLE, CEGUID*, CEOID*, LPCWSTR, SORTORDERSPECEX*, DWORD,
                             CENOTIFYREQUEST*);                               // 12
typedef CEOID (*PsReadFn)(HANDLE, DWORD, WORD*, CEPROPID*, LPBYTE*, DWORD*);  // 13
typedef CEOID (*PsWriteFn)(HANDLE, CEOID, WORD, CEPROPVAL*);                  // 14
typedef BOOL (*PsDeleteRecFn)(HANDLE, CEOID);                                 // 15
typedef CEOID (*PsSeekFn)(HANDLE, DWORD, DWORD_PTR, WORD, DWORD*);            // 16
typedef BOOL (*PsDbInfoFn)(HANDLE, BY_HANDLE_DB_INFORMATION*);                // 17
typedef BOOL (*PsGetPropsFn)(HANDLE, WORD*, CEPROPID*, CEPROPSPEC*);          // 18
typedef BOOL (*PsRemoveChildrenFn)(HANDLE, LPCWSTR, DWORD);                   // 21
// Gets an id without a volume GUID, so the answer can rest only on the id and on what the plug-in
// itself knows.
typedef BOOL (*PsOwnsOidFn)(CEOID);                                           // 22
// Unlike UdaCapsFn it takes no handle, so the answer cannot depend on a particular database or
// session.
typedef DWORD (*PsCapsFn)();                                                  // 25
typedef HANDLE (*PsOpenStreamFn)(HANDLE, CEPROPID, DWORD);                    // 26
typedef BOOL (*PsStreamIoFn)(HANDLE, LPBYTE, DWORD, DWORD*);                  // 27, 28
typedef BOOL (*PsStreamSeekFn)(HANDLE, LONG, DWORD, DWORD*);                  // 29
typedef BOOL (*PsStreamSizeFn)(HANDLE, DWORD);                                // 30
typedef BOOL (*PsParamFn)(CEGUID*, CEOID*, LPCWSTR, LPCWSTR);                 // 32
typedef BOOL (*PsDependentFn)(LPCWSTR, LPCWSTR);                              // 33
typedef BOOL (*PsFreeFn)(void*);                                              // 34

struct PluggableStorageTable {
  // The numbering is separate from UdaBackendTable's: opening a database is entry 12 here and 14
  // there. An index must not be carried from one table to the other.
  void* entry[kPluggableEntries];
};

// The caller supplies the table and the plug-in writes its function pointers into it; the BOOL
// reports whether that worked.
typedef BOOL (*PluggableStorageEntryFn)(PluggableStorageTable*);

extern "C" {
// Plug-ins are found by library name in the provider's table of known
// plug-ins, never loaded by a caller's path. A program (or a test) that
// links a plug-in statically adds it to that table here.
BOOL UdaRegisterKnownPlugin(LPCWSTR library, PluggableStorageEntryFn entry);
}
