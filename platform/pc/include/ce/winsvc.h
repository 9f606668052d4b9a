// The service control manager, read-only, over the services of the
// Plug and Play store ("SYSTEM\\CurrentControlSet\\Services" of the hive).
#pragma once

#include <windows.h>

typedef void* SC_HANDLE;

#define SERVICES_ACTIVE_DATABASEW u"ServicesActive"
#define SC_MANAGER_CONNECT 0x0001u
#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_KERNEL_DRIVER 0x00000001u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_ERROR_NORMAL 0x00000001u
#ifndef ERROR_SERVICE_DOES_NOT_EXIST
#define ERROR_SERVICE_DOES_NOT_EXIST 1060u
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123u
#endif
#ifndef ERROR_DATABASE_DOES_NOT_EXIST
#define ERROR_DATABASE_DOES_NOT_EXIST 1065u
#endif

typedef struct _QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  WCHAR* lpBinaryPathName;
  WCHAR* lpLoadOrderGroup;
  DWORD dwTagId;
  WCHAR* lpDependencies;
  WCHAR* lpServiceStartName;
  WCHAR* lpDisplayName;
} QUERY_SERVICE_CONFIGW, *LPQUERY_SERVICE_CONFIGW;

// Only the local machine (null name) and the active database (null or
// "ServicesActive").
SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR service, DWORD access);
// The texts follow the record in the caller's buffer; ERROR_INSUFFICIENT_BUFFER
// and *needed when they do not fit.
BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bytes,
                         DWORD* needed);
BOOL CloseServiceHandle(SC_HANDLE handle);
