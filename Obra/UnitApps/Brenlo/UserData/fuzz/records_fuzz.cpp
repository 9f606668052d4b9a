// libFuzzer target: user data records from bytes, read into a user store as
// a copy between stores brings them (table, identifier, fields), written,
// and read back by the application: every field through each typed
// accessor, the waypoint list with each waypoint's details and position;
// then deleted again so each input starts from the same store.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <uds/test/bytesink.h>
#include <uds/test/userlayout.h>

#include "ovnstream.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"
#include "userdata/udsfunctions.h"

namespace {

// The store stays open for the process: the opening context and this
// thread's clone of it.
const UdsContextPtr& Store() {
  static UdsContextPtr master, clone;
  static const bool opened = [] {
    const std::string root = trek_fuzz::DeviceRoot("HDD/USER");
    if (!lw::WriteUserLayout(std::filesystem::path(root) / "HDD" / "USER", "user.lay", false))
      std::abort();
    master.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    master.CloneOrThrow(clone);
    return true;
  }();
  (void)opened;
  return clone;
}

// Each field by every kind's accessor: the ones of another kind refuse.
void ReadFields(ovnCUDSRecord* record) {
  const int32_t count = record->GetFieldCount();
  for (int32_t n = 1; n <= count + 1; ++n) {
    const auto ordinal = static_cast<uint16_t>(n);
    UdsStringField(record, ordinal).Load();
    UdsIntField(record, ordinal).Load();
    UdsBoolField(record, ordinal).Load();
    UdsInt64Field(record, ordinal).Load();
    UdsFileTimeField(record, ordinal).Load();
    UdsTextBlobField(record, ordinal).Load();
    UdsGuidField(record, ordinal).Load();
  }
}

void ReadWaypoints(const UdsContextPtr& context) {
  try {
    for (auto& [name, waypoint] : ListWaypoints(context)) {
      WaypointDetails details;
      ReadWaypointDetails(waypoint, details);
      waypoint.GetItem();
    }
  } catch (const ovnCUDSException&) {
    // A refused read is an answer.
  } catch (const std::runtime_error&) {
  }
}

// A stored waypoint, its position and the waypoint's item root, serialised
// one by one and all together.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  UdsContextPtr& context = const_cast<UdsContextPtr&>(Store());
  WaypointDetails details;
  details.comment = u"by the gate";
  details.alert = true;
  details.elevation = 123.5;
  details.hasTime = true;
  details.time = {0x89ABCDEFu, 0x01D12345u};
  WaypointRecord waypoint;
  context.BeginTransOrThrow();
  StoreNewWaypoint(details, context, u"Old Mill", {-7300000, 4500000}, u"Flag, Blue", waypoint);
  context.CommitOrThrow();
  lw::ByteSink all;
  const UdsRecord records[] = {waypoint, waypoint.GetRef100502().GetTarget(), waypoint.GetItem()};
  for (UdsRecord record : records) {
    lw::ByteSink one;
    if (record.IsNull() || !record.Serialize(one) || !record.Serialize(all)) continue;
    seeds.add(one.bytes);
  }
  seeds.add(all.bytes);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  const UdsContextPtr& context = Store();
  std::vector<uint8_t> bytes(data, data + size);
  ovnCStreamOnBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  std::vector<UdsRecord> written;
  for (int i = 0; i < 8; ++i) {
    UdsRecord record;
    if (!record.Deserialize(context, stream, nullptr)) break;
    ReadFields(record.GetRecord());
    if (record.Write() >= 0) written.push_back(record);
  }
  if (getenv("MYLIST")) {
    WaypointRecordSet set;
    OpenWaypointSet(context, set);
    while (set.Next()) {
      WaypointRecord waypoint = set.GetCurrent();
      fprintf(stderr, "wp %d\n", waypoint.GetOID());
      if (getenv("GEO")) {
        auto g = waypoint.GetGeocaches();
        fprintf(stderr, " geo next %d\n", (int)g.Next());
      }
      if (getenv("NAME")) {
        UdsStringField name = waypoint.GetName();
        if (!name.IsNull()) (void)name.Get();
      }
    }
  } else
    ReadWaypoints(context);
  for (UdsRecord& record : written) record.Delete();
  return 0;
}
