// Point-to-point message queues of the device: a queue is made or joined by
// name, each handle one end (reading or writing). Waits follow the platform
// clock. Alone they live in the process; under the broker daemon a named
// queue lives in the broker (messages up to 65,536 bytes and more), each
// call one crossing.
#pragma once

#include <string>

#include "ce/types.h"

#ifndef ERROR_PIPE_NOT_CONNECTED
#define ERROR_PIPE_NOT_CONNECTED 233u
#endif

#define MSGQUEUE_NOPRECOMMIT 0x00000001u
// The queue stays usable when the other end is gone.
#define MSGQUEUE_ALLOW_BROKEN 0x00000002u
#define MSGQUEUE_MSGALERT 0x00000001u

typedef struct MSGQUEUEOPTIONS_OS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;
  BOOL bReadAccess;
} MSGQUEUEOPTIONS, *LPMSGQUEUEOPTIONS;

// Null with the last error on failure. An unnamed queue has one end only.
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
// Takes the oldest message and its flags (MSGQUEUE_MSGALERT when it was
// written as an alert), waiting up to timeoutMs for one: ERROR_TIMEOUT
// when none came, ERROR_PIPE_NOT_CONNECTED when the queue is empty and has
// no writer (unless broken queues are allowed), ERROR_INSUFFICIENT_BUFFER
// (the message is dropped) when it does not fit.
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD size, LPDWORD read, DWORD timeoutMs,
                  DWORD* flags);
// Adds one message (flags: MSGQUEUE_MSGALERT marks an alert, which the
// reader sees in its flags), waiting up to timeoutMs for room: ERROR_TIMEOUT when
// the queue stayed full, ERROR_INSUFFICIENT_BUFFER when it is too long,
// ERROR_PIPE_NOT_CONNECTED without a reader (unless broken queues are
// allowed).
BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD size, DWORD timeoutMs, DWORD flags);
// Also ends the waits of other threads on this end (ERROR_INVALID_HANDLE).
BOOL CloseMsgQueue(HANDLE queue);

namespace ce {
// The name a queue end was made with; empty for an unnamed one or no queue.
std::u16string msgqueue_name(HANDLE queue);
}  // namespace ce
