// Database file writer for tests (see db_writer.h).
#include "dbwriter/db_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace dbw {

// An unknown version gives 0, which is no usable size, so a caller has to test for it;
// EncodeDictionary falls back to 72-byte entries.
int FileEntrySize(const std::string& v) {
  if (v == "V3.00" || v == "V3.10") return 60;
  if (v == "V3.01" || v == "V3.11") return 72;
  if (v == "V5.00" || v == "V5.10") return 560;
  if (v == "U5.00" || v == "U5.10") return 1084;
  return 0;
}

namespace {
int AttributeOffset(int entrySize) { return entrySize == 560 ? 536 : 50; }
}  // namespace

// The seven counts come first and the tables follow in the same order, since nothing else marks
// where one table ends. Entries refer to one another by index, so none may be reordered.
Bytes EncodeDictionary(const Dictionary& d) {
  Bytes out(d.version.begin(), d.version.end());
  // Pads or cuts the version to five bytes, so the 0x1A mark sits at offset 5 and the page size at
  // offset 6 whatever its length.
  out.resize(5, ' ');
  out.push_back(0x1A);
  ce::append_le16(out, static_cast<uint16_t>(d.pageSize));
  ce::append_le16(out, static_cast<uint16_t>(d.files.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.records.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.fields.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.sets.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.members.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.sorts.size()));
  ce::append_le16(out, static_cast<uint16_t>(d.keys.size()));
  int e = FileEntrySize(d.version);
  if (e == 0) e = 72;
  int attr = AttributeOffset(e);
  for (const FileEntry& f : d.files) {
    Bytes entry(static_cast<size_t>(e), 0);
    // At most attr - 1 bytes are copied, 49 when the block starts at 50, so the name keeps a
    // closing zero and cannot reach the attributes.
    std::memcpy(entry.data(), f.name.data(), std::min<size_t>(f.name.size(), attr - 1));
    uint8_t* a = entry.data() + attr;
    a[0] = static_cast<uint8_t>(f.status);
    a[1] = static_cast<uint8_t>(f.type);
    ce::put_le16(a + 2, static_cast<uint16_t>(f.slotsPerPage));
    ce::put_le16(a + 4, static_cast<uint16_t>(f.slotSize));
    ce::put_le16(a + 6, static_cast<uint16_t>(f.pageSize));
    ce::put_le16(a + 8, f.flags);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  for (const RecordEntry& r : d.records) {
    for (int16_t v : {r.file, r.length, r.dataOffset, r.firstField, r.fieldCount, r.flags}) {
      ce::append_le16(out, static_cast<uint16_t>(v));
    }
  }
  for (const FieldEntry& f : d.fields) {
    out.push_back(static_cast<uint8_t>(f.keyType));
    out.push_back(static_cast<uint8_t>(f.fieldType));
    ce::append_le16(out, static_cast<uint16_t>(f.length));
    for (int16_t v : f.dims) ce::append_le16(out, static_cast<uint16_t>(v));
    ce::append_le32(out, 0);  // not kept by the reader
    ce::append_le16(out, static_cast<uint16_t>(f.offset));
    ce::append_le16(out, static_cast<uint16_t>(f.record));
    ce::append_le16(out, f.flags);
  }
  for (const SetEntry& s : d.sets) {
    for (int16_t v : {s.order, s.owner, s.pointerOffset, s.firstMember, s.memberCount, s.flags}) {
      ce::append_le16(out, static_cast<uint16_t>(v));
    }
  }
  for (const MemberEntry& m : d.members) {
    for (int16_t v : {m.record, m.pointerOffset, m.firstSort, m.sortCount}) {
      ce::append_le16(out, static_cast<uint16_t>(v));
    }
  }
  for (const SortEntry& s : d.sorts) {
    ce::append_le16(out, static_cast<uint16_t>(s.field));
    ce::append_le16(out, static_cast<uint16_t>(s.set));
  }
  for (const KeyEntry& k : d.keys) {
    for (int16_t v : {k.keyField, k.field, k.offset, k.unused}) {
      ce::append_le16(out, static_cast<uint16_t>(v));
    }
  }
  // Missing names are filled in by position: with 5 lines and 3 names given, the last two become
  // N3 and N4. Surplus names are dropped.
  size_t lines = d.records.size() + d.fields.size() + d.sets.size();
  for (size_t i = 0; i < lines; ++i) {
    std::string name = i < d.names.size() ? d.names[i] : "N" + std::to_string(i);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back('\n');
  }
  out.insert(out.end(), d.trailer.begin(), d.trailer.end());
  return out;
}

SlotFile::SlotFile(int16_t slotsPerPage, int16_t slotSize, int16_t pageSize)
    : slotsPerPage_(slotsPerPage), slotSize_(slotSize), pageSize_(pageSize) {}

// Slot numbers start at 1, and the number returned is the one Slot takes. Input longer than a slot
// is cut, shorter input is padded with zeros.
uint32_t SlotFile::Add(const Bytes& bytes) {
  Bytes slot(static_cast<size_t>(slotSize_), 0);
  if (!bytes.empty()) std::memcpy(slot.data(), bytes.data(), std::min(bytes.size(), slot.size()));
  slots_.push_back(slot);
  return ++count_;
}

uint8_t* SlotFile::Slot(uint32_t slot) {
  if (slot == 0 || slot > count_) return nullptr;
  return slots_[slot - 1].data();
}

uint32_t SlotFile::PageCount() const {
  // Rounds up; the zero case is split off because count_ - 1 would wrap. With 72 slots a page, 72
  // slots need 1 page and 73 need 2.
  return count_ == 0 ? 0 : (count_ - 1) / static_cast<uint32_t>(slotsPerPage_) + 1;
}

Bytes SlotFile::Image() const {
  uint32_t pages = PageCount();
  Bytes out(static_cast<size_t>(pageSize_) * (pages + 1), 0);
  ce::put_le32(out.data() + 4, NextSlot());
  for (uint32_t s = 1; s <= count_; ++s) {
    uint32_t page = (s - 1) / slotsPerPage_ + 1;
    // Slots begin 4 bytes into a page, so 4 + slotsPerPage_ * slotSize_ must not exceed pageSize_.
    // With 1024-byte pages and 72 slots of 14 bytes, slot 73 lands on page 2 at 2048 + 4 = 2052.
    size_t at = static_cast<size_t>(page) * pageSize_ + 4 +
                static_cast<size_t>(slotSize_) * ((s - 1) % slotsPerPage_);
    std::memcpy(out.data() + at, slots_[s - 1].data(), slots_[s - 1].size());
  }
  return out;
}

void PutRecordHeader(uint8_t* slot, uint16_t type, uint32_t address) {
  ce::put_le16(slot, type);
  ce::put_le32(slot + 2, address);
}

void PutSetPointer(uint8_t* slot, int offset, uint32_t count, uint32_t first, uint32_t last) {
  ce::put_le32(slot + offset, count);
  ce::put_le32(slot + offset + 4, first);
  ce::put_le32(slot + offset + 8, last);
}

void PutMemberPointer(uint8_t* slot, int offset, uint32_t owner, uint32_t prev, uint32_t next) {
  ce::put_le32(slot + offset, owner);
  ce::put_le32(slot + offset + 4, prev);
  ce::put_le32(slot + offset + 8, next);
}

// Pages are stored independently, and index slot N describes page N by a 4-byte offset and a
// 2-byte length; indexSlotSize therefore has to be at least 6.
CompressedFile Compress(const SlotFile& file, const CompressOptions& o) {
  Bytes plain = file.Image();
  const size_t P = static_cast<size_t>(file.pageSize());
  CompressedFile out;
  out.data.assign(plain.begin(), plain.begin() + 12);  // page zero stays plain
  SlotFile index(o.indexSlotsPerPage, o.indexSlotSize, o.indexPageSize);
  for (uint32_t page = 1; page <= file.PageCount(); ++page) {
    const uint8_t* src = plain.data() + page * P;
    Bytes entry(static_cast<size_t>(o.indexSlotSize), 0);
    if (o.emptyPages.count(page)) {
      // The all-zero entry is still added, or the entries of later pages would move down by one.
      index.Add(entry);
      continue;
    }
    int32_t offset = static_cast<int32_t>(out.data.size());
    Bytes stored;
    if (o.rawPages.count(page)) {
      stored.assign(src, src + P);
      // The complement makes the offset negative, which marks the page as uncompressed: 12 becomes
      // -13.
      offset = ~offset;
    } else {
      size_t inLength = o.shortPages.count(page) ? P / 2 : P;
      // len goes in as the buffer's capacity and comes back as the compressed size, hence the
      // second resize.
      uLongf len = compressBound(static_cast<uLong>(inLength));
      stored.resize(len);
      compress2(stored.data(), &len, src, static_cast<uLong>(inLength), 9);
      stored.resize(len);
    }
    out.data.insert(out.data.end(), stored.begin(), stored.end());
    ce::put_le32(entry.data(), static_cast<uint32_t>(offset));
    ce::put_le16(entry.data() + 4, static_cast<uint16_t>(stored.size()));
    index.Add(entry);
  }
  out.index = index.Image();
  return out;
}

// Writes to a side file and renames it at the end, so a failed write leaves whatever was at path
// untouched.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // ok stands last so that the flush and the close run even after an earlier failure; otherwise
  // the handle would leak.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace dbw
