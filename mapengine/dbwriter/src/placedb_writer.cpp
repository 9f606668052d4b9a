// Place database writer: lays the groups out as consecutive record types,
// one data file each, every record a 6-byte header (type word, own address)
// followed by its data part.
#include "dbwriter/placedb_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace dbw {

// Packs the range into one word: distance in bits 0 to 11, falling flag in bit 12, start in bits
// 13 to 28, parity from bit 29. The distance must stay below 4096 and the start below 65536, or
// they run into the next part. From 10 down to 4 with parity 0 gives 6 + 4096 + 81920 = 86022.
uint32_t RangeWord(uint32_t first, uint32_t last, uint32_t parity) {
  const uint32_t falls = last < first ? 1u : 0u;
  const uint32_t span = falls ? first - last : last - first;
  return span | (falls << 12) | (first << 13) | (parity << 29);
}

// Moves the top byte down one bit to make room for the mark in bit 31, which costs bit 23 of the
// input; the low part must therefore stay below 0x800000. 0x05001234 becomes 0x82801234.
uint32_t PackedStreamPosition(uint32_t position) {
  return 0x80000000u | ((position >> 24) << 23) | (position & 0x7FFFFFu);
}

Bytes RangeAttributeList(const std::vector<uint32_t>& words) {
  Bytes list;
  for (uint32_t word : words) {
    list.push_back(0);  // the range type
    for (int k = 3; k >= 0; --k) list.push_back(static_cast<uint8_t>(word >> (8 * k)));
  }
  list.push_back(0xFF);
  return list;
}

namespace {

constexpr int16_t kHeader = 6;
constexpr int16_t kPageSize = 1024;

Bytes Le32(uint32_t v) {
  Bytes b(4);
  ce::put_le32(b.data(), v);
  return b;
}

}  // namespace

// Call this before adding texts: putting a record in front moves each text one record on, while
// references already returned keep the old number. kTextBytes has to hold the 39 words, 156 bytes.
void PlaceTextStore::SetLetterIndex(const std::array<uint32_t, 39>& firstRows) {
  // The letter index fills record 1 on its own; texts start at record 2.
  Bytes head(kTextBytes, 0);
  for (size_t i = 0; i < firstRows.size(); ++i) ce::put_le32(head.data() + 4 * i, firstRows[i]);
  head.insert(head.end(), bytes_.begin(), bytes_.end());
  bytes_ = head;
}

// Bytes are appended without regard to record limits, so a text may run on into the next record.
// The reference holds the offset within the record in the top byte and the record number, counted
// from 1, below it: position 0 gives 0x00000001, position kTextBytes + 5 gives 0x05000002.
uint32_t PlaceTextStore::AddBytes(const Bytes& bytes) {
  uint32_t at = static_cast<uint32_t>(bytes_.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return ((at % kTextBytes) << 24) | (at / kTextBytes + 1);
}

uint32_t PlaceTextStore::Add(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return AddBytes(b);
}

// Cuts the store's byte stream into fixed records, the last one filled up with zeros. An empty
// store still adds a type without records, so the numbers of later types do not change.
void PlaceDbWriter::AddTextType(const PlaceTextStore& store) {
  Type t;
  t.dataLength = static_cast<int16_t>(PlaceTextStore::kTextBytes);
  t.fields.push_back({'n', 'c', t.dataLength, {t.dataLength, 0, 0}, 0, 0, 0});
  const Bytes& b = store.bytes();
  for (size_t at = 0; at < b.size(); at += PlaceTextStore::kTextBytes) {
    Bytes r(PlaceTextStore::kTextBytes, 0);
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() +
                  static_cast<std::ptrdiff_t>(std::min(b.size(), at + PlaceTextStore::kTextBytes)),
              r.begin());
    t.records.push_back(r);
  }
  types_.push_back(t);
}

