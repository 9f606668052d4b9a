// Status texts exactly as users have seen them, and the last-error mapping.
#include <gtest/gtest.h>

#include <ce/error.h>

#include "ovnstring.h"
#include "ovnudsstatus.h"
#include "testutil.h"

namespace {

struct TextRow {
  int32_t status;
  uint32_t hex;
  const char* text;  // null: no text
};

const TextRow kTexts[] = {
    {-65536, 0xFFFF0000u, "Invalid argument"},
    {-65537, 0xFFFEFFFFu, "Internal error occurred"},
    {-65538, 0xFFFEFFFEu, "Method or function is not implemented yet"},
    {-65539, 0xFFFEFFFDu, "No initialization was done"},
    {-65540, 0xFFFEFFFCu, "Not found"},
    {-65541, 0xFFFEFFFBu, "Nested transactions are not allowed"},
    {-65542, 0xFFFEFFFAu, nullptr},
    {-65543, 0xFFFEFFF9u, "UDS core was unable to bind DB table record to an object"},
    {-65544, 0xFFFEFFF8u, nullptr},
    {-65545, 0xFFFEFFF7u,
     "No relationship between records was found. This can be caused by using an incorrect version "
     "of DB layout or an old version of ovnudsdb library"},
    {-65546, 0xFFFEFFF6u,
     "Relationship was found but references multiple foreign key fields. This can be caused by "
     "using an incorrect version of DB layout or an incorrect version of ovnudsdb library"},
    {-65547, 0xFFFEFFF5u,
     "No relationship between records was found. This can be caused by using an incorrect version "
     "of DB layout or an old version of ovnudsdb library"},
    {-65548, 0xFFFEFFF4u,
     "Reference integrity violation ocurred. You are trying to delete records that refers some "
     "records in the foreign key table and cascade deletion option was not defined in DB schema. "
     "You should first delete the records in the foreign key table"},
    {-65549, 0xFFFEFFF3u,
     "The reference with id specified in ovnudsdb library refers to a different table. This can be "
     "caused by using an incorrect version of DB layout or an incorrect version of ovnudsdb "
     "library"},
    {-65550, 0xFFFEFFF2u, "The table doesn't contain field with specified ordinal"},
    {-65551, 0xFFFEFFF1u,
     "The unary operation specified in your OQL statement couldn't be applied to an object. You "
     "are probably trying to apply this operation to a column that contains NULL values"},
    {-65552, 0xFFFEFFF0u,
     "The value could not be casted to perform requested bunary operation. Rewise your OQL "
     "statement"},
    {-65553, 0xFFFEFFEFu,
     "The binary operation specified in your OQL statement couldn't be applied to an object. You "
     "are probably trying to apply this operation to a column that contains NULL values"},
    {-65554, 0xFFFEFFEEu, "OQL processor was forced to execute divide by zero operation"},
    {-65555, 0xFFFEFFEDu, "DB layout file has not been found"},
    {-65556, 0xFFFEFFECu, "DB Layout file is of invalid format"},
    {-65557, 0xFFFEFFEBu, "You've tried to execute operation on something that is not an object"},
    {-65558, 0xFFFEFFEAu, "Invalid OQL statement"},
    {-65559, 0xFFFEFFE9u, "Catastrophic failure"},
    {-65560, 0xFFFEFFE8u, "Parameter is of invalid type or has multiple values"},
    {-65561, 0xFFFEFFE7u, "OQL parameter was not found"},
    {-65562, 0xFFFEFFE6u, "Parameter is of invalid type or has multiple values"},
    {-65563, 0xFFFEFFE5u, "The value of a column is NULL"},
    {-65564, 0xFFFEFFE4u, "No index exists on QuickSpell table. Contact the developers"},
    {-65565, 0xFFFEFFE3u, "Bind operation is forbidden for system tables"},
    {-65566, 0xFFFEFFE2u, nullptr},
    {-65567, 0xFFFEFFE1u, "You cannot create system objects"},
    {-65568, 0xFFFEFFE0u, nullptr},
    {-65569, 0xFFFEFFDFu, "Index is not found or is invalid"},
    {-65570, 0xFFFEFFDEu, "Index is not found or is invalid"},
    {-65571, 0xFFFEFFDDu, "No field with specified name was found"},
    {-65572, 0xFFFEFFDCu, "Internal OQL processing error (no entity)"},
    {-65573, 0xFFFEFFDBu, "The operation was cancelled"},
    {-65574, 0xFFFEFFDAu, "Index is out of range"},
    {-65575, 0xFFFEFFD9u,
     "Some external component returned an error but has not correctly set the error status. This "
     "could be a result of UDS remoting failure"},
    {-65576, 0xFFFEFFD8u, "Remote connection failed"},
    {-65577, 0xFFFEFFD7u, nullptr},
    {-65578, 0xFFFEFFD6u, "Error in value"},
    {-65579, 0xFFFEFFD5u, "Vendor defined record limit has been reached"},
    {-65580, 0xFFFEFFD4u,
     "UDS failed to convert a database to a new version. This could be caused by column type "
     "change"},
    {-65581, 0xFFFEFFD3u, "The requested system variable is undefined"},
    {-65582, 0xFFFEFFD2u, nullptr},
    {-65583, 0xFFFEFFD1u, "You've tried to insert duplicate value to a unique key field"},
    {-65584, 0xFFFEFFD0u,
     "Record comparison operation failed while query execution. Comparing fields may not exist or "
     "have invalid type."},
    {-65585, 0xFFFEFFCFu, "The rowset has been changed."},
    {-65586, 0xFFFEFFCEu, nullptr},
    {-65587, 0xFFFEFFCDu, nullptr},
    {-65588, 0xFFFEFFCCu, "Framework failed to initialize pluggable storage provider."},
    {-65589, 0xFFFEFFCBu,
     "This feature is not supported. Some UDS features are only supported by pluggable storage "
     "providers."},
    {-65590, 0xFFFEFFCAu, "Provided buffer is too small for requested operation."},
    {-65591, 0xFFFEFFC9u, "Extractor failed to fetch records."},
    {-65592, 0xFFFEFFC8u, "Invalid use of DB reference"},
    {-65593, 0xFFFEFFC7u, "The caller provided memory buffer is not properly aligned"},
};

std::u16string Widen(const char* s) { return std::u16string(s, s + strlen(s)); }

TEST(StatusText, EveryCodeOfTheRangeAsWritten) {
  int withText = 0;
  for (const TextRow& row : kTexts) {
    SCOPED_TRACE(row.status);
    EXPECT_EQ(static_cast<uint32_t>(row.status), row.hex);
    ovnstring_t message(u"prior");
    const bool found = UDSErrorMessageFromStatus(row.status, message);
    EXPECT_EQ(found, row.text != nullptr);
    if (row.text) {
      ++withText;
      EXPECT_EQ(U16(message), Widen(row.text));
    } else {
      EXPECT_EQ(U16(message), u"");
      EXPECT_FALSE(message.is_null());  // set to the empty text first
    }
  }
  EXPECT_EQ(withText, 50);
}

TEST(StatusText, OutsideTheRangeAndSuccessesHaveNone) {
  for (int32_t status : {0, 100001, 100002, -65535, -65594, -2, INT32_MIN}) {
    SCOPED_TRACE(status);
    ovnstring_t message(u"kept");
    EXPECT_FALSE(LookupStatusMessage(status, message));
    EXPECT_EQ(U16(message), u"kept");  // the lookup itself leaves it
    EXPECT_FALSE(UDSErrorMessageFromStatus(status, message));
    EXPECT_EQ(U16(message), u"");
  }
}

TEST(StatusFromLastError, MappingTable) {
  struct Row {
    uint32_t lastError;
    int32_t status;
  };
  const Row rows[] = {
      {25, 100002},
      {0, -65575},
      {183, -65583},
      {69000, -65588},
      {2, -2},
      {5, -5},
      {0x80000001u, static_cast<int32_t>(0x80000001u)},
      {0xFFFFFFFFu, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lastError);
    EXPECT_EQ(EdbStatusFromError(r.lastError), r.status);
    SetLastError(r.lastError);
    EXPECT_EQ(EdbStatusFromLastError(), r.status);
  }
}

}  // namespace
