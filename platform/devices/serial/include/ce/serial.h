// Serial port calls on "COMn:" handles, and a stand-in port for programs and
// tests that need a port without a receiver behind it: it keeps the port
// state (DCB) and counts opens and purges, and moves no bytes.
// Stand-in ports are opened through CreateFileW's device hook, which
// serial_standin_add_port installs (taking over any hook set before).
#pragma once

#include <string>

#include "ce/types.h"

typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;
static_assert(sizeof(DCB) == 28, "DCB is 28 bytes on the device");

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL PurgeComm(HANDLE port, DWORD flags);

namespace ce {

struct SerialStandInPort {
  DCB dcb;            // as last set (4800 baud, 8N1 at first)
  uint32_t opens;     // successful CreateFileW calls
  uint32_t purges;    // PurgeComm calls
  DWORD lastPurge;    // flags of the last PurgeComm
  bool failGetState;  // GetCommState fails (ERROR_GEN_FAILURE) when set
};

// Adds (or resets) a stand-in port named like "COM1:" (case is ignored).
void serial_standin_add_port(const std::u16string& name);
void serial_standin_remove_all();
// Reads or replaces a port's record; false when there is no such port.
bool serial_standin_get(const std::u16string& name, SerialStandInPort& out);
bool serial_standin_set(const std::u16string& name, const SerialStandInPort& in);

}  // namespace ce
