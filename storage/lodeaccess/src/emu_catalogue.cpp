// The catalogue file "<volume>.meta": what SQLite cannot hold of a device
// database (property names and types, sort-order keys, identifiers).
#include <ce/hostio.h>
#include <fcntl.h>

#include "emu_internal.h"

namespace lodeaccess::emu {

// ---- catalogue file -------------------------------------------------------
// u32 database count; per database: i32 name byte length (-1 none) and the
// UTF-16LE name, u32 identifier, u32 table root page, u32 property count,
// per property its column name between single quotes (as the name), u16
// flags, u16 type; u32 sort index count and one 104-byte descriptor each:
//   0..63 index name (8-bit, NUL-terminated), 64..95 sixteen u16 ordinals
//   ended by 0, 96..99 key flags, 100..103 index root page.
constexpr size_t kSortDescSize = 104;

void PutU16(std::string& s, uint32_t v) {
  uint8_t b[2];
  ce::put_le16(b, static_cast<uint16_t>(v));
  s.append(reinterpret_cast<const char*>(b), 2);
}
void PutU32(std::string& s, uint32_t v) {
  uint8_t b[4];
  ce::put_le32(b, v);
  s.append(reinterpret_cast<const char*>(b), 4);
}
void PutWide(std::string& s, const std::u16string& w) {
  PutU32(s, static_cast<uint32_t>(w.size() * 2));
  for (char16_t c : w) PutU16(s, c);
}

struct Reader {
  const std::string& data;
  size_t pos = 0;
  bool ok = true;
  uint32_t U16() {
    if (pos + 2 > data.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = ce::get_le16(reinterpret_cast<const uint8_t*>(data.data()) + pos);
    pos += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | U16() << 16;
  }
  bool Wide(std::u16string& out, size_t maxBytes) {
    int32_t len = static_cast<int32_t>(U32());
    out.clear();
    if (!ok) return false;
    if (len < 0) return true;
    if (len % 2 || static_cast<size_t>(len) > maxBytes ||
        pos + static_cast<size_t>(len) > data.size())
      return ok = false;
    for (int32_t i = 0; i < len / 2; ++i) out += static_cast<char16_t>(U16());
    return ok;
  }
};

std::string MetaPath(const Volume* v) { return v->path8 + ".meta"; }

std::string SerializeCatalogue(const Volume* v) {
  std::string s;
  PutU32(s, static_cast<uint32_t>(v->dbs.size()));
  for (const auto& d : v->dbs) {
    PutWide(s, d.name);
    PutU32(s, d.oid);
    PutU32(s, d.root);
    PutU32(s, static_cast<uint32_t>(d.cols.size()));
    for (const auto& c : d.cols) {
      PutWide(s, u"'" + c.name + u"'");
      PutU16(s, c.flags);
      PutU16(s, c.type);
    }
    PutU32(s, static_cast<uint32_t>(d.sorts.size()));
    for (const auto& x : d.sorts) {
      std::string desc(kSortDescSize, '\0');
      std::memcpy(&desc[0], x.name.data(), std::min<size_t>(x.name.size(), 63));
      for (size_t k = 0; k < x.ordinals.size() && k < kMaxSortKeys; ++k) {
        desc[64 + 2 * k] = static_cast<char>(x.ordinals[k] & 0xFF);
        desc[65 + 2 * k] = static_cast<char>(x.ordinals[k] >> 8);
      }
      std::string tail;
      PutU32(tail, x.keyFlags);
      PutU32(tail, x.root);
      desc.replace(96, 8, tail);
      s += desc;
    }
  }
  return s;
}

// The catalogue is replaced through a temporary file and a rename, so a
// crash mid-save keeps the previous one whole.
LONG WriteMetaFile(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return static_cast<LONG>(ERROR_WRITE_FAULT);
  bool ok = ce::io_write(fd, data.data(), data.size(), 0) >= 0;
  ok = ok && ce::io_sync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // The folder's sync makes the rename itself durable.
  if (!ok || ce::io_rename(tmp.c_str(), path.c_str()) != 0 ||
      ce::io_sync_folder_of(path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return static_cast<LONG>(ERROR_WRITE_FAULT);
  }
  return 0;
}

LONG SaveCatalogue(Volume* v) {
  std::string data = SerializeCatalogue(v);
  if (v->haveSnapshot && !v->inMemory) {
    v->metaDeferred = true;
    v->dirty = true;
    return 0;
  }
  if (v->inMemory) {
    v->memMeta = data;
    v->memMetaSet = true;
  } else if (LONG err = WriteMetaFile(MetaPath(v), data)) {
    return err;
  } else {
    v->memMetaSet = false;
  }
  v->dirty = true;
  return 0;
}

// Moves a volume built in memory to its files. Inside a transaction it
// waits: the files go out with a later write, the unmount or the close.
// The catalogue goes first: a crash before the volume follows leaves a
// catalogue without a volume, which the next mount drops, never a volume
// without its catalogue (that would no longer mount as emulated).
LONG Detach(Volume* v) {
  if (v->inMemory && !sqlite3_get_autocommit(v->db)) return 0;
  // A catalogue that could not be written stays pending for the next try.
  if (v->memMetaSet) {
    if (WriteMetaFile(MetaPath(v), v->memMeta)) return kEmuMissing;
    v->memMetaSet = false;
  }
  if (v->inMemory) {
    if (EdbVfsDetach(v->full) != SQLITE_OK) return kEmuMissing;
    v->inMemory = false;
  }
  return 0;
}

LONG LoadCatalogue(Volume* v) {
  FILE* f = std::fopen(MetaPath(v).c_str(), "rb");
  if (!f) return 0;  // no catalogue: a volume without databases
  std::string data;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  Reader r{data};
  uint32_t count = r.U32();
  if (!r.ok) return Translate(SQLITE_CORRUPT);
  if (count > kMaxDatabases) return kEmuLimit;
  bool reconciled = false;
  for (uint32_t i = 0; i < count; ++i) {
    DbDesc d;
    if (!r.Wide(d.name, CEDB_MAXDBASENAMELEN * 2)) return Translate(SQLITE_CORRUPT);
    d.oid = r.U32();
    d.root = r.U32();
    uint32_t props = r.U32();
    if (!r.ok || props > kMaxProps || d.oid == 0) return Translate(SQLITE_CORRUPT);
    for (uint32_t p = 0; p < props; ++p) {
      Column c;
      std::u16string quoted;
      if (!r.Wide(quoted, 128)) return Translate(SQLITE_CORRUPT);
      if (quoted.size() >= 2 && quoted.front() == u'\'' && quoted.back() == u'\'')
        c.name = quoted.substr(1, quoted.size() - 2);
      else
        c.name = quoted;
      c.flags = static_cast<WORD>(r.U16());
      c.type = static_cast<WORD>(r.U16());
      if (!SqlType(c.type)) return Translate(SQLITE_CORRUPT);
      d.cols.push_back(c);
    }
    uint32_t sorts = r.U32();
    if (!r.ok || sorts > kMaxSortOrders || r.pos + sorts * kSortDescSize > data.size())
      return Translate(SQLITE_CORRUPT);
    for (uint32_t s = 0; s < sorts; ++s) {
      const char* desc = data.data() + r.pos;
      SortIndex x;
      x.name.assign(desc, strnlen(desc, 63));
      for (size_t k = 0; k < kMaxSortKeys; ++k) {
        WORD o = ce::get_le16(reinterpret_cast<const uint8_t*>(desc) + 64 + 2 * k);
        if (!o) break;
        if (o > d.cols.size()) return Translate(SQLITE_CORRUPT);
        x.ordinals.push_back(o);
      }
      r.pos += 96;
      x.keyFlags = r.U32();
      x.root = r.U32();
      if (x.ordinals.empty()) return Translate(SQLITE_CORRUPT);
      d.sorts.push_back(x);
    }
    // Root pages come from the schema. A database or sort order that the
    // catalogue lists but the schema lacks was rolled back by SQLite after a
    // crash (its catalogue entry had already been written): it is dropped,
    // so the volume mounts with everything that was committed.
    int rc = RootPage(v->db, "table", ce::to_utf8(d.name), d.root);
    if (rc == SQLITE_DONE) {
      NKDbgPrintfW(u"Uda: database '%s' of the catalogue has no table; dropped\r\n",
                   d.name.c_str());
      reconciled = true;
      continue;
    }
    if (rc != SQLITE_OK) return Translate(rc);
    for (size_t k = 0; k < d.sorts.size();) {
      rc = RootPage(v->db, "index", d.sorts[k].name, d.sorts[k].root);
      if (rc == SQLITE_DONE) {
        NKDbgPrintfW(u"Uda: sort order %hs of database '%s' has no index; dropped\r\n",
                     d.sorts[k].name.c_str(), d.name.c_str());
        d.sorts.erase(d.sorts.begin() + static_cast<std::ptrdiff_t>(k));
        reconciled = true;
        continue;
      }
      if (rc != SQLITE_OK) return Translate(rc);
      ++k;
    }
    if (d.oid > kMaxDbOid) return Translate(SQLITE_CORRUPT);
    v->lastDbOid = std::max(v->lastDbOid, d.oid);
    v->dbs.push_back(std::move(d));
  }
  // The file now follows the schema again (a volume still in memory keeps
  // it for its write-out).
  if (reconciled) return SaveCatalogue(v);
  return 0;
}

}  // namespace lodeaccess::emu
