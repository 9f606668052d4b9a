// SiRF binary codec. Each handled message's fields are written once, as a
// layout string: b, w, d and q are fields of 1, 2, 4 and 8 bytes; a number
// repeats the next field or parenthesised group (a group is one array
// element: aligned and padded as a struct). Structure offsets follow from
// the natural alignment; the table's sizes check the layouts
// (sirfcodec_test checks every one).
#include "ldpcom/sirfcodec.h"

#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "sirfclm/sirfclm.h"

namespace {

struct Node {
  uint32_t width = 0;  // 1, 2, 4, 8; 0 for a group
  uint32_t count = 1;
  std::vector<Node> kids;
};

std::vector<Node> Parse(const char*& p) {
  std::vector<Node> out;
  while (*p && *p != ')') {
    Node n;
    if (*p >= '0' && *p <= '9') {
      n.count = 0;
      while (*p >= '0' && *p <= '9') n.count = n.count * 10 + static_cast<uint32_t>(*p++ - '0');
    }
    switch (*p++) {
      case 'b': n.width = 1; break;
      case 'w': n.width = 2; break;
      case 'd': n.width = 4; break;
      case 'q': n.width = 8; break;
      case '(':
        n.kids = Parse(p);
        if (*p == ')') ++p;
        break;
      default: continue;  // blanks
    }
    out.push_back(std::move(n));
  }
  return out;
}

uint32_t AlignOf(const std::vector<Node>& nodes) {
  uint32_t a = 1;
  for (const Node& n : nodes) {
    const uint32_t k = n.width ? n.width : AlignOf(n.kids);
    if (k > a) a = k;
  }
  return a;
}

uint32_t RoundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

uint32_t SizeOf(const std::vector<Node>& nodes) {
  uint32_t off = 0;
  for (const Node& n : nodes) {
    const uint32_t a = n.width ? n.width : AlignOf(n.kids);
    const uint32_t each = n.width ? n.width : SizeOf(n.kids);
    off = RoundUp(off, a) + each * n.count;
  }
  return RoundUp(off, AlignOf(nodes));
}

// Structure (little-endian, aligned) to wire (big-endian, packed).
void Encode(const std::vector<Node>& nodes, const uint8_t* s, uint32_t& so,
            std::vector<uint8_t>& wire) {
  const uint32_t start = so;
  for (const Node& n : nodes) {
    const uint32_t a = n.width ? n.width : AlignOf(n.kids);
    so = start + RoundUp(so - start, a);
    for (uint32_t i = 0; i < n.count; ++i) {
      if (!n.width) {
        Encode(n.kids, s, so, wire);
        continue;
      }
      uint8_t be[8];
      switch (n.width) {
        case 1: be[0] = s[so]; break;
        case 2: ce::put_be16(be, ce::get_le16(s + so)); break;
        case 4: ce::put_be32(be, ce::get_le32(s + so)); break;
        default: ce::put_be64(be, ce::get_le64(s + so)); break;
      }
      wire.insert(wire.end(), be, be + n.width);
      so += n.width;
    }
  }
  so = start + RoundUp(so - start, AlignOf(nodes));
}

// Wire to structure; false when the wire ends before the fields do.
bool Decode(const std::vector<Node>& nodes, const uint8_t* w, uint32_t wlen, uint32_t& wo,
            uint8_t* s, uint32_t& so) {
  const uint32_t start = so;
  for (const Node& n : nodes) {
    const uint32_t a = n.width ? n.width : AlignOf(n.kids);
    so = start + RoundUp(so - start, a);
    for (uint32_t i = 0; i < n.count; ++i) {
      if (!n.width) {
        if (!Decode(n.kids, w, wlen, wo, s, so)) return false;
        continue;
      }
      if (wlen - wo < n.width) return false;
      switch (n.width) {
        case 1: s[so] = w[wo]; break;
        case 2: ce::put_le16(s + so, ce::get_be16(w + wo)); break;
        case 4: ce::put_le32(s + so, ce::get_be32(w + wo)); break;
        default: ce::put_le64(s + so, ce::get_be64(w + wo)); break;
      }
      wo += n.width;
      so += n.width;
    }
  }
  so = start + RoundUp(so - start, AlignOf(nodes));
  return true;
}

enum Kind : uint8_t {
  kFields,          // the layout, both ways
  kDecodeOnly,      // the layout when decoding; a plain copy when encoding
  kCopyPayload,     // structure = payload after the ID, any length
  kCopyFixed,       // structure = payload after the IDs, fixed size
  kFieldsOrLonger,  // kFields; a longer payload (a later chip's) decodes its first fields
};

struct Message {
  uint32_t id;
  uint32_t size;
  Kind kind;
  const char* layout;
};

// Field lists after SiRF's binary protocol reference; 8-byte fields are
// doubles. Message 232 sub 1 is 147 entries of a byte and a 16-bit value, so
// that its payload stays within what is decoded. Message 13 (a counted list) and 45 (two record
// forms) are handled in code below.
const Message kMessages[] = {
    {2, 44, kFieldsOrLonger, "dddwwwbbbwdb12b"},
    {4, 204, kFieldsOrLonger, "wdb12(bbbw10b)"},
    {5, 52, kFields, "dwwdwwddddw10bbbww"},
    {6, 0, kCopyPayload, ""},
    {7, 24, kFields, "wdbddd"},
    {8, 44, kDecodeOnly, "bb10d"},
    {9, 8, kFields, "wwww"},
    {14, 30, kFields, "bw12ww"},
    {15, 92, kFields, "b45w"},
    {18, 1, kFields, "b"},
    {20, 52, kFields, "12wdwdd3d"},
    {27, 64, kFields, "b12b2b12(bw)"},
    {28, 72, kFields, "bdbqqdqwb10bwwwbb"},
    {29, 28, kFields, "wwbddddd"},
    {30, 96, kFields, "bq3q3qqdbddd"},
    {41, 96, kFields, "wwwdwbbbbwddddddbwwwwwdddwddddwwbbb"},
    {50, 4, kFields, "bbbb"},
    {126, 16, kFields, "dddd"},
    {128, 24, kFields, "dddddwbb"},
    {129, 24, kFields, "b18bbbw"},
    {132, 1, kFields, "b"},
    {133, 12, kFields, "bdb"},
    {136, 14, kFields, "wbwwbbbbbb"},
    {137, 4, kFields, "bbbb"},
    {139, 4, kFields, "ww"},
    {140, 2, kFields, "bb"},
    {143, 1, kFields, "b"},
    {144, 1, kFields, "b"},
    {146, 1, kFields, "b"},
    {147, 2, kFields, "bb"},
    {150, 6, kFields, "www"},
    {151, 12, kDecodeOnly, "wwdd"},
    {166, 7, kFields, "bbbbbbb"},
    {167, 24, kFields, "dddwdd"},
    {170, 12, kFields, "bbbbdd"},
    {255, 0, kCopyPayload, ""},
    {54 | (1u << 8), 60, kFields, "15d"},
    {56 | (1u << 8), 12, kFields, "ddd"},
    {56 | (2u << 8), 12, kFields, "ddd"},
    {56 | (3u << 8), 256, kFields, "32(bbwwbb)"},
    {56 | (17u << 8), 20, kFields, "5d"},
    {56 | (255u << 8), 2, kFields, "w"},
    {161 | (1u << 8), 1, kFields, "b"},
    {161 | (2u << 8), 96, kFields, "24d"},
    {161 | (3u << 8), 0, kFields, ""},
    {161 | (6u << 8), 4, kCopyFixed, ""},
    {232 | (1u << 8), 588, kFields, "147(bw)"},
    {232 | (2u << 8), 4, kFields, "d"},
    {232 | (17u << 8), 1, kFields, "b"},
    {232 | (255u << 8), 4, kCopyFixed, ""},
};

constexpr uint32_t kVisibleList = 13;
constexpr uint32_t kVisibleSize = 194;  // count, pad, 32 entries of {b, w, w}
constexpr uint32_t kVisibleMax = 32;
constexpr uint32_t kDrData = 45;                        // one 11-byte record, or two of 55
constexpr uint32_t kEphemerisStatus4 = 56 | (4u << 8);  // decode only
constexpr uint32_t kEphemerisStatus4Size = 88;

const std::vector<Node>& LayoutOf(const char* text) {
  // Layouts are parsed once per text; the table is static, so keyed by address.
  static std::vector<std::pair<const char*, std::vector<Node>>>* cache = [] {
    auto* c = new std::vector<std::pair<const char*, std::vector<Node>>>;
    for (const Message& m : kMessages) {
      const char* p = m.layout;
      c->emplace_back(m.layout, Parse(p));
    }
    for (const char* extra : {"b2w", "ddwb", "bdddddddddddddw", "b12b12w12d"}) {
      const char* p = extra;
      c->emplace_back(extra, Parse(p));
    }
    return c;
  }();
  for (auto& e : *cache)
    if (e.first == text || std::strcmp(e.first, text) == 0) return e.second;
  static const std::vector<Node> none;
  return none;
}

const Message* Find(uint32_t id) {
  for (const Message& m : kMessages)
    if (m.id == id) return &m;
  return nullptr;
}

bool HasSubId(uint8_t id) { return id == 54 || id == 56 || id == 161 || id == 225 || id == 232; }

}  // namespace

