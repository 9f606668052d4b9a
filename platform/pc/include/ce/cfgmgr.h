// The configuration manager's node status over the Plug and Play store.
#pragma once

#include <windows.h>

typedef DWORD DEVINST;
typedef DWORD CONFIGRET;

#define CR_SUCCESS 0x00000000u
#define CR_INVALID_DEVNODE 0x00000005u
#define CR_INVALID_POINTER 0x00000003u
#define CR_NO_SUCH_DEVNODE 0x0000000Du

#define DN_DRIVER_LOADED 0x00000002u
#define DN_STARTED 0x00000008u
#define DN_HAS_PROBLEM 0x00000400u
#define CM_PROB_FAILED_INSTALL 0x0000001Cu

// The node of a device of a set from SetupDiGetClassDevsW (its DevInst).
// A present node whose service is entered has DN_DRIVER_LOADED | DN_STARTED;
// one without has DN_HAS_PROBLEM and CM_PROB_FAILED_INSTALL; a node no
// longer present answers CR_NO_SUCH_DEVNODE.
CONFIGRET CM_Get_DevNode_Status(DWORD* status, DWORD* problem, DEVINST node, DWORD flags);
