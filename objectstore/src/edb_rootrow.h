// The Root row of a new object written without a Root record object.
#pragma once

#include <cstdint>

class ovnCEdbTable;
class ovnCUDSRecord;

// Writes the Root row of a new object of `table` straight from its five
// values (type, transaction time, flags 0, change masks 0) and gives the
// record its Root id, when nothing else needs a Root record object: the
// record has no Root record of its own, its table keeps no quick-spell
// texts and the Root table has its standard five fields. 0 when written,
// UDS_S_FALSE when the caller must take the general path, a failure
// status otherwise (nothing written then).
int32_t ovnEdbInsertRootRow(ovnCEdbTable* table, ovnCUDSRecord* record);
