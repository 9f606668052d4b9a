// Serial port calls on "COMn:" handles. A port is one of:
// - a terminal (a tty, or the slave side of a pty that a test or an outside
//   tool drives): the DCB becomes termios settings (raw, no flow control,
//   DTR and RTS up), reads follow the COMMTIMEOUTS;
// - a replay file: its bytes are read as if the receiver sent them, once,
//   and writes are taken and dropped. TREK_COMn_PACE paces them: "baud"
//   hands them out no faster than the DCB's speed and framing allow,
//   "time" line by line at the NMEA sentences' UTC stamps (the first at
//   open; a file without stamps goes at the line speed); unset, the whole
//   file is there at once. Pacing follows the platform clock, and a read
//   of a paced file waits for its bytes by its time-outs;
// - a cable end: a Unix socket (SOCK_SEQPACKET) whose far side carries bytes
//   and modem lines in packets (ce/cable.h), such as the USB bridge;
// - a stand-in port with no bytes behind it (keeps its DCB and counts opens
//   and purges), for programs that only need a port to open.
// A name maps to a terminal or a replay file by serial_map_port, else by
// the environment setting TREK_COMn (n the port number): a path to a
// character device is a terminal, to a socket a cable end, any other path a
// replay file. WaitCommEvent also reports EV_RLSD (a carrier change). Opens are
// exclusive: a second CreateFileW of an open port fails with access denied.
// Calls on one port may come from several threads (one reading, others
// writing, purging or changing the mask).
#pragma once

#include <string>

#include "ce/files.h"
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

typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

#define EV_RXCHAR 0x0001u
#define EV_RXFLAG 0x0002u
#define EV_RLSD 0x0020u

#define MS_CTS_ON 0x0010u
#define MS_DSR_ON 0x0020u
#define MS_RING_ON 0x0040u
#define MS_RLSD_ON 0x0080u

// Codes the comm calls and the links over them report.
#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997u
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223u
#endif
#ifndef ERROR_SERVICE_NOT_FOUND
#define ERROR_SERVICE_NOT_FOUND 1243u
#endif

#define SETDTR 5u
#define CLRDTR 6u

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

BOOL GetCommState(HANDLE port, LPDCB dcb);
// Fails with ERROR_INVALID_PARAMETER for a baud rate, byte size, parity or
// stop-bit code the terminal cannot take (nothing is changed then).
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
// A new mask wakes a thread blocked in WaitCommEvent (its mask reads 0).
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
// Waits for received bytes (EV_RXCHAR) or the event character among them
// (EV_RXFLAG), as the mask asks. Only synchronous waits (overlapped must be
// null). Bounded: after kCommWaitBoundMs without an event it answers TRUE
// with a mask of 0, so a thread that must stop is never stuck here; so do
// SetCommMask and PurgeComm(PURGE_RXABORT) from another thread.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped);
// Carrier (MS_RLSD_ON) as the far side reports it on a cable end (see
// ce/cable.h); terminals report their lines where they have them, else
// carrier; replay files always carrier.
BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
typedef struct _COMSTAT {
  DWORD fFlags;
  DWORD cbInQue;
  DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

// The queue sizes are taken and not used (the host keeps its own buffers).
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
// No line errors are kept: both come back cleared.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
// SETDTR or CLRDTR.
BOOL EscapeCommFunction(HANDLE port, DWORD function);
// RXCLEAR and TXCLEAR drop unread input and unsent output (tcflush);
// RXABORT wakes a waiter.
BOOL PurgeComm(HANDLE port, DWORD flags);

struct termios;

namespace ce {

constexpr DWORD kCommWaitBoundMs = 1000;

// The terminal settings SetCommState gives a terminal: raw bytes, the DCB's
// speed, byte size, parity and stop bits, no flow control. False for values
// a terminal cannot take. (A pty keeps 8 bits and no parity whatever it is
// told, so this is how those settings are checked.)
bool serial_termios_from_dcb(const DCB& dcb, struct termios& t);

// Maps a port name ("COM2:", case ignored) to a terminal or replay file path
// (host path). An empty path removes the mapping. Takes effect at the next open.
void serial_map_port(const std::u16string& name, const std::string& hostPath);

// How often the carrier of a cable end came or went since it was opened
// (a quick off and on counts twice, where the modem status shows nothing).
uint32_t serial_carrier_changes(HANDLE port);

struct SerialStandInPort {
  DCB dcb;            // as last set (4800 baud, 8N1 at first)
  uint32_t opens;     // successful CreateFileW calls
  uint32_t purges;    // PurgeComm calls
  DWORD lastPurge;    // flags of the last PurgeComm
  bool failGetState;  // GetCommState fails (ERROR_GEN_FAILURE) when set
};

// Adds (or resets) a stand-in port named like "COM1:" (case is ignored).
void serial_standin_add_port(const std::u16string& name);
// Removes every stand-in port and every mapping.
void serial_standin_remove_all();
// Reads or replaces a port's record; false when there is no such port.
bool serial_standin_get(const std::u16string& name, SerialStandInPort& out);
bool serial_standin_set(const std::u16string& name, const SerialStandInPort& in);

}  // namespace ce