void PlaceDbWriter::AddPlaceLayer(const PlaceLayerGroup& g) {
  Type index;
  int16_t at = 0;
  auto field = [&](char type, int16_t length, uint16_t flags) {
    index.fields.push_back(
        {'n', type, length, {type == 'c' ? length : int16_t(0), 0, 0}, at, 0, flags});
    at = static_cast<int16_t>(at + length);
  };
  field('l', 4, 4);  // name reference
  field('l', 4, 0);  // occurrence word
  field('s', 2, 0);  // occurrence count
  field('c', 1, 0);  // kind byte
  // The fixed fields take 11 bytes and field indices 0 to 3; extra columns start at offset 11 and
  // index 4, which the copy loop below relies on.
  for (const PlaceColumn& c : g.columns) field(c.type, c.length, c.flags);
  index.dataLength = at;
  for (const PlaceIndexRow& row : g.rows) {
    Bytes r(static_cast<size_t>(at), 0);
    ce::put_le32(r.data(), row.name);
    ce::put_le32(r.data() + 4, static_cast<uint32_t>(row.occurrenceWord));
    ce::put_le16(r.data() + 8, static_cast<uint16_t>(row.occurrenceCount));
    r[10] = row.kind;
    // Columns a row lacks stay zero, surplus ones are ignored, and a value longer than its column
    // is cut.
    for (size_t i = 0; i < g.columns.size() && i < row.columns.size(); ++i) {
      const FieldEntry& f = index.fields[4 + i];
      std::copy_n(row.columns[i].begin(),
                  std::min(row.columns[i].size(), static_cast<size_t>(f.length)),
                  r.begin() + f.offset);
    }
    index.records.push_back(r);
  }
  types_.push_back(index);

  Type occ;
  occ.dataLength = 8;
  occ.fields.push_back({'n', 'l', 4, {0, 0, 0}, 0, 0, 4});
  occ.fields.push_back({'n', 's', 2, {0, 0, 0}, 4, 0, 0});
  for (const auto& o : g.occurrences) {
    Bytes r(8, 0);
    ce::put_le32(r.data(), o.first);
    ce::put_le16(r.data() + 4, static_cast<uint16_t>(o.second));
    occ.records.push_back(r);
  }
  types_.push_back(occ);
  AddTextType(g.texts);
}

// The order of the types is fixed: rows, texts, then on request the name pairs, places and their
// texts, with the mapping last so that leaving it out shifts no other number in the group.
void PlaceDbWriter::AddZip(const PlaceZipGroup& g) {
  Type rows;
  int n = g.fourFields ? 4 : 2;
  rows.dataLength = static_cast<int16_t>(4 * n);
  for (int i = 0; i < n; ++i) {
    rows.fields.push_back({'n', 'l', 4, {0, 0, 0}, static_cast<int16_t>(4 * i), 0, 4});
  }
  for (const auto& row : g.rows) {
    Bytes r;
    for (int i = 0; i < n; ++i) {
      Bytes w = Le32(row[static_cast<size_t>(i)]);
      r.insert(r.end(), w.begin(), w.end());
    }
    rows.records.push_back(r);
  }
  types_.push_back(rows);
  AddTextType(g.texts);
  if (!g.withPlaceIndex) return;
  const PlaceIndexPart& p = g.placeIndex;
  auto pairs = [&](const std::vector<std::array<uint32_t, 2>>& list) {
    Type t;
    t.dataLength = 8;
    t.fields.push_back({'n', 'l', 4, {0, 0, 0}, 0, 0, 4});
    t.fields.push_back({'n', 'l', 4, {0, 0, 0}, 4, 0, 4});
    for (const auto& w : list) {
      Bytes r = Le32(w[0]);
      Bytes b = Le32(w[1]);
      r.insert(r.end(), b.begin(), b.end());
      t.records.push_back(r);
    }
    types_.push_back(t);
  };
  pairs(p.names);
  Type places;
  // Three integers make 12 bytes; the two floats, when wanted, follow at 12 and 16 for 20 bytes.
  int fieldCount = p.coordinates ? 5 : 3;
  places.dataLength = static_cast<int16_t>(4 * fieldCount);
  for (int i = 0; i < fieldCount; ++i) {
    places.fields.push_back(
        {'n', i < 3 ? 'l' : 'f', 4, {0, 0, 0}, static_cast<int16_t>(4 * i), 0, 0});
  }
  for (const auto& pl : p.places) {
    Bytes r(static_cast<size_t>(places.dataLength), 0);
    ce::put_le32(r.data(), pl.zipRef);
    ce::put_le32(r.data() + 4, static_cast<uint32_t>(pl.value1));
    ce::put_le32(r.data() + 8, static_cast<uint32_t>(pl.value2));
    if (p.coordinates) {
      ce::put_le_f32(r.data() + 12, pl.x);
      ce::put_le_f32(r.data() + 16, pl.y);
    }
    places.records.push_back(r);
  }
  types_.push_back(places);
  AddTextType(p.texts);
  if (p.mapping) pairs(p.mappings);
}

