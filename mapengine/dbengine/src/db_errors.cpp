// Status texts of the database engine and the error report: the first error
// of a call is recorded and, when the call ends, composed into one message
// for the task's error callback.
#include "db_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps a task's error record and turns it into text. DbError stores the code, source position and
// status in the task while a call runs; DbReturn, at the end of the call, passes a pending record
// to DbReportError, which has DbComposeMessage build the message, runs the callback and clears the
// record. The status is not cleared with it, so the caller still gets the code. The three text
// tables are indexed by arithmetic on the code, so an entry's position is its meaning and a code
// without text keeps a nullptr.
const char* const kUserText[60] = {"database not opened",
                                   "invalid set",
                                   "invalid record",
                                   "can not open dictionary",
                                   "invalid field name",
                                   "invalid database address",
                                   "no current record",
                                   "set has no current owner",
                                   "set has no current member",
                                   "key value required",
                                   "invalid lock value",
                                   "record is owner of non-empty set(s)",
                                   "record is member of set(s)",
                                   "member already owned",
                                   "field is a compound key",
                                   "record not connected to set",
                                   "field is not a valid key",
                                   "record not legal owner of set",
                                   "record not legal member of set",
                                   "must call d_setpages() before opening the database",
                                   "incompatible dictionary file",
                                   "illegal attempt to delete/add system record",
                                   "illegal attempt to lock locked set/record",
                                   "attempt to access unlocked set/record",
                                   "transaction ID not supplied",
                                   "transaction already active",
                                   "transaction not active",
                                   "directory string is invalid",
                                   "cannot free locks within a transaction",
                                   "automatic recovery about to occur",
                                   "cannot update database outside a transaction",
                                   "exclusive access required",
                                   "locks not allowed on static files",
                                   "unspecified user id",
                                   "database path or file name too long",
                                   "invalid file number was passed to d_renfile",
                                   "field is not an optional key field",
                                   "field is not defined in current record type",
                                   "record/field has/in a compound key",
                                   "invalid record or set number",
                                   "record/set not timestamped",
                                   "bad DBUSERID (too long or contains non-alphanumeric)",
                                   nullptr,
                                   "Invalid encryption key",
                                   nullptr,
                                   "no current record type",
                                   "invalid country table sort string",
                                   "database not closed",
                                   "invalid pointer",
                                   "invalid internal ID",
                                   "invalid lockmgr communication type",
                                   "invalid task",
                                   "Lock Manager Communication not initialized",
                                   "option is not implemented in this version",
                                   "invalid mirror object",
                                   "bad xml data",
                                   "bad data",
                                   "not a valid compacted database",
                                   "attempt to delete a record in a compacted database",
                                   "attempt to access record lock bit in a compacted database"};

// Indexed by -code - 900, so -900 is entry 0 and -914 is entry 14, "error reading from a data or
// key file". Removing a nullptr would shift the texts of the codes after it.
const char* const kSystemText[65] = {"out of disk space",
                                     "system error",
                                     "page fault",
                                     "cannot access Sorvane dictionary",
                                     "out of memory",
                                     "error opening data or key file",
                                     "unable to open TAF or DBL or LOG file",
                                     "error reading/writing TAF or DBL file",
                                     "inconsistent database locks",
                                     "file record limit exceeded",
                                     "key file inconsistency",
                                     nullptr,
                                     "file seek error",
                                     "error reading/writing LOG file",
                                     "error reading from a data or key file",
                                     "lock manager synchronization error",
                                     "debug check interrupt",
                                     "network communications error",
                                     nullptr,
                                     "error writing to a data or key file",
                                     "no lock manager is installed",
                                     "DBUSERID is already being used",
                                     "the lock manager table(s) are full",
                                     "attempt to lock discarded memory",
                                     nullptr,
                                     "Lock manager communication error",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "Failed to create taf file",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "unable to update file due to READONLY option",
                                     "file in use",
                                     nullptr,
                                     nullptr,
                                     "recovery failed",
                                     "TAF-lockmgr synchronization error",
                                     "Failed to lock TAF file",
                                     nullptr,
                                     "QTX entered re-entrantly",
                                     "Internal Mirroring Error",
                                     "Mirroring recovery required",
                                     "Mirroring already active",
                                     "Mirroring no message queue",
                                     "Failed to create mirroring thread",
                                     "Currently not mirroring",
                                     "Failed to create mir file",
                                     "Fir file corrupt",
                                     "Mirroring disabled",
                                     "Mirroring suspended",
                                     "Main and Mirror database not identical",
                                     "No Mirror database",
                                     "No Main database",
                                     "Java Native Method Error",
                                     nullptr,
                                     nullptr,
                                     nullptr};

