// Editing an Exif APP1 segment in memory. Every edit is a run of inserts
// and cuts of TIFF bytes; before each, the layout is parsed again and every
// offset field at or beyond the place moves by the amount, so the offsets
// of IFD0, IFD1 (its thumbnail too), the Exif IFD and the GPS IFD stay
// right whatever order the blocks come in.
#include "exifedit.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"

namespace exifedit {
namespace {

constexpr int64_t kSegmentMax = 65535 + 2;

// Tags whose value field is an offset (always, or when the data does not
// fit in four bytes).
bool AlwaysOffset(uint32_t tag) {
  return tag == 273 || tag == 513 || tag == kTagExifIfd || tag == 40965;
}

bool MainIfdOffsetTag(uint32_t tag) {
  static const uint32_t kTags[] = {258, 270, 271, 272, 273, 279, 282, 283, 284,   301,
                                   305, 306, 315, 318, 319, 513, 529, 532, 33432, 34665};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

bool ExifIfdOffsetTag(uint32_t tag) {
  static const uint32_t kTags[] = {33434, 33437, 34852, 34855, 34856, 36867, 36868, 37122,
                                   37386, 37500, 37510, 40964, 40965, 41483, 41484, 41486,
                                   41487, 41493, 41730, 41988, 41991, 41995, 42016};
  if (tag >= 37377 && tag <= 37382) return true;
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

bool GpsIfdOffsetTag(uint32_t tag) {
  if (tag < 2 || tag > 29) return false;
  static const uint32_t kInline[] = {3, 5, 9, 10, 12, 14, 16, 19, 21, 23, 25};
  return std::find(std::begin(kInline), std::end(kInline), tag) == std::end(kInline);
}

enum class Kind { Main, Exif, Gps };

bool IsOffsetField(Kind kind, const Entry& e) {
  const bool listed = kind == Kind::Main   ? MainIfdOffsetTag(e.tag)
                      : kind == Kind::Exif ? ExifIfdOffsetTag(e.tag)
                                           : GpsIfdOffsetTag(e.tag);
  if (!listed) return false;
  return AlwaysOffset(e.tag) || DataSize(e.type, e.count) > 4;
}

// Reads the IFD at the TIFF offset. Strict: its table must lie inside the
// segment (with the next-IFD word when `nextWord`). Lenient: the entries
// that fit are kept.
bool ReadIfd(const Bytes& seg, uint32_t offset, bool be, bool strict, bool nextWord, Ifd* ifd) {
  const int64_t size = static_cast<int64_t>(seg.size());
  const int64_t at = kTiff + offset;
  *ifd = Ifd{};
  // No IFD starts inside the 8-byte TIFF header: one that did would be
  // moved by edits of the header's own offset word.
  if (offset < 8) return false;
  const int64_t room = size - at - 2 - (nextWord ? 4 : 0);
  if (room < 0) return false;
  uint32_t count = Get16(seg, at, be);
  if (count > room / 12) {
    if (strict) return false;
    count = static_cast<uint32_t>(room / 12);
  }
  ifd->at = at;
  ifd->count = count;
  for (uint32_t i = 0; i < ifd->count; ++i) {
    const int64_t p = at + 2 + 12 * static_cast<int64_t>(i);
    ifd->entries.push_back({p, Get16(seg, p, be), Get16(seg, p + 2, be), Get32(seg, p + 4, be),
                            Get32(seg, p + 8, be)});
  }
  return true;
}

void AddFields(Layout* l, const Ifd& ifd, Kind kind) {
  for (const Entry& e : ifd.entries)
    if (IsOffsetField(kind, e)) l->fields.push_back(e.at + 8);
}

void SetLength(Bytes& seg) { ce::put_be16(&seg[2], static_cast<uint16_t>(seg.size() - 2)); }

// Every offset field whose value is at least `from` moves by delta.
void Shift(Bytes& seg, const Layout& l, int64_t from, int64_t delta) {
  for (int64_t p : l.fields) {
    const uint32_t v = Get32(seg, p, l.be);
    if (v >= from) Put32(seg, p, static_cast<uint32_t>(v + delta), l.be);
  }
}

int32_t Insert(Bytes& seg, int64_t tiffAt, const Bytes& bytes, bool skipGps = false) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true, skipGps)) return s;
  if (tiffAt < 0 || kTiff + tiffAt > static_cast<int64_t>(seg.size())) return 1;
  if (static_cast<int64_t>(seg.size() + bytes.size()) > kSegmentMax) return 1;
  Shift(seg, l, tiffAt, static_cast<int64_t>(bytes.size()));
  seg.insert(seg.begin() + kTiff + tiffAt, bytes.begin(), bytes.end());
  SetLength(seg);
  return 0;
}

int32_t Cut(Bytes& seg, int64_t tiffAt, int64_t n, bool skipGps = false) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true, skipGps)) return s;
  if (tiffAt < 0 || n < 0 || kTiff + tiffAt + n > static_cast<int64_t>(seg.size())) return 1;
  Shift(seg, l, tiffAt + n, -n);
  seg.erase(seg.begin() + kTiff + tiffAt, seg.begin() + kTiff + tiffAt + n);
  SetLength(seg);
  return 0;
}