void PlaceDbWriter::AddAttributes(const PlaceAttributeGroup& g) {
  Type table;
  table.dataLength = 8;
  table.fields.push_back({'n', 'l', 4, {0, 0, 0}, 0, 0, 4});
  table.fields.push_back({'n', 'c', 4, {4, 0, 0}, 4, 0, 0});
  for (const auto& t : g.types) {
    Bytes r = Le32(t.first);
    // The low 16 bits go into a character field high byte first, then two zeros: 0x1234 is stored
    // as 12 34 00 00.
    r.push_back(static_cast<uint8_t>(t.second >> 8));
    r.push_back(static_cast<uint8_t>(t.second & 0xFF));
    r.push_back(0);
    r.push_back(0);
    table.records.push_back(r);
  }
  types_.push_back(table);
  AddTextType(g.texts);
  AddTextType(g.values);
}

uint32_t PlaceRecordSetGroup::AddRowTexts(const std::string& name,
                                          const std::vector<std::string>& fields) {
  std::string all = name;
  for (const std::string& f : fields) all += "\t" + f;
  uint32_t a = texts.Add(all);
  // Row references count records from 0, while Add counts from 1, so a reference of 0x00000001
  // becomes 0. Only the low 24 bits are lowered; they are at least 1, so nothing is borrowed from
  // the offset byte.
  return (a & 0xFF000000u) | ((a & 0xFFFFFFu) - 1);
}

namespace {

// The built-in collation's character classes of a name's first byte.
uint32_t CharClass(uint8_t c) {
  // Digits give 1 to 10 and letters 12 to 37, so 'A' (65) gives 12. With 0, 11 and 38 for the
  // rest, the classes match the 39 slots of firstRows.
  const int u = std::toupper(c);
  if (u >= 'A' && u <= 'Z') return static_cast<uint32_t>(u - 53);
  if (u >= '0' && u <= '9') return static_cast<uint32_t>(u - 47);
  if (u < '0') return 0;
  if (u <= 0x40) return 11;
  return 38;
}

std::string Upper(std::string s) {
  // The cast to unsigned char matters, as toupper is undefined for negative values other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Rebuilds rows, texts and the categories' row ranges from scratch, and returns for each input
// entry its row number, counted from 1. For entries b and a of one category the result is {2, 1}.
// A bad category throws before anything is changed.
std::vector<uint32_t> PlaceRecordSetGroup::SetEntries(const std::vector<Entry>& entries) {
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (entries[i].category >= categories.size()) throw std::out_of_range("category");
    order[i] = i;
  }
  // Sorting by category first keeps a category's rows adjacent, so first, last and count describe
  // them fully; equal names keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (entries[a].category != entries[b].category)
      return entries[a].category < entries[b].category;
    return Upper(entries[a].name) < Upper(entries[b].name);
  });
  rows.clear();
  texts = PlaceTextStore();
  for (Category& c : categories) {
    c.count = c.first = c.last = 0;
    c.firstRows.fill(0);
  }
  std::vector<uint32_t> rowOf(entries.size());
  for (size_t i : order) {
    const Entry& e = entries[i];
    Category& c = categories[e.category];
    Row r;
    r.name = AddRowTexts(e.name, e.fields);
    r.object = e.object;
    r.part = e.part;
    r.category = c.code;
    r.subcategory = e.subcategory;
    rows.push_back(r);
    const uint32_t row = static_cast<uint32_t>(rows.size());
    rowOf[i] = row;
    if (c.count++ == 0) c.first = row;
    c.last = row;
    uint32_t& letter = c.firstRows[CharClass(e.name.empty() ? 0 : static_cast<uint8_t>(e.name[0]))];
    // Zero can mean unset because row numbers start at 1; only the first row of each class is
    // kept.
    if (letter == 0) letter = row;
  }
  return rowOf;
}