// Indexed by -code - 9001: SYS_BADHOLD, -9017, gives entry 16, "bad hold count". DbError files
// these codes under errInternal, with S_SYSERR as the main code.
const char* const kInternalText[30] = {nullptr,
                                       nullptr,
                                       "b-tree malformed",
                                       "key value already exists",
                                       nullptr,
                                       "lock packet array exceeded",
                                       nullptr,
                                       "attempt to free empty table",
                                       "calculating optkey index",
                                       nullptr,
                                       "ix-cache not reset after trans",
                                       "invalid page in log file",
                                       "illegal field type",
                                       "illegal sort ordering",
                                       nullptr,
                                       "invalid page tag",
                                       "bad hold count",
                                       "cycle detected in hash chain",
                                       "invalid lru page",
                                       "invalid cache page",
                                       "bad page tag page count",
                                       "invalid cache page size",
                                       "invalid access to page zero",
                                       "wrong page",
                                       "illegal attempt to extend file",
                                       "maximum file size exceeded",
                                       "bad pznext",
                                       "bad dchain",
                                       "attempt to write past EOF",
                                       "locked file was modified by another user"};

// Picks the table by range; the bounds must match the array sizes of 60, 65 and 30 entries. The
// result is nullptr both outside the ranges and at the gaps inside them, such as -43 or -911, so
// callers have to test it.
const char* TextOf(int32_t code) {
  if (code <= -1 && code >= -60) return kUserText[-code - 1];
  if (code <= -900 && code >= -964) return kSystemText[-code - 900];
  if (code <= -9001 && code >= -9030) return kInternalText[-code - 9001];
  return nullptr;
}

// Appends text to a bounded buffer, cutting it to the space left.
void Append(char* buf, size_t size, const char* text) {
  // buf must already hold a terminated string, since its length gives the place to write. With
  // size 180 and 170 characters used, room is 9, so a longer text is cut there and the terminator
  // still fits.
  size_t used = std::strlen(buf);
  if (used + 1 >= size) return;
  size_t room = size - 1 - used;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(buf + used, text, n);
  buf[used + n] = '\0';
}

}  // namespace

void DbErrorText(char* buffer, int32_t code, size_t size) {
  const char* text = TextOf(code);
  // A code with no text leaves the buffer as it was, so a caller that prints it afterwards must
  // start with a terminated string, as DbComposeMessage does.
  if (!text || !buffer || size == 0) return;
  std::snprintf(buffer, size, "%s", text);
}

