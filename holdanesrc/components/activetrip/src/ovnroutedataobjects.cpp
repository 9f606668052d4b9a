// Route data object payloads; see activetrip/ovnroutedataobjects.h.
#include "activetrip/ovnroutedataobjects.h"

#include "routeplanner/ovnpathlist.h"

// The form is a two-byte count, then kSerialSize bytes for each segment.
int32_t ovnWriteSegIDs(ovnCSerialStream& s, const kxCSegIDList& list) {
  s << list.GetCount();
  uint8_t bytes[kxSegID_t::kSerialSize];
  for (uint16_t i = 0; i < list.GetCount(); ++i) {
    list.GetAt(i)->Save(bytes);
    s.WriteBytes(bytes, sizeof(bytes));
  }
  return 0;
}

int32_t ovnReadSegIDs(ovnCSerialStream& s, kxCSegIDList& list) {
  uint16_t count = 0;
  s >> count;
  // Dividing the bytes left bounds the count before the loop, with no product to overflow.
  if (s.IsFailed() || count > s.GetRemaining() / static_cast<int32_t>(kxSegID_t::kSerialSize))
    return -1;
  kxCSegIDList read;
  uint8_t bytes[kxSegID_t::kSerialSize];
  for (uint16_t i = 0; i < count; ++i) {
    if (s.ReadBytes(bytes, sizeof(bytes)) != 0) return -1;
    kxSegID_t id;
    id.Load(bytes);
    // An id that the list refuses fails the whole read, and the caller's list keeps its content.
    if (!read.Add(id)) return -1;
  }
  ovnCopySegIDs(list, read);
  return 0;
}

void ovnCopySegIDs(kxCSegIDList& to, const kxCSegIDList& from) {
  // Without this test, Clear would empty the source before it is copied.
  if (&to == &from) return;
  to.Clear();
  for (uint16_t i = 0; i < from.GetCount(); ++i) to.Add(*from.GetAt(i));
}