Bytes EntryBytes(uint32_t tag, uint32_t type, uint32_t count, const uint8_t* inl, int32_t n,
                 uint32_t value, bool be) {
  Bytes b(12, 0);
  Put16(b, 0, tag, be);
  Put16(b, 2, type, be);
  Put32(b, 4, count, be);
  if (inl)
    std::memcpy(&b[8], inl, static_cast<size_t>(n));
  else
    Put32(b, 8, value, be);
  return b;
}

// The slot of a new GPS entry: before the first entry with a higher tag.
int64_t SortedSlot(const Ifd& gps, uint32_t tag) {
  for (const Entry& e : gps.entries)
    if (e.tag > tag) return e.at;
  return gps.entriesEnd();
}

// An entry with its value inline: overwritten when the tag exists, else
// inserted in tag order.
int32_t SetInline(Bytes& seg, uint32_t tag, uint32_t type, uint32_t count, const uint8_t* v,
                  int32_t n) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  const Bytes e = EntryBytes(tag, type, count, v, n, 0, l.be);
  if (const Entry* old = Find(l.gps, tag)) {
    // Out-of-line data of a malformed old entry goes first.
    if (DataSize(old->type, old->count) > 4) {
      if (const int32_t s = RemoveGpsEntry(seg, tag)) return s;
      return SetInline(seg, tag, type, count, v, n);
    }
    std::copy(e.begin(), e.end(), seg.begin() + old->at);
    return 0;
  }
  const int64_t slot = SortedSlot(l.gps, tag);
  if (const int32_t s = Insert(seg, slot - kTiff, e)) return s;
  Put16(seg, l.gps.at, l.gps.count + 1, l.be);
  return 0;
}

// An entry with out-of-line data: the data overwritten in place when the
// old entry has the same type and count and its data lies inside the
// segment; otherwise the old entry goes and a new one points at data
// appended at the end of the GPS block (before IFD1).
int32_t SetData(Bytes& seg, uint32_t tag, uint32_t type, uint32_t count, const Bytes& data) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  if (const Entry* old = Find(l.gps, tag)) {
    const int64_t at = kTiff + old->value;
    if (old->type == type && old->count == count &&
        at + static_cast<int64_t>(data.size()) <= static_cast<int64_t>(seg.size()) &&
        at >= kTiff + 8) {
      std::copy(data.begin(), data.end(), seg.begin() + at);
      return 0;
    }
    if (const int32_t s = RemoveGpsEntry(seg, tag)) return s;
    if (const int32_t s = Parse(seg, &l, true)) return s;
  }
  const int64_t t = l.t - kTiff;
  if (const int32_t s = Insert(seg, t, data)) return s;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  const int64_t slot = SortedSlot(l.gps, tag);
  const int64_t dataAt = slot - kTiff <= t ? t + 12 : t;
  if (const int32_t s =
          Insert(seg, slot - kTiff,
                 EntryBytes(tag, type, count, nullptr, 0, static_cast<uint32_t>(dataAt), l.be)))
    return s;
  Put16(seg, l.gps.at, l.gps.count + 1, l.be);
  return 0;
}

Bytes Rationals(const int32_t* v, int32_t n, bool be) {
  Bytes b(8 * static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    // Seconds carry three decimals.
    const bool seconds = n == 3 && i == 2;
    Put32(b, 8 * i, static_cast<uint32_t>(v[i]) * (seconds ? 1000u : 1u), be);
    Put32(b, 8 * i + 4, seconds ? 1000u : 1u, be);
  }
  return b;
}

}  // namespace