uint16_t SirfChecksum(const uint8_t* bytes, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<uint16_t>(sum & 0x7FFF);
}

uint32_t SirfEncodeMessage(uint32_t id, const void* structure, uint32_t length, uint8_t* frame,
                           uint32_t capacity, uint32_t* frameLength) {
  if (frameLength) *frameLength = 0;
  const uint8_t* s = static_cast<const uint8_t*>(structure);
  std::vector<uint8_t> payload;
  payload.push_back(static_cast<uint8_t>(id));
  if (id > 255 || id == 225) payload.push_back(static_cast<uint8_t>(id >> 8));
  const Message* m = Find(id);
  if (id == kVisibleList) {
    if (length != kVisibleSize) return SIRF_STATUS_BAD_SIZE;
    const uint8_t count = s[0] > kVisibleMax ? kVisibleMax : s[0];
    payload.push_back(count);
    uint32_t so = 2;
    for (uint32_t i = 0; i < count; ++i) Encode(LayoutOf("b2w"), s, so, payload);
  } else if (id == kDrData) {
    if (length == 12) {
      uint32_t so = 0;
      Encode(LayoutOf("ddwb"), s, so, payload);
    } else if (length == 120) {
      uint32_t so = 0;
      for (int i = 0; i < 2; ++i) Encode(LayoutOf("bdddddddddddddw"), s, so, payload);
    } else {
      return SIRF_STATUS_BAD_SIZE;
    }
  } else if (m && (m->kind == kFields || m->kind == kFieldsOrLonger)) {
    if (length != m->size) return SIRF_STATUS_BAD_SIZE;
    uint32_t so = 0;
    Encode(LayoutOf(m->layout), s, so, payload);
  } else if (m && m->kind == kCopyFixed && length != m->size) {
    return SIRF_STATUS_BAD_SIZE;
  } else {
    payload.insert(payload.end(), s, s + length);
  }
  const uint32_t total = static_cast<uint32_t>(payload.size()) + SIRF_FRAME_OVERHEAD;
  if (!frame || total > capacity || payload.size() > 0x7FFF) return SIRF_STATUS_BAD_SIZE;
  frame[0] = 0xA0;
  frame[1] = 0xA2;
  ce::put_be16(frame + 2, static_cast<uint16_t>(payload.size()));
  std::memcpy(frame + 4, payload.data(), payload.size());
  ce::put_be16(frame + 4 + payload.size(),
               SirfChecksum(payload.data(), static_cast<uint32_t>(payload.size())));
  frame[total - 2] = 0xB0;
  frame[total - 1] = 0xB3;
  if (frameLength) *frameLength = total;
  return SIRF_STATUS_OK;
}

