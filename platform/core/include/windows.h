// What ported code includes for the platform: the Windows CE / Win32 subset
// of platform/core under the names the code calls.
#pragma once

#include "ce/clock.h"
#include "ce/codepage.h"
#include "ce/debug.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/types.h"
#include "ce/utf.h"
#include "ce/wstr.h"

#if __has_include("ce/registry.h")
#include "ce/registry.h"
#endif

#if __has_include("ce/module.h")
#include "ce/module.h"
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINBASEAPI
#define UNREFERENCED_PARAMETER(p) ((void)(p))

#ifndef ARRAYSIZE
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#endif
#ifndef _countof
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#endif

#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | (((WORD)((BYTE)(hi))) << 8)))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define LOWORD(v) ((WORD)(((DWORD_PTR)(v)) & 0xFFFF))
#define HIWORD(v) ((WORD)((((DWORD_PTR)(v)) >> 16) & 0xFFFF))
#define LOBYTE(v) ((BYTE)(((DWORD_PTR)(v)) & 0xFF))
#define HIBYTE(v) ((BYTE)((((DWORD_PTR)(v)) >> 8) & 0xFF))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