// Appends heading, code, text, errno and source position in that order, so when the buffer runs
// out the position at the end is lost first. For code -7 and errno 0 the result is
// "PROGRAMMER/USER error: -7", "no current record" and "C errno = 0: No error" on three lines.
void DbComposeMessage(char* buf, size_t size, int32_t code, int32_t internalCode,
                      int32_t errnoValue, const char* file, int32_t line) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  char piece[128];
  char text[80] = "";
  if (code >= 0) {
    Append(buf, size, "Function Status Code");
  } else if (code == -925) {
    Append(buf, size, "LMC error");
  } else if (code >= -60) {
    Append(buf, size, "PROGRAMMER/USER error");
  } else if (code == S_SYSERR || !(code <= -900 && code >= -964)) {
    Append(buf, size, "INTERNAL error");
  } else {
    Append(buf, size, "SYSTEM/OS error");
  }
  std::snprintf(piece, sizeof piece, ": %d\n", code);
  Append(buf, size, piece);
  // S_SYSERR alone would read "system error"; the internal code gives the precise text, so -901
  // with -9018 prints "cycle detected in hash chain".
  if (code == S_SYSERR && internalCode != 0) {
    DbErrorText(text, internalCode, sizeof text);
  } else if (code < 0 && !(code >= -60) && !(code <= -900 && code >= -964)) {
    std::snprintf(text, sizeof text, "Unrecognized error %d", code);
  } else {
    DbErrorText(text, code, sizeof text);
  }
  Append(buf, size, text);
  std::snprintf(piece, sizeof piece, "\nC errno = %d", errnoValue);
  Append(buf, size, piece);
  std::snprintf(piece, sizeof piece, ": %s",
                errnoValue == 0 ? "No error" : std::strerror(errnoValue));
  Append(buf, size, piece);
  // An error raised with no position (nullptr and 0) gets no FILE line.
  if (file && line != 0) {
    std::snprintf(piece, sizeof piece, "\nFILE: %s(%d)", file, line);
    Append(buf, size, piece);
  }
}

void DbReportError(DbTask* task) {
  // The message lives on this stack frame, so the callback must copy what it wants to keep. The
  // buffer holds 179 characters; Append cuts the rest.
  char message[180];
  DbComposeMessage(message, sizeof message, task->errCode, task->errInternal, task->errErrno,
                   task->errFile, task->errLine);
  // The flag is up just while the callback runs. During that time errCode is still negative, which
  // is why DbReturn has to skip S_REENTER: reporting again from inside the callback would recurse.
  task->reentry = true;
  if (task->callback) task->callback(task->errCode, message);
  task->reentry = false;
  // Clearing errCode makes room for the next error, as DbError writes the record only while
  // errCode is 0. With no callback set the message is dropped, but the record is cleared all the
  // same.
  task->errCode = 0;
  task->errInternal = 0;
  task->errErrno = 0;
  task->errFile = nullptr;
  task->errLine = 0;
}

// Returns the resulting task status, which is not always the code passed in: an earlier failure
// stays in force, and internal codes come back as S_SYSERR. Codes of 0 and above are plain
// results; they go into the status without a record, so they cause no callback.
DbStatus DbError(int32_t code, const char* file, int32_t line, DbTask* task) {
  if (code >= 0) {
    if (task->status >= 0) task->status = code;
    return task->status;
  }
  // A pending error is delivered to the callback ahead of the recovery code. This empties the
  // record but leaves the status.
  if (code == S_RECOVERY && task->errCode < 0) DbReportError(task);
  if (task->status < 0) return task->status;  // the first error of a call wins
  // Sets the status alone; the error record stays as it is, so this code never appears in a
  // message.
  if (code == S_REENTER) {
    task->status = code;
    return code;
  }
  if (task->errCode == 0) {
    int32_t recorded = code;
    // Internal codes are split: -9017 goes to errInternal and the caller sees -901, so the detail
    // shows up in the message only.
    if (code <= -9001 && code >= -9030) {
      task->errInternal = code;
      recorded = S_SYSERR;
    }
    task->errCode = recorded;
    task->errErrno = 0;
    task->errFile = file;
    task->errLine = line;
  }
  // Taken from errCode, not from code: if a record is still pending from before, its code becomes
  // the status again.
  task->status = task->errCode;
  return task->status;
}

// Hands back the status it was given, not the one in the task, after reporting a pending record.
// The status is tested before errCode is read, so with S_INVTASK the task pointer is not followed.
DbStatus DbReturn(DbStatus status, DbTask* task) {
  if (task && status != S_INVTASK && status != S_REENTER && task->errCode < 0) {
    DbReportError(task);
  }
  return status;
}
