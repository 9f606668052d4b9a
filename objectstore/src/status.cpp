// Fixed message texts of the library's own failure codes and the mapping of
// storage last errors to statuses. The texts are kept exactly as callers and
// users have always seen them, misspellings included.
#include "ovnudsstatus.h"

#include <ce/error.h>

#include "ovnstring.h"

namespace {

// The lowest code that has a slot. Moving it shifts every text, since the index is the distance
// from this value.
constexpr int32_t kFirstCode = -65593;  // index 0 of the table
// Covers -65593 up to and including -65536, as -65536 + 65593 + 1 = 58. With too few initializers
// the compiler fills the end with nullptr without complaint, so a code that has no text needs its
// own nullptr in place to keep the later entries aligned.
constexpr int32_t kCodeCount = 58;

// Indexed by status - kFirstCode, so the most negative code comes first.
const char* const kTexts[kCodeCount] = {
    // -65593
    "The caller provided memory buffer is not properly aligned",
    // -65592
    "Invalid use of DB reference",
    // -65591
    "Extractor failed to fetch records.",
    // -65590
    "Provided buffer is too small for requested operation.",
    // -65589
    "This feature is not supported. Some UDS features are only supported by pluggable storage "
    "providers.",
    // -65588
    "Framework failed to initialize pluggable storage provider.",
    nullptr,  // -65587
    nullptr,  // -65586
    // -65585
    "The rowset has been changed.",
    // -65584
    "Record comparison operation failed while query execution. Comparing fields may not exist or "
    "have invalid type.",
    // -65583
    "You've tried to insert duplicate value to a unique key field",
    nullptr,  // -65582
    // -65581
    "The requested system variable is undefined",
    // -65580
    "UDS failed to convert a database to a new version. This could be caused by column type change",
    // -65579
    "Vendor defined record limit has been reached",
    // -65578
    "Error in value",
    nullptr,  // -65577
    // -65576
    "Remote connection failed",
    // -65575
    "Some external component returned an error but has not correctly set the error status. This "
    "could be a result of UDS remoting failure",
    // -65574
    "Index is out of range",
    // -65573
    "The operation was cancelled",
    // -65572
    "Internal OQL processing error (no entity)",
    // -65571
    "No field with specified name was found",
    // -65570
    "Index is not found or is invalid",
    // -65569
    "Index is not found or is invalid",
    nullptr,  // -65568
    // -65567
    "You cannot create system objects",
    nullptr,  // -65566
    // -65565
    "Bind operation is forbidden for system tables",
    // -65564
    "No index exists on QuickSpell table. Contact the developers",
    // -65563
    "The value of a column is NULL",
    // -65562
    "Parameter is of invalid type or has multiple values",
    // -65561
    "OQL parameter was not found",
    // -65560
    "Parameter is of invalid type or has multiple values",
    // -65559
    "Catastrophic failure",
    // -65558
    "Invalid OQL statement",
    // -65557
    "You've tried to execute operation on something that is not an object",
    // -65556
    "DB Layout file is of invalid format",
    // -65555
    "DB layout file has not been found",
    // -65554
    "OQL processor was forced to execute divide by zero operation",
    // -65553
    "The binary operation specified in your OQL statement couldn't be applied to an object. You "
    "are probably trying to apply this operation to a column that contains NULL values",
    // -65552
    "The value could not be casted to perform requested bunary operation. Rewise your OQL "
    "statement",
    // -65551
    "The unary operation specified in your OQL statement couldn't be applied to an object. You are "
    "probably trying to apply this operation to a column that contains NULL values",
    // -65550
    "The table doesn't contain field with specified ordinal",
    // -65549
    "The reference with id specified in ovnudsdb library refers to a different table. This can be "
    "caused by using an incorrect version of DB layout or an incorrect version of ovnudsdb library",
    // -65548
    "Reference integrity violation ocurred. You are trying to delete records that refers some "
    "records in the foreign key table and cascade deletion option was not defined in DB schema. "
    "You should first delete the records in the foreign key table",
    // -65547
    "No relationship between records was found. This can be caused by using an incorrect version "
    "of DB layout or an old version of ovnudsdb library",
    // -65546
    "Relationship was found but references multiple foreign key fields. This can be caused by "
    "using an incorrect version of DB layout or an incorrect version of ovnudsdb library",
    // -65545
    "No relationship between records was found. This can be caused by using an incorrect version "
    "of DB layout or an old version of ovnudsdb library",
    nullptr,  // -65544
    // -65543
    "UDS core was unable to bind DB table record to an object",
    nullptr,  // -65542
    // -65541
    "Nested transactions are not allowed",
    // -65540
    "Not found",
    // -65539
    "No initialization was done",
    // -65538
    "Method or function is not implemented yet",
    // -65537
    "Internal error occurred",
    // -65536
    "Invalid argument",
};

}  // namespace

// Returns a string literal that lives as long as the program and must not be freed, or nullptr
// when the code is outside the table or its slot is empty. For example -65540 gives index 53,
// which holds "Not found".
const char* ovnStatusText(int32_t status) noexcept {
  // The subtraction is done in 64 bits because a large positive status would overflow 32:
  // 2147483647 + 65593 does not fit in an int32_t.
  int64_t index = static_cast<int64_t>(status) - kFirstCode;
  // -65594 gives -1 and -65535 gives 58, both just outside. Status 0 gives 65593, so success has
  // no text either.
  if (index < 0 || index >= kCodeCount) return nullptr;
  return kTexts[index];
}

// Leaves text as it was when the status has no message, so a caller that reuses a string must
// reset it first, as UDSErrorMessageFromStatus does.
bool LookupStatusMessage(int32_t status, ovnstring_t& text) {
  const char* found = ovnStatusText(status);
  if (!found) return false;
  // The char overload of operator= widens the literal to UTF-16 on the way.
  text = found;
  return true;
}

// Turns a last error into a status. The special codes must be tested before the sign rule, which
// would otherwise turn 25 into -25 and lose its meaning as the end of the rows.
int32_t EdbStatusFromError(uint32_t lastError) noexcept {
  // The cast makes values with the top bit set negative: 0x80004005 becomes -2147467259 and passes
  // through unchanged at the end.
  const int32_t code = static_cast<int32_t>(lastError);
  // This is not a failure: row loops stop on it and go on to their normal end, and
  // ReferencesAnyObject reads it as "no bound record".
  if (code == 25) return UDS_S_NOMOREROWS;       // ERROR_SEEK: read past the last record
  // Zero must be caught here, because falling through would return 0 and report the failed
  // operation as a success.
  if (code == 0) return UDS_E_EXTERNAL;          // failed without saying why
  if (code == 183) return UDS_E_DUPLICATEKEY;    // ERROR_ALREADY_EXISTS
  if (code == 69000) return UDS_E_PROVIDERINIT;  // pluggable provider not activated
  // Ordinary system errors become negative so that the usual status < 0 test sees them; error 5 is
  // returned as -5. As code is positive here, the negation cannot overflow.
  if (code > 0) return -code;
  return code;
}

// The last error is kept per thread and later system calls may overwrite it, so call this directly
// after the operation that failed.
int32_t EdbStatusFromLastError() { return EdbStatusFromError(GetLastError()); }

// The old text is replaced before the lookup, so that a message left from an earlier error is not
// shown for a status that has none.
bool UDSErrorMessageFromStatus(int32_t status, ovnstring_t& message) {
  message = u"";
  return LookupStatusMessage(status, message);
}
