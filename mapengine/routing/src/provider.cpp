/*
 * Fills the parts of a routing request from the record it carries, one Fill method for each part.
 * A missing request, record or target buffer counts as nothing to do, so these methods return true
 * in that case too. Speeds and the super arc map come from the current routing context, which may
 * be absent.
 */
#include "kx/routing/provider.h"

#include "kx/routing/planner.h"

#include <atomic>

namespace {
std::atomic<kxCRoutingDetailProvider*> g_provider{nullptr};
}  // namespace

// The pointer is stored without taking ownership, so the provider must stay alive while it is
// installed; null removes it.
void kxInstallRoutingDetailProvider(kxCRoutingDetailProvider* provider) { g_provider = provider; }

kxCRoutingDetailProvider* kxRoutingDetailProvider() { return g_provider; }

void kxParseSignText(const char* text, std::string& out) {
  out.clear();
  if (!text || !*text) return;
  out = text;
}

bool kxCRoutingDetailProvider::FillConnections(kxRoutingRequest* r) {
  if (!r || !r->record || !r->connections) return true;
  kxCRoutingContext* c = kxCRoutingContext::Current();
  // The caller's buffer needs room for one entry per connection in the record.
  kxRoutingConnection* out = r->connections;
  for (const kxRoutingConnectionIn& in : r->record->connections) {
    kxRoutingConnection o{};
    // The low 13 bits of f1 hold three fields: 0x2C83 gives class 3, level 1 and speed category 3.
    o.cls = in.f1 & 0x7F;
    o.level = in.f1 >> 7 & 7;
    o.value = in.value;
    o.value16 = in.value16;
    o.node1 = in.f2 & 0x1FFF;
    o.node2 = in.f3 & 0x1FFF;
    o.speedCategory = in.f1 >> 10 & 7;
    o.speed = c ? c->params.speeds[o.speedCategory] : 0.0;
    // The top three bits of each word become flags, lowest bit first: f1 fills flags 0 to 2, f2 3
    // to 5 and f3 6 to 8.
    const uint16_t words[3] = {in.f1, in.f2, in.f3};
    for (int w = 0; w < 3; ++w)
      for (int b = 0; b < 3; ++b) o.flags[3 * w + b] = words[w] >> (13 + b) & 1;
    *out++ = o;
  }
  return true;
}

bool kxCRoutingDetailProvider::FillValue(kxRoutingRequest* r) {
  if (!r || !r->record) return true;
  r->value = m_value ? m_value(r->key) : 0;
  return true;
}

bool kxCRoutingDetailProvider::FillSignFlags(kxRoutingRequest* r) {
  if (!r || !r->record) return true;
  for (int l = 0; l < 2; ++l) {
    for (uint8_t i = 0; r->signs[l] && i < r->signCounts[l]; ++i) {
      kxSignEntry& e = r->signs[l][i];
      if (e.text.empty()) continue;
      // The length tests let short texts yield false. For "NYN", flagA is true and flagB false.
      e.flagA = e.text.size() > 1 && e.text[1] == 'Y';
      e.flagB = e.text.size() > 2 && e.text[2] == 'Y';
      kxParseSignText(e.text.c_str(), e.parsed);
    }
  }
  return true;
}

bool kxCRoutingDetailProvider::FillNodeDetails(kxRoutingRequest* r) {
  if (!r || !r->record || !r->detail) return true;
  kxCRoutingContext* c = kxCRoutingContext::Current();
  // With no super arc map, -1 makes kxReadNodeTail refuse.
  int32_t superArcMap = c && c->superArc.set ? c->superArc.mapIndex : -1;
  const kxNodeExtra& e = r->record->extra;
  // Words land right-aligned in detail[1] to detail[4], so detail needs five entries; the first
  // byte of detail[0] takes the lead byte.
  r->wordsFlag = kxReadNodeWords(e, r->record->map, superArcMap, r->detail + 1, 4, &r->wordBytes);
  uint16_t third = 0;
  r->tailFlag = kxReadNodeTail(e, r->record->map, superArcMap, &r->tailValue, &r->tailSecond,
                               r->tailThird ? r->tailThird : &third);
  uint8_t lead = 0;
  if (kxReadNodeLeadByte(e, &lead)) {
    reinterpret_cast<uint8_t*>(r->detail)[0] = lead;
    r->noLeadByte = 0;
  } else {
    r->noLeadByte = 1;
  }
  return true;
}

bool kxCRoutingDetailProvider::FillItems(kxRoutingRequest* r) {
  if (!r || !r->record || !r->record->details) return true;
  r->itemCount = kxItemSetCount(r->record->details);
  r->items.resize(r->itemCount);
  kxItemSetCopy(r->record->details, r->items.data());
  return true;
}
