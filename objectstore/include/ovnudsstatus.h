// Status convention of the object store: 0 success; positive values are
// successes with a qualified answer; -65536 .. -65593 are the library's own
// failures (most with a fixed message); any other negative value is a
// negated Windows error code of a failed storage access call.
#pragma once

#include <cstdint>

class ovnstring_t;

typedef int32_t ovnUDSStatus;

enum : int32_t {
  UDS_S_OK = 0,
  UDS_S_FALSE = 100001,        // "no", nothing found, already so
  UDS_S_NOMOREROWS = 100002,   // end of a rowset, no bound record
  UDS_S_REJECT = 100020,       // record filter: reject
  UDS_S_REJECT_STOP = 100021,  // record filter: reject and end the scan
  UDS_S_CANCEL = 100050,       // notification sink cancels a write
  UDS_S_SKIP = 100051,         // notification sink skips a write
  UDS_S_DUPKEY_RESOLVE1 = 100052,
  UDS_S_DUPKEY_RESOLVE2 = 100053,
  UDS_S_EQUAL = 100100,
  UDS_S_LESS = 100101,
  UDS_S_GREATER = 100102,
  UDS_S_PROCEED = 100103,

  UDS_E_INVALIDARG = -65536,
  UDS_E_INTERNAL = -65537,
  UDS_E_NOTIMPL = -65538,
  UDS_E_NOTINITIALIZED = -65539,
  UDS_E_NOTFOUND = -65540,
  UDS_E_NESTEDTRANS = -65541,
  UDS_E_BINDRECORD = -65543,
  UDS_E_NOROOTOID = -65544,
  UDS_E_NORELATION = -65545,
  UDS_E_MULTIPLEFK = -65546,
  UDS_E_NORELATION2 = -65547,
  UDS_E_REFINTEGRITY = -65548,
  UDS_E_REFTABLE = -65549,
  UDS_E_NOFIELDORDINAL = -65550,
  UDS_E_OQL_UNARY = -65551,
  UDS_E_OQL_CAST = -65552,
  UDS_E_OQL_BINARY = -65553,
  UDS_E_OQL_DIVZERO = -65554,
  UDS_E_LAYOUTNOTFOUND = -65555,
  UDS_E_LAYOUTFORMAT = -65556,
  UDS_E_NOTANOBJECT = -65557,
  UDS_E_OQL_INVALID = -65558,
  UDS_E_CATASTROPHIC = -65559,
  UDS_E_OQL_PARAMTYPE = -65560,
  UDS_E_OQL_PARAMNOTFOUND = -65561,
  UDS_E_OQL_PARAMTYPE2 = -65562,
  UDS_E_NULLCOLUMN = -65563,
  UDS_E_QUICKSPELLINDEX = -65564,
  UDS_E_BINDSYSTEMTABLE = -65565,
  UDS_E_CREATESYSTEM = -65567,
  UDS_E_INDEX = -65569,
  UDS_E_INDEX2 = -65570,
  UDS_E_NOFIELDNAME = -65571,
  UDS_E_OQL_NOENTITY = -65572,
  UDS_E_CANCELLED = -65573,
  UDS_E_OUTOFRANGE = -65574,
  UDS_E_EXTERNAL = -65575,
  UDS_E_REMOTE = -65576,
  UDS_E_OQL_EVAL = -65577,
  UDS_E_VALUE = -65578,
  UDS_E_RECORDLIMIT = -65579,
  UDS_E_CONVERTDB = -65580,
  UDS_E_SYSVARUNDEFINED = -65581,
  UDS_E_DUPLICATEKEY = -65583,
  UDS_E_RECORDCOMPARE = -65584,
  UDS_E_ROWSETCHANGED = -65585,
  UDS_E_WRITEDELETED = -65587,
  UDS_E_PROVIDERINIT = -65588,
  UDS_E_NOTSUPPORTED = -65589,
  UDS_E_BUFFERTOOSMALL = -65590,
  UDS_E_EXTRACTOR = -65591,
  UDS_E_DBREFERENCE = -65592,
  UDS_E_ALIGNMENT = -65593,
};

// The fixed message of a status, or null when it has none.
const char* ovnStatusText(int32_t status) noexcept;

// Assigns the status's text to `text` and answers true; false (text left as
// it was) for a status without one.
bool LookupStatusMessage(int32_t status, ovnstring_t& text);

// The calling thread's last error after a failed storage access call, as a
// status: 25 -> 100002, 0 -> -65575, 183 -> -65583, 69000 -> -65588, any
// other positive code negated, a negative one unchanged. Call it right after
// the failed call.
int32_t EdbStatusFromLastError();
// The same mapping of a given last error.
int32_t EdbStatusFromError(uint32_t lastError) noexcept;

extern "C" {
// Sets `message` to the empty text, then to the status's text; false for a
// status without one (successes included).
bool UDSErrorMessageFromStatus(int32_t status, ovnstring_t& message);
}
