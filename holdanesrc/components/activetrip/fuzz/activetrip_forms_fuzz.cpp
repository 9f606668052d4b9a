// libFuzzer target: the serial forms of the active trip's records. The
// first byte picks the record (trip data, route candidates, trip, trip
// holder, segment event, route bundle); the rest is its form. A form read
// whole is written again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "activetrip/ovnactivetripdata.h"
#include "activetrip/ovnrouteset.h"
#include "trek_fuzz_seeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed write gives an empty vector, so its seed is just the kind byte. The bytes are copied
// out because the stream ends with this call.
template <typename T>
Bytes Form(const T& record) {
  ovnCSerialStream s(8);
  if (record.Serialize(s) != 0) return {};
  return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// The kind must match the case numbers in LLVMFuzzerTestOneInput, or a seed would be read as
// another record.
Bytes Tagged(uint8_t kind, const Bytes& form) {
  Bytes out{kind};
  out.insert(out.end(), form.begin(), form.end());
  return out;
}

// Reset comes first so that it cannot undo the feature and the valid flag.
kxSegID_t Seg(uint32_t feature) {
  kxSegID_t id;
  id.Reset();
  id.m_nFeature = feature;
  id.SetValid(true);
  return id;
}

// The caller owns the trip, and the trip takes over both elements. Index -1 appends, so the via
// point comes before the destination.
ovnCActiveTrip* TwoStopTrip() {
  auto* trip = new ovnCActiveTrip();
  auto* via = new ovnViaPointElement();
  trip->InsertElement(via, -1);
  auto* dest = new ovnDestinationElement();
  dest->SetDestinationInfo({10, 20, 0, 1});
  trip->InsertElement(dest, -1);
  return trip;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  ovnActiveTripData_t data;
  // The untouched record is a seed of its own, for the form in which the optional parts are
  // absent.
  seeds.add(Tagged(0, Form(data)));
  data.trip.reset(TwoStopTrip());
  data.params = std::make_unique<ovnTripParamData_t>();
  data.params->list = {5, 6, 7};
  data.valueList.count = 2;
  auto* tse = ovnCreateTSEListData();
  tse->SetList(new ovnCTSEList());
  tse->GetList()->Add(Seg(42));
  data.routeData.tse.Assign(tse);
  auto* hl = ovnCreateRoadHighlightData();
  data.routeData.highlight.Assign(hl);
  seeds.add(Tagged(0, Form(data)));

  ovnRouteCandidateList_t list;
  // The costs are not in ascending order, so the list in the seed is an unsorted one.
  for (uint32_t cost : {30u, 10u}) {
    auto c = std::make_unique<ovnRouteCandidate_t>();
    c->cost = cost;
    c->identifier = static_cast<int32_t>(cost);
    list.candidates.push_back(std::move(c));
  }
  seeds.add(Tagged(1, Form(list)));

  std::unique_ptr<ovnCActiveTrip> trip(TwoStopTrip());
  seeds.add(Tagged(2, Form(*trip)));

  ovnActiveTripHolder holder;
  holder.trip.reset(TwoStopTrip());
  ovnCSerialStream hs(8);
  // The holder and the segment event have Write instead of Serialize, so they cannot go through
  // Form; they are read back by ReadPart. A failed write adds no seed.
  if (holder.Write(hs) == 0)
    seeds.add(Tagged(3, Bytes(hs.GetBuffer(), hs.GetBuffer() + hs.GetLength())));

  ovnSegmentEventData_t event;
  event.kind = 2;
  event.segments.Add(Seg(1));
  event.segments.Add(Seg(2));
  ovnCSerialStream es(8);
  if (event.Write(es) == 0)
    seeds.add(Tagged(4, Bytes(es.GetBuffer(), es.GetBuffer() + es.GetLength())));

  ovnRouteSet_t set;
  set.pRouteList = new ovnCRouteList();
  // Eight different bytes make the field's position and byte order visible in the seed.
  set.nValue5 = 0x0102030405060708ll;
  seeds.add(Tagged(5, Form(set)));
}

// Reads a form; when it was read whole, writes the record again.
template <typename T>
void ReadRecord(Bytes& form) {
  T record;
  ovnCSerialStream s(0);
  s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
  const bool ok = record.Deserialize(s) == 0;
  uint16_t tag = 0;
  // The stream only borrows the bytes, which belong to form, so it lets go of them whether or not
  // the read succeeded.
  s.Detach(tag);
  // Writing runs the serializer on state that came from arbitrary input. Its result is ignored,
  // since a refused write is no failure here.
  if (ok) (void)Form(record);
}

template <typename T>
void ReadPart(Bytes& form) {
  T record;
  ovnCSerialStream s(0);
  s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
  const bool ok = record.Read(s) == 0;
  uint16_t tag = 0;
  s.Detach(tag);
  if (ok) {
    ovnCSerialStream out(8);
    (void)record.Write(out);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At least the kind byte is needed. The limit of 262144 bytes bounds the work per input and
  // keeps the size well within the int32_t that Attach takes.
  if (size < 1 || size > 1u << 18) return 0;
  // The copy has exactly the form's length, and is empty when the input is the kind byte alone.
  Bytes form(data + 1, data + size);
  // The remainder gives every first byte a record: 0 to 5 pick their own case, and 7 picks case 1
  // again.
  switch (data[0] % 6) {
    case 0: ReadRecord<ovnActiveTripData_t>(form); break;
    case 1: ReadRecord<ovnRouteCandidateList_t>(form); break;
    case 2: ReadRecord<ovnCActiveTrip>(form); break;
    case 3: ReadPart<ovnActiveTripHolder>(form); break;
    case 4: ReadPart<ovnSegmentEventData_t>(form); break;
    default: ReadRecord<ovnRouteSet_t>(form); break;
  }
  return 0;
}
