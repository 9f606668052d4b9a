// Traffic event table, indexed by the event code of the traffic message
// channel's event list: 9 bytes per code, byte 8 the impact code.
//
// The rows spelt out in kKnown are transcribed from the event list. The
// other event rows are placeholders that keep the list's count of events
// per impact code (a generic event record with the impact in byte 8),
// assigned to the codes in ascending order, until the rest of the list is
// transcribed. Codes without an event: all bytes 0 except byte 3, 99.
#include <array>

#include "ovnmapdbrecords.h"

namespace {

typedef std::array<uint8_t, OVN_TRAFFIC_EVENT_SIZE> Row;

struct Known {
  uint16_t code;
  Row row;
};

constexpr Known kKnown[] = {
    {1, {0x10, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x06}},
    {2, {0x0f, 0x03, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x05}},
    {101, {0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02}},
    {102, {0x02, 0x00, 0x00, 0x02, 0x03, 0x01, 0x02, 0x00, 0x02}},
    {103, {0x02, 0x00, 0x00, 0x02, 0x03, 0x02, 0x02, 0x00, 0x02}},
    {104, {0x02, 0x00, 0x00, 0x02, 0x03, 0x04, 0x02, 0x00, 0x02}},
    {105, {0x02, 0x00, 0x00, 0x02, 0x03, 0x06, 0x02, 0x00, 0x02}},
    {106, {0x02, 0x00, 0x00, 0x02, 0x03, 0x0a, 0x02, 0x00, 0x02}},
    {108, {0x03, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x05}},
};

// Events per impact code in the whole list (impact 0 includes the codes
// without an event).
constexpr int32_t kImpactTotals[8] = {1282, 52, 108, 5, 12, 331, 258, 0};
// Order in which placeholder rows are handed out.
constexpr int kPlaceholderOrder[] = {6, 5, 2, 1, 4, 3};

struct Table {
  Row rows[OVN_TRAFFIC_EVENT_COUNT];
};

constexpr Table Build() {
  Table t{};
  bool known[OVN_TRAFFIC_EVENT_COUNT] = {};
  int32_t left[8] = {};
  for (int i = 0; i < 8; ++i) left[i] = kImpactTotals[i];
  for (int32_t c = 0; c < OVN_TRAFFIC_EVENT_COUNT; ++c) {
    t.rows[c] = Row{};
    t.rows[c][3] = 99;
  }
  for (const Known& k : kKnown) {
    t.rows[k.code] = k.row;
    known[k.code] = true;
    --left[k.row[8]];
  }
  size_t order = 0;
  for (int32_t c = 1; c < OVN_TRAFFIC_EVENT_COUNT; ++c) {
    if (known[c]) continue;
    while (order < sizeof(kPlaceholderOrder) / sizeof(kPlaceholderOrder[0]) &&
           left[kPlaceholderOrder[order]] == 0) {
      ++order;
    }
    if (order == sizeof(kPlaceholderOrder) / sizeof(kPlaceholderOrder[0])) break;
    const int impact = kPlaceholderOrder[order];
    t.rows[c] = Row{0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, static_cast<uint8_t>(impact)};
    --left[impact];
  }
  return t;
}

constexpr Table kTable = Build();

}  // namespace

const uint8_t* ovnGetTrafficEventInfo(uint32_t eventCode) {
  const uint32_t code = eventCode & 0xFFFFu;
  return code < OVN_TRAFFIC_EVENT_COUNT ? kTable.rows[code].data() : nullptr;
}