// Adds five types in a fixed order: categories, subcategories, rows, texts, labels. Record
// addresses are computed from the type count on entry, so changing the order of the pushes below
// would break them.
void PlaceDbWriter::AddRecordSet(const PlaceRecordSetGroup& g) {
  const int16_t base = static_cast<int16_t>(types_.size());
  const uint32_t catFile = static_cast<uint32_t>(base), subFile = catFile + 1,
                 labelFile = catFile + 4;
  constexpr int kCat = 200, kSub = 192, kLabel = 28;
  // Pointer areas follow the data each reader takes.
  constexpr int kCatSubs = kCat, kCatLabels = kCat + 12, kSubMember = kSub, kSubLabels = kSub + 12,
                kLabelCat = kLabel, kLabelSub = kLabel + 12;
  Type cats, subs, rows, labels;
  // The 24 extra bytes are two 12-byte pointer areas. A category owns two sets, a subcategory is a
  // member of one and owns another, and a label has a member area for either kind of owner.
  cats.dataLength = kCat + 24;
  subs.dataLength = kSub + 24;
  rows.dataLength = 12;
  labels.dataLength = kLabel + 24;
  cats.fields.push_back({'n', 'c', kCat, {kCat, 0, 0}, 0, 0, 0});
  subs.fields.push_back({'n', 'c', kSub, {kSub, 0, 0}, 0, 0, 0});
  rows.fields.push_back({'n', 'c', 12, {12, 0, 0}, 0, 0, 0});
  labels.fields.push_back({'n', 'c', 26, {26, 0, 0}, 0, 0, 0});
  // Slot buffers with the 6-byte header, so the pointer helpers take slot
  // offsets; the header is cut off when stored.
  auto slot = [](int16_t length) { return Bytes(static_cast<size_t>(kHeader + length), 0); };
  std::vector<Bytes> catSlots, subSlots, labelSlots;
  // Appends one owner's labels and links them. As they go in without a gap, neighbours are simply
  // one address away; 0 ends the chain both ways. An empty list gives its owner a count, first and
  // last of 0.
  auto addLabels = [&](const std::vector<PlaceRecordSetGroup::Label>& list, uint32_t owner,
                       int ownerOffset, Bytes* ownerSlot, int memberOffset) {
    uint32_t first = 0, last = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      Bytes l = slot(labels.dataLength);
      std::copy_n(list[i].first.begin(), std::min<size_t>(list[i].first.size(), 25),
                  l.begin() + kHeader);
      l[kHeader + 25] = list[i].second;
      uint32_t addr = (labelFile << 24) | static_cast<uint32_t>(labelSlots.size() + 1);
      uint32_t prev = i ? addr - 1 : 0, next = i + 1 < list.size() ? addr + 1 : 0;
      PutMemberPointer(l.data(), kHeader + memberOffset, owner, prev, next);
      if (i == 0) first = addr;
      last = addr;
      labelSlots.push_back(l);
    }
    PutSetPointer(ownerSlot->data(), kHeader + ownerOffset, static_cast<uint32_t>(list.size()),
                  first, last);
  };
  for (size_t c = 0; c < g.categories.size(); ++c) {
    const auto& cat = g.categories[c];
    Bytes s = slot(cats.dataLength);
    uint8_t* d = s.data() + kHeader;
    ce::put_le32(d, cat.count);
    ce::put_le32(d + 4, cat.first);
    ce::put_le32(d + 8, cat.last);
    // The 39 words fill bytes 12 to 167, so the value follows at 168; the name's 25 bytes end
    // right before the code at 197.
    for (size_t i = 0; i < 39; ++i) ce::put_le32(d + 12 + 4 * i, cat.firstRows[i]);
    ce::put_le32(d + 168, cat.value);
    std::copy_n(cat.name.begin(), std::min<size_t>(cat.name.size(), 25), d + 172);
    d[197] = cat.code;
    uint32_t catAddr = (catFile << 24) | static_cast<uint32_t>(c + 1);
    addLabels(cat.labels, catAddr, kCatLabels, &s, kLabelCat);
    uint32_t first = 0, last = 0;
    for (size_t j = 0; j < cat.subcategories.size(); ++j) {
      const auto& sub = cat.subcategories[j];
      Bytes t = slot(subs.dataLength);
      std::copy_n(sub.name.begin(), std::min<size_t>(sub.name.size(), 60), t.begin() + kHeader);
      ce::put_le32(t.data() + kHeader + 184, sub.id);
      t[kHeader + 189] = sub.code;
      uint32_t addr = (subFile << 24) | static_cast<uint32_t>(subSlots.size() + 1);
      PutMemberPointer(t.data(), kHeader + kSubMember, catAddr, j ? addr - 1 : 0,
                       j + 1 < cat.subcategories.size() ? addr + 1 : 0);
      // This must come before the push_back, which stores a copy: addLabels still writes the label
      // pointers into t.
      addLabels(sub.labels, addr, kSubLabels, &t, kLabelSub);
      if (j == 0) first = addr;
      last = addr;
      subSlots.push_back(t);
    }
    PutSetPointer(s.data(), kHeader + kCatSubs, static_cast<uint32_t>(cat.subcategories.size()),
                  first, last);
    catSlots.push_back(s);
  }
  // Files writes each header itself and numbers records by their position here, which is what
  // makes the addresses built above match.
  for (const Bytes& s : catSlots) cats.records.emplace_back(s.begin() + kHeader, s.end());
  for (const Bytes& s : subSlots) subs.records.emplace_back(s.begin() + kHeader, s.end());
  for (const Bytes& s : labelSlots) labels.records.emplace_back(s.begin() + kHeader, s.end());
  for (const auto& r : g.rows) {
    Bytes b(12, 0);
    ce::put_le32(b.data(), r.name);
    ce::put_le32(b.data() + 4, r.object);
    ce::put_le16(b.data() + 8, static_cast<uint16_t>(r.part));
    b[10] = r.category;
    b[11] = r.subcategory;
    rows.records.push_back(b);
  }
  types_.push_back(cats);
  types_.push_back(subs);
  types_.push_back(rows);
  AddTextType(g.texts);
  types_.push_back(labels);
  auto set = [&](int16_t owner, int offset, int16_t member, int memberOffset) {
    // The set's first member index is members_.size() as it stands now, so the set must be pushed
    // before its member.
    sets_.push_back({0, owner, static_cast<int16_t>(kHeader + offset),
                     static_cast<int16_t>(members_.size()), 1, 0});
    members_.push_back({member, static_cast<int16_t>(kHeader + memberOffset), 0, 0});
  };
  set(base, kCatSubs, static_cast<int16_t>(base + 1), kSubMember);
  set(base, kCatLabels, static_cast<int16_t>(base + 4), kLabelCat);
  set(static_cast<int16_t>(base + 1), kSubLabels, static_cast<int16_t>(base + 4), kLabelSub);
}