uint32_t Get16(const Bytes& seg, int64_t at, bool be) {
  return be ? ce::get_be16(&seg[at]) : ce::get_le16(&seg[at]);
}
uint32_t Get32(const Bytes& seg, int64_t at, bool be) {
  return be ? ce::get_be32(&seg[at]) : ce::get_le32(&seg[at]);
}
void Put16(Bytes& seg, int64_t at, uint32_t v, bool be) {
  if (be)
    ce::put_be16(&seg[at], static_cast<uint16_t>(v));
  else
    ce::put_le16(&seg[at], static_cast<uint16_t>(v));
}
void Put32(Bytes& seg, int64_t at, uint32_t v, bool be) {
  if (be)
    ce::put_be32(&seg[at], v);
  else
    ce::put_le32(&seg[at], v);
}

int64_t DataSize(uint32_t type, uint32_t count) {
  static const int64_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  if (type >= sizeof(kSizes) / sizeof(kSizes[0])) return 0;
  return kSizes[type] * count;
}

const Entry* Find(const Ifd& ifd, uint32_t tag) {
  for (const Entry& e : ifd.entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

int32_t Parse(const Bytes& seg, Layout* l, bool strict, bool skipGps) {
  *l = Layout{};
  const int64_t size = static_cast<int64_t>(seg.size());
  if (size < kTiff + 8) return 1;
  if (seg[10] == 'M' && seg[11] == 'M')
    l->be = true;
  else if (seg[10] == 'I' && seg[11] == 'I')
    l->be = false;
  else
    return kExifBadByteOrder;
  l->t = size;
  l->fields.push_back(14);
  // IFD0 and IFD1 carry their next-IFD word.
  if (!ReadIfd(seg, Get32(seg, 14, l->be), l->be, true, true, &l->ifd0)) return 1;
  AddFields(l, l->ifd0, Kind::Main);
  const int64_t end0 = l->ifd0.entriesEnd();
  if (const uint32_t next = Get32(seg, end0, l->be)) {
    if (ReadIfd(seg, next, l->be, true, true, &l->ifd1)) {
      l->fields.push_back(end0);
      AddFields(l, l->ifd1, Kind::Main);
      l->t = l->ifd1.at;
      if (Get32(seg, l->ifd1.entriesEnd(), l->be) != 0) l->fields.push_back(l->ifd1.entriesEnd());
    } else if (strict) {
      return 1;
    }
  }
  if (const Entry* e = Find(l->ifd0, kTagExifIfd)) {
    if (ReadIfd(seg, e->value, l->be, strict, false, &l->exif))
      AddFields(l, l->exif, Kind::Exif);
    else if (strict)
      return 1;
  }
  if (const Entry* e = Find(l->ifd0, kTagGpsIfd)) {
    l->fields.push_back(e->at + 8);
    if (!skipGps) {
      if (ReadIfd(seg, e->value, l->be, strict, false, &l->gps))
        AddFields(l, l->gps, Kind::Gps);
      else if (strict)
        return 1;
    }
  }
  // One field reached from two IFDs still moves once.
  std::sort(l->fields.begin(), l->fields.end());
  l->fields.erase(std::unique(l->fields.begin(), l->fields.end()), l->fields.end());
  for (int64_t p : l->fields)
    if (p + 4 > size) return 1;
  return 0;
}

Bytes NewSegment(const ExifGpsInfo& info) {
  int32_t size = 0, n = 0;
  ExifGpsIfdSize(&info, &size, &n);
  Bytes b(static_cast<size_t>(kExifSegmentFixedBytes + size), 0);
  ExifWriteApp1Header(b.data(), 1, &info);
  ExifWriteFirstIfd(b.data(), 18, 1);
  ExifWriteGpsIfd(b.data(), 36, 1, &info);
  int32_t at = 38 + 12 * n;
  if (info.latitudePresent == 1) ExifWriteLatitudeData(b.data(), at, &info, 1), at += 24;
  if (info.longitudePresent == 1) ExifWriteLongitudeData(b.data(), at, &info, 1), at += 24;
  if (info.altitudePresent == 1) ExifWriteAltitudeData(b.data(), at, &info, 1), at += 8;
  if (ExifGpsAreaLength(&info) > 0) ExifWriteAreaData(b.data(), at, &info);
  return b;
}

namespace {

int32_t AddGpsTo(Bytes& seg, const ExifGpsInfo& info) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  int32_t size = 0, n = 0;
  ExifGpsIfdSize(&info, &size, &n);
  // The GPS IFD goes before IFD1; its offsets are those it has once the
  // pointer entry has pushed it 12 bytes further.
  const int64_t t = l.t - kTiff;
  const int64_t at = t + 12;
  // The pointer entry must come before the place of the new IFD.
  if (l.t < l.ifd0.entriesEnd() + 4) return 1;
  Bytes block(static_cast<size_t>(size), 0);
  uint8_t* b = block.data();
  const int32_t be = l.be ? 1 : 0;
  Put16(block, 0, static_cast<uint32_t>(n), l.be);
  ExifWriteGpsVersion(b, 2, be);
  int32_t entry = 14;
  int64_t data = at + 2 + 12 * n;
  int32_t dataAt = 2 + 12 * n;
  if (info.latitudePresent == 1) {
    ExifWriteLatitudeRef(b, entry, &info, be);
    ExifWriteLatitudeTag(b, entry + 12, static_cast<int32_t>(data), be);
    ExifWriteLatitudeData(b, dataAt, &info, be);
    entry += 24, data += 24, dataAt += 24;
  }
  if (info.longitudePresent == 1) {
    ExifWriteLongitudeRef(b, entry, &info, be);
    ExifWriteLongitudeTag(b, entry + 12, static_cast<int32_t>(data), be);
    ExifWriteLongitudeData(b, dataAt, &info, be);
    entry += 24, data += 24, dataAt += 24;
  }
  if (info.altitudePresent == 1) {
    ExifWriteAltitudeRef(b, entry, &info, be);
    ExifWriteAltitudeTag(b, entry + 12, static_cast<int32_t>(data), be);
    ExifWriteAltitudeData(b, dataAt, &info, be);
    entry += 24, data += 8, dataAt += 8;
  }
  if (ExifGpsAreaLength(&info) > 0) {
    ExifWriteAreaTag(b, entry, static_cast<int32_t>(data), &info, be);
    ExifWriteAreaData(b, dataAt, &info);
  }
  if (const int32_t s = Insert(seg, t, block)) return s;
  if (const int32_t s =
          Insert(seg, l.ifd0.entriesEnd() - kTiff,
                 EntryBytes(kTagGpsIfd, 4, 1, nullptr, 0, static_cast<uint32_t>(at), l.be)))
    return s;
  Put16(seg, l.ifd0.at, l.ifd0.count + 1, l.be);
  return 0;
}

int32_t UpdateGpsIn(Bytes& seg, const ExifGpsInfo& info) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  const bool be = l.be;
  const bool hadAltitudeRef = Find(l.gps, 5) != nullptr;
  if (!Find(l.gps, 0)) {
    const uint8_t v[4] = {2, 2, 0, 0};
    if (const int32_t s = SetInline(seg, 0, 1, 4, v, 4)) return s;
  }
  struct Coordinate {
    int32_t present, d, m, s, ref;
    uint32_t tag;
  };
  const Coordinate coords[] = {{info.latitudePresent, info.latitudeDegrees, info.latitudeMinutes,
                                info.latitudeSeconds, info.latitudeRef, 2},
                               {info.longitudePresent, info.longitudeDegrees, info.longitudeMinutes,
                                info.longitudeSeconds, info.longitudeRef, 4}};
  for (const Coordinate& c : coords) {
    if (c.present != 1) continue;
    const uint8_t letter[2] = {static_cast<uint8_t>(c.ref & 0xFF), 0};
    if (const int32_t s = SetInline(seg, c.tag - 1, 2, 2, letter, 2)) return s;
    const int32_t v[3] = {c.d, c.m, c.s};
    if (const int32_t s = SetData(seg, c.tag, 5, 3, Rationals(v, 3, be))) return s;
  }
  if (info.altitudePresent == 1) {
    // In place the reference says "below" only under 0; a new one at 0 too.
    const uint8_t below = hadAltitudeRef ? info.altitude < 0 : info.altitude <= 0;
    if (const int32_t s = SetInline(seg, 5, 1, 1, &below, 1)) return s;
    const int32_t magnitude = info.altitude < 0 ? -info.altitude : info.altitude;
    if (const int32_t s = SetData(seg, 6, 5, 1, Rationals(&magnitude, 1, be))) return s;
  }
  const int32_t area = ExifGpsAreaLength(&info);
  if (area > 0) {
    if (const int32_t s = RemoveGpsEntry(seg, 28)) return s;
    Bytes text(info.areaText, info.areaText + area);
    text.push_back(0);
    const uint32_t count = static_cast<uint32_t>(area + 1);
    // Four bytes or fewer sit in the entry, where TIFF readers look.
    if (const int32_t s = ExifGpsAreaInline(&info) ? SetInline(seg, 28, 7, count, text.data(),
                                                               static_cast<int32_t>(count))
                                                   : SetData(seg, 28, 7, count, text))
      return s;
  }
  return 0;
}

// A growing edit is a run of inserts, any of which the segment's 16-bit
// length can refuse: it runs on a copy, so a refusal changes nothing.
template <typename Edit>
int32_t Whole(Bytes& seg, Edit edit) {
  Bytes edited = seg;
  if (const int32_t s = edit(edited)) return s;
  seg.swap(edited);
  return 0;
}

}  // namespace