uint32_t SirfDecodeMessage(const uint8_t* payload, uint32_t length, uint32_t* messageId,
                           void* structure, uint32_t capacity, uint32_t* structureLength) {
  auto fail = [&](uint32_t status) {
    if (messageId) *messageId = 0;
    if (structureLength) *structureLength = 0;
    return status;
  };
  if (!payload || length == 0 || length > SIRF_MAX_DECODE_PAYLOAD || !structure)
    return fail(SIRF_STATUS_BAD_PAYLOAD);
  uint32_t id = payload[0];
  uint32_t wo = 1;
  if (HasSubId(payload[0])) {
    if (length < 2) return fail(SIRF_STATUS_BAD_PAYLOAD);
    id |= static_cast<uint32_t>(payload[1])
          << 8;  // byteorder-ok: the sub-ID joins the code, no field
    wo = 2;
  }
  uint8_t* s = static_cast<uint8_t*>(structure);
  uint32_t size = 0;
  const Message* m = Find(id);
  // The output must hold the structure this payload decodes to.
  uint32_t need = length - wo;
  if (id == kVisibleList)
    need = kVisibleSize;
  else if (id == kDrData)
    need = length == 111 ? 120 : 12;
  else if (id == kEphemerisStatus4)
    need = kEphemerisStatus4Size;
  else if (m && m->kind != kCopyPayload)
    need = m->size;
  if (capacity < need) return fail(SIRF_STATUS_BAD_SIZE);
  if (id == kVisibleList) {
    std::memset(s, 0, kVisibleSize);
    if (length < 2) return fail(SIRF_STATUS_BAD_PAYLOAD);
    const uint8_t count = payload[wo++] > kVisibleMax ? kVisibleMax : payload[wo - 1];
    s[0] = count;
    uint32_t so = 2;
    for (uint32_t i = 0; i < count; ++i)
      if (!Decode(LayoutOf("b2w"), payload, length, wo, s, so))
        return fail(SIRF_STATUS_BAD_PAYLOAD);
    size = kVisibleSize;
  } else if (id == kDrData) {
    uint32_t so = 0;
    if (length == 12) {
      Decode(LayoutOf("ddwb"), payload, length, wo, s, so);
      size = 12;
    } else if (length == 111) {
      for (int i = 0; i < 2; ++i) Decode(LayoutOf("bdddddddddddddw"), payload, length, wo, s, so);
      size = 120;
    } else {
      if (messageId) *messageId = 0;
      if (structureLength) *structureLength = 0;
      return SIRF_STATUS_BAD_SIZE;
    }
  } else if (id == kEphemerisStatus4) {
    // 1 byte, then 12 wire entries of {satellite, 16-bit, 32-bit}, stored
    // as three arrays.
    std::memset(s, 0, kEphemerisStatus4Size);
    if (length - wo < 1 + 12 * 7) return fail(SIRF_STATUS_BAD_PAYLOAD);
    s[0] = payload[wo++];
    for (uint32_t i = 0; i < 12; ++i, wo += 7) {
      s[1 + i] = payload[wo];
      ce::put_le16(s + 14 + 2 * i, ce::get_be16(payload + wo + 1));
      ce::put_le32(s + 40 + 4 * i, ce::get_be32(payload + wo + 3));
    }
    size = kEphemerisStatus4Size;
  } else if (m && (m->kind == kFields || m->kind == kDecodeOnly || m->kind == kFieldsOrLonger)) {
    std::memset(s, 0, m->size);
    uint32_t so = 0;
    if (!Decode(LayoutOf(m->layout), payload, length, wo, s, so))
      return fail(SIRF_STATUS_BAD_PAYLOAD);
    size = m->size;
    if (m->kind == kFieldsOrLonger) wo = length;  // the tail of a later chip's message
  } else {
    size = length - wo;
    if (m && m->kind == kCopyFixed && size != m->size) return fail(SIRF_STATUS_BAD_PAYLOAD);
    std::memcpy(s, payload + wo, size);
    wo = length;
  }
  if (wo != length) return fail(SIRF_STATUS_BAD_PAYLOAD);
  if (messageId) *messageId = id;
  if (structureLength) *structureLength = size;
  if (id == 8) SirfClmSend(8, s, size);
  return SIRF_STATUS_OK;
}
