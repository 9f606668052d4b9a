// The routing detail provider: the one object through which the route
// planner asks for a routing object's details (connections of a junction,
// sign lists, node words, the segment detail set). It reads the object's
// decoded record and copies its lists into the request in the planner's
// form, adding each connection's default speed from the routing
// configuration. Stateless; a request whose record cannot be decoded is
// left unchanged and the answer is success.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kx/routing/detailtables.h"
#include "kx/routing/nodes.h"

// A connection of a decoded record.
struct kxRoutingConnectionIn {
  uint32_t value;
  uint16_t value16;
  uint16_t f1, f2, f3;
};

// A connection as the planner takes it.
struct kxRoutingConnection {
  uint16_t cls;    // F1 bits 0-6
  uint16_t level;  // F1 bits 7-9
  uint32_t value;
  uint16_t value16;
  uint16_t node1;          // F2 bits 0-12
  uint16_t node2;          // F3 bits 0-12
  double speed;            // the speed of the category
  uint16_t speedCategory;  // F1 bits 10-12
  int32_t flags[9];        // F1, F2, F3 bits 13, 14, 15
};

struct kxSignEntry {
  std::string text;
  int32_t flagA = 0, flagB = 0;
  std::string parsed;
};

// The decoded record of a routing object.
struct kxRoutingRecord {
  uint16_t map = 0;
  std::vector<kxRoutingConnectionIn> connections;
  kxNodeExtra extra{nullptr, 0};
  const kxDetailSet* details = nullptr;
};

struct kxRoutingRequest {
  const kxRoutingRecord* record = nullptr;  // null: the record cannot be decoded
  uint32_t key = 0;
  // FillConnections: room for the record's count.
  kxRoutingConnection* connections = nullptr;
  // FillValue.
  uint64_t value = 0;
  // FillSignFlags: two lists, counts as bytes.
  kxSignEntry* signs[2] = {nullptr, nullptr};
  uint8_t signCounts[2] = {0, 0};
  // FillNodeDetails: five words (lead byte in the first byte, node words in
  // words 1-4).
  uint32_t* detail = nullptr;
  uint16_t wordBytes = 0;
  int32_t wordsFlag = 0;
  uint32_t tailValue = 0;
  uint16_t tailSecond = 0;
  uint16_t* tailThird = nullptr;
  int32_t tailFlag = 0;
  int32_t noLeadByte = 0;
  // FillItems: the details, owned.
  uint16_t itemCount = 0;
  std::vector<kxSegmentDetail> items;
};

// The path manager's sign text reader: empties `out`, then takes the text.
void kxParseSignText(const char* text, std::string& out);

class kxCRoutingDetailProvider {
 public:
  virtual ~kxCRoutingDetailProvider() = default;
  virtual bool FillConnections(kxRoutingRequest* request);
  virtual bool FillValue(kxRoutingRequest* request);
  virtual bool FillSignFlags(kxRoutingRequest* request);
  virtual bool FillNodeDetails(kxRoutingRequest* request);
  virtual bool FillItems(kxRoutingRequest* request);

  // The route planner's value of a request key (0 until one is set).
  void SetValueSource(std::function<uint64_t(uint32_t)> source) { m_value = std::move(source); }

 private:
  std::function<uint64_t(uint32_t)> m_value;
};

// The engine's one routing detail interface: the engine instance installs
// its provider when it starts; null before.
void kxInstallRoutingDetailProvider(kxCRoutingDetailProvider* provider);
kxCRoutingDetailProvider* kxRoutingDetailProvider();