int32_t AddGps(Bytes& seg, const ExifGpsInfo& info) {
  return Whole(seg, [&](Bytes& b) { return AddGpsTo(b, info); });
}

int32_t UpdateGps(Bytes& seg, const ExifGpsInfo& info) {
  return Whole(seg, [&](Bytes& b) { return UpdateGpsIn(b, info); });
}

int32_t RemoveGpsEntry(Bytes& seg, uint32_t tag) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  const Entry* e = Find(l.gps, tag);
  if (!e) return 0;
  const int64_t d = DataSize(e->type, e->count);
  if (d > 4 && kTiff + e->value + d <= static_cast<int64_t>(seg.size()) &&
      kTiff + e->value >= e->at + 12) {
    // The data goes first; it lies after the entry, which stays put.
    if (const int32_t s = Cut(seg, e->value, d)) return s;
    if (const int32_t s = Parse(seg, &l, true)) return s;
    e = Find(l.gps, tag);
    if (!e) return 1;
  }
  const int64_t at = e->at;
  if (const int32_t s = Cut(seg, at - kTiff, 12)) return s;
  Put16(seg, l.gps.at, l.gps.count - 1, l.be);
  return 0;
}

int32_t RemoveGpsIfd(Bytes& seg) {
  Layout l;
  if (const int32_t s = Parse(seg, &l, true)) return s;
  if (!l.gps.at) return 0;
  // The IFD and its data, as TIFF ranges, removed from the highest down
  // once the pointer no longer leads to them.
  struct Range {
    int64_t from, to;
  };
  std::vector<Range> ranges;
  int64_t end = l.gps.entriesEnd();
  // A zero next-IFD word that no field points at belongs to the IFD.
  const int64_t after = end - kTiff;
  if (end + 4 <= static_cast<int64_t>(seg.size()) && Get32(seg, end, l.be) == 0 && end + 4 <= l.t) {
    bool pointedAt = false;
    for (int64_t p : l.fields) pointedAt |= Get32(seg, p, l.be) == after;
    if (!pointedAt) end += 4;
  }
  ranges.push_back({l.gps.at - kTiff, end - kTiff});
  for (const Entry& e : l.gps.entries) {
    const int64_t d = DataSize(e.type, e.count);
    if (d > 4 && kTiff + e.value + d <= static_cast<int64_t>(seg.size()) && e.value >= 8)
      ranges.push_back({e.value, e.value + d});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.from < b.from; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    if (!merged.empty() && r.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, r.to);
    else
      merged.push_back(r);
  }
  // The pointer entry first: then no parse looks for the GPS IFD.
  const Entry* pointer = Find(l.ifd0, kTagGpsIfd);
  const int64_t pointerAt = pointer->at - kTiff;
  if (const int32_t s = Cut(seg, pointerAt, 12, true)) return s;
  Put16(seg, l.ifd0.at, l.ifd0.count - 1, l.be);
  for (auto r = merged.rbegin(); r != merged.rend(); ++r) {
    // Ranges past the pointer entry moved down with it.
    const int64_t shift = r->from >= pointerAt + 12 ? 12 : 0;
    if (r->from < pointerAt + 12 && r->to > pointerAt) return 1;
    if (const int32_t s = Cut(seg, r->from - shift, r->to - r->from, true)) return s;
  }
  return 0;
}

}  // namespace exifedit
