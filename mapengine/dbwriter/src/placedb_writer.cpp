// Place database writer: lays the groups out as consecutive record types,
// one data file each, every record a 6-byte header (type word, own address)
// followed by its data part.
#include "dbwriter/placedb_writer.h"

#include <algorithm>
#include <cstring>

namespace dbw {

namespace {

constexpr int16_t kHeader = 6;
constexpr int16_t kPageSize = 1024;

Bytes Le32(uint32_t v) {
  Bytes b(4);
  ce::put_le32(b.data(), v);
  return b;
}

}  // namespace

void PlaceTextStore::SetLetterIndex(const std::array<uint32_t, 39>& firstRows) {
  // The letter index fills record 1 on its own; texts start at record 2.
  Bytes head(kTextBytes, 0);
  for (size_t i = 0; i < firstRows.size(); ++i) ce::put_le32(head.data() + 4 * i, firstRows[i]);
  head.insert(head.end(), bytes_.begin(), bytes_.end());
  bytes_ = head;
}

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
  for (const PlaceColumn& c : g.columns) field(c.type, c.length, c.flags);
  index.dataLength = at;
  for (const PlaceIndexRow& row : g.rows) {
    Bytes r(static_cast<size_t>(at), 0);
    ce::put_le32(r.data(), row.name);
    ce::put_le32(r.data() + 4, static_cast<uint32_t>(row.occurrenceWord));
    ce::put_le16(r.data() + 8, static_cast<uint16_t>(row.occurrenceCount));
    r[10] = row.kind;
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
}

void PlaceDbWriter::AddAttributes(const PlaceAttributeGroup& g) {
  Type table;
  table.dataLength = 8;
  table.fields.push_back({'n', 'l', 4, {0, 0, 0}, 0, 0, 4});
  table.fields.push_back({'n', 'c', 4, {4, 0, 0}, 4, 0, 0});
  for (const auto& t : g.types) {
    Bytes r = Le32(t.first);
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

bool PlaceDbWriter::Write(const std::string& dir, const std::string& name) const {
  Dictionary d;
  d.pageSize = kPageSize;
  std::vector<SlotFile> files;
  for (size_t i = 0; i < types_.size(); ++i) {
    const Type& t = types_[i];
    int16_t slot = static_cast<int16_t>(kHeader + t.dataLength);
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
      std::copy(data.begin(), data.end(), sf.Slot(s) + kHeader);
    }
    files.push_back(sf);
  }
  if (!WriteFile(dir + name + ".dbd", EncodeDictionary(d))) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!WriteFile(dir + d.files[i].name, files[i].Image())) return false;
  }
  return true;
}

}  // namespace dbw