std::vector<std::pair<std::string, Bytes>> PlaceDbWriter::Files(const std::string& name) const {
  Dictionary d;
  d.pageSize = kPageSize;
  std::vector<SlotFile> files;
  for (size_t i = 0; i < types_.size(); ++i) {
    const Type& t = types_[i];
    int16_t slot = static_cast<int16_t>(kHeader + t.dataLength);
    // Leaves out the 4 bytes at a page's start, as SlotFile::Image does. With 8 data bytes a slot
    // takes 14, and 1020 / 14 gives 72 a page.
    int16_t perPage = static_cast<int16_t>((kPageSize - 4) / slot);
    char ext[8];
    std::snprintf(ext, sizeof ext, ".d%02u", static_cast<unsigned>(i + 1));
    d.files.push_back({name + ext, 'c', 'd', perPage, slot, kPageSize, 0});
    RecordEntry r;
    r.file = static_cast<int16_t>(i);
    r.length = slot;
    r.dataOffset = kHeader;
    r.firstField = static_cast<int16_t>(d.fields.size());
    r.fieldCount = static_cast<int16_t>(t.fields.size());
    d.records.push_back(r);
    d.names.push_back("R" + std::to_string(i));
    for (size_t f = 0; f < t.fields.size(); ++f) {
      // Works on a copy: offsets in a Type count from the data part, dictionary offsets from the
      // slot's start, 6 bytes earlier.
      FieldEntry e = t.fields[f];
      e.offset = static_cast<int16_t>(e.offset + kHeader);
      e.record = static_cast<int16_t>(i);
      d.fields.push_back(e);
      d.names.push_back("F" + std::to_string(i) + "_" + std::to_string(f));
    }
    SlotFile sf(perPage, slot, kPageSize);
    for (const Bytes& data : t.records) {
      uint32_t s = sf.Add();
      PutRecordHeader(sf.Slot(s), static_cast<uint16_t>(i),
                      (static_cast<uint32_t>(i) << 24) | (s & 0xFFFFFFu));
      // The data has to fit in t.dataLength bytes, the room the slot has after its header.
      std::copy(data.begin(), data.end(), sf.Slot(s) + kHeader);
    }
    files.push_back(sf);
  }
  d.sets = sets_;
  d.members = members_;
  for (size_t i = 0; i < sets_.size(); ++i) d.names.push_back("S" + std::to_string(i));
  std::vector<std::pair<std::string, Bytes>> out;
  out.emplace_back(name + ".dbd", EncodeDictionary(d));
  for (size_t i = 0; i < files.size(); ++i) out.emplace_back(d.files[i].name, files[i].Image());
  return out;
}

// dir is joined to the name as it stands, so it must end in a separator unless empty. The first
// failure stops the run, and files written before it stay.
bool PlaceDbWriter::Write(const std::string& dir, const std::string& name) const {
  for (const auto& [file, bytes] : Files(name))
    if (!WriteFile(dir + file, bytes)) return false;
  return true;
}

}  // namespace dbw
