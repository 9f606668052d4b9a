/*
 * Opens the place database named by a gplaces.ini and moves cursors over its places and its zip
 * index, both searched by name. Build looks for that file beside the first map of each source,
 * opens a table from it and wraps the table in a layer. Opening a table loads the state list,
 * opens the database on a task of its own, counts the records and gives the two cursors drivers
 * that read names through the zip/city table. A layer keeps its own position: it runs each move
 * through the table, copies the resulting position and clears the table's moved flag. Cloning
 * repeats this on a new task with the settings copied.
 */
#include "kx/places/addresslayers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "dbengine/dbengine.h"
#include "kx/configfile.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/places/placename.h"

namespace {

// One value at a time into a buffer of its own.
class ValueReader {
 public:
  ValueReader(ConfigFile* file, uint32_t bytes) : m_file(file), m_buf(bytes) {}
  // True when the key holds a non-empty value (then in Text()).
  bool Get(const char* section, const char* key) {
    // The buffer is emptied first so that a missing key does not leave the previous value in
    // Text(). Text() points into this one buffer, so the next Get overwrites it.
    m_buf[0] = 0;
    return m_file->GetString(section, key, "", m_buf.data(), static_cast<uint32_t>(m_buf.size())) >
               0 &&
           m_buf[0] != 0;
  }
  char* Text() { return m_buf.data(); }

 private:
  ConfigFile* m_file;
  std::vector<char> m_buf;
};

// An empty token counts as the end of the line, so loops need to test for null only.
char* NextToken(kxCTokenizer& t) {
  t.SkipDelimiters();
  char* s = t.NextToken();
  return s && *s ? s : nullptr;
}

constexpr uint32_t kPathBytes = 525;
// The slot numbers of these two record types become the cursor ranges. The records themselves are
// read by file number, 2 for places and 3 for the zip index.
constexpr int32_t kPlaceType = 10002, kZipIndexType = 10003;
constexpr int32_t kNameField = 2000, kXField = 2001, kYField = 2002;

// The separator is kept so that a file name can be appended directly, and "|" counts as one:
// "maps|a.map" gives "maps|". A path without a separator gives an empty folder.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/|");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

// Reads the entries "0" to QTY - 1, each a name of one or more words followed by a number. The
// first missing or too short entry ends the reading, but what was read before it stays and the
// load still succeeds.
bool kxCStateList::Load(const char* path, uint16_t base) {
  m_entries.clear();
  m_loaded = false;
  ConfigFile f;
  if (!path || !f.Open(path)) return false;
  int32_t qty = f.GetInt("STATES", "QTY", 0);
  if (qty <= 0) return false;
  ValueReader v(&f, kPathBytes);
  char key[16];
  for (int32_t i = 0; i < qty; ++i) {
    std::snprintf(key, sizeof key, "%d", i);
    if (!v.Get("STATES", key)) break;
    std::vector<std::string> words;
    kxCTokenizer t(v.Text());
    for (char* w; (w = NextToken(t)) != nullptr;) words.push_back(w);
    if (words.size() < 2) break;
    std::string name = words[0];
    for (size_t k = 1; k + 1 < words.size(); ++k) name += " " + words[k];
    // The last word is the number and the base is added to it: the words New, York and 36 with
    // base 100 give "New York" and 136. The sum is cut to 16 bits.
    uint16_t id = static_cast<uint16_t>(std::atoi(words.back().c_str()) + base);
    // Inserting at the lower bound keeps the list in byte order, which the binary search in
    // StateId needs. A repeated name goes in front of the older entry, so the later one is found.
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const auto& e, const std::string& n) { return e.first < n; });
    m_entries.insert(at, {name, id});
  }
  m_loaded = true;
  return true;
}

// The match is exact, including case. -1 means an unknown name or a list that was not loaded.
int32_t kxCStateList::StateId(const char* name) const {
  if (!m_loaded || !name) return -1;
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), std::string(name),
                             [](const auto& e, const std::string& n) { return e.first < n; });
  return at != m_entries.end() && at->first == name ? at->second : -1;
}

// Empty names and paths are answered here without calling the engine: the default for a name, -1
// for a file. Open turns that -1 into collation 0.
kxPlaceSortOrders kxEngineSortOrders() {
  kxPlaceSortOrders o;
  o.byName = [](const char* name, int32_t def) -> int32_t {
    return name && *name ? kxSortOrderByName(name, def) : def;
  };
  o.fromFile = [](const char* path) -> int32_t {
    return path && *path ? kxCSortOrderTable::FromFile(path) : -1;
  };
  return o;
}

// Answers three names with fixed numbers and records any other name and each file path asked for.
// The functions capture this object, so it must outlive the returned orders.
kxPlaceSortOrders kxRecordingSortOrders::Orders() {
  kxPlaceSortOrders o;
  o.byName = [this](const char* name, int32_t def) -> int32_t {
    if (!name || !*name) return def;
    if (std::strcmp(name, "NO_CASE") == 0) return 0;
    if (std::strcmp(name, "COMPOSITE_KEY") == 0) return 1;
    if (std::strcmp(name, "CASE") == 0) return 2;
    names.push_back(name);
    return def;
  };
  o.fromFile = [this](const char* path) -> int32_t {
    files.push_back(path ? path : "");
    return fileAnswer;
  };
  return o;
}

namespace {
const kxPlaceSortOrders* EngineOrders() {
  static const kxPlaceSortOrders orders = kxEngineSortOrders();
  return &orders;
}
}  // namespace

// The orders are kept by pointer and handed on to clones, so a caller's own orders must outlive
// the table and its clones. Null selects the engine's orders, which are static.
kxCPlaceTable::kxCPlaceTable(const std::string& path, uint16_t base,
                             const kxPlaceSortOrders* orders)
    : m_path(path), m_base(base), m_orders(orders ? orders : EngineOrders()) {}

kxCPlaceTable::~kxCPlaceTable() {
  // The database is closed before the task it was opened on. This also cleans up after an Open or
  // Clone that stopped halfway.
  if (m_task) {
    d_close(m_task);
    d_closetask(m_task);
  }
}

bool kxCPlaceTable::ReadField(int32_t file, uint32_t slot, int32_t field, void* out,
                              uint32_t size) const {
  if (!m_task || m_dbn < 0) return false;
  bool ok = DbSetCurrentRecord(m_dbn, static_cast<uint32_t>(file), slot, m_task) == 0 &&
            DbCrRead(field, out, size, m_task) == 0;
  // DbLeave stands first so that it runs after a failed read too; with the operands swapped, a
  // failure would skip it.
  return DbLeave(m_task) == 0 && ok;
}

// The last record's slot serves as the record count, because cursors address records by slot from
// 1 up to it. 0 means that there are no records or that the lookup failed.
uint32_t kxCPlaceTable::LastSlot(int32_t type) const {
  DbAddress a = 0;
  if (d_reclast(type, m_task, m_dbn) != 0 || d_crget(&a, m_task, m_dbn) != 0) return 0;
  int16_t file = 0;
  uint32_t slot = 0;
  DbDecodeAddress(a, &file, &slot);
  return slot;
}

// Each missing piece ends the opening with false and leaves m_open unset, and the read methods
// then refuse to work. The flag is set near the end, once counts, zip table and cursors are ready.
bool kxCPlaceTable::Open(DbTask* common) {
  m_open = false;
  std::string folder = FolderOf(m_path);
  char path[kPathBytes];
  {
    ConfigFile g;
    if (!g.Open(m_path.c_str())) return false;
    // Names stay inside the folder of gplaces.ini.
    if (g.GetPath("STATE_CONFIG_FILE", "NAME", "", path, sizeof path) <= 0) return false;
    auto states = std::make_shared<kxCStateList>();
    if (!states->Load(path, m_base)) return false;
    m_states = states;
    if (g.GetPath("VARDO_DB", "NAME", "", path, sizeof path) <= 0) return false;
  }
  if (d_opentask(&m_task, common) != 0 || !m_task) {
    // Reset so that the destructor does not close a task that was never opened.
    m_task = nullptr;
    return false;
  }
  if (d_open(path, "s", m_task) != 0) return false;
  m_dbn = d_dbnum(path, m_task);
  if (m_dbn < 0) return false;
  int16_t types = 0;
  if (d_internals(m_task, 0, 20, 0, &types, sizeof types) != 0 || types <= 0) return false;
  // Twelve bytes are kept per record type. Of these the code uses the 16-bit file number at byte 0
  // and the 16-bit field count at byte 8.
  m_types.assign(12u * static_cast<uint32_t>(types), 0);
  for (int16_t i = 0; i < types; ++i)
    if (d_internals(m_task, 3, 0, i, &m_types[12u * i], 12) != 0) return false;
  // The zip and city rows (10000, four words when it has four fields) and
  // their texts (10001).
  bool zipTable = false;
  if (types >= 2) {
    m_zip.BindTask(m_task);
    // The last argument makes Bind count the rows itself instead of taking the count from the fast
    // cache.
    zipTable = m_zip.Bind(m_dbn, ce::get_le16(&m_types[0]), 10000, 10001,
                          ce::get_le16(&m_types[8]) == 4, false);
  }

  {
    ConfigFile g;
    if (!g.Open(m_path.c_str())) return false;
    ValueReader v(&g, kPathBytes);
    if (v.Get("VARDO_DB", "ZIP_TABLE_SORT") && v.Text()[0] == '#') {
      // "#name": a sort order file beside gplaces.ini, never outside it.
      std::string checked;
      int32_t n = -1;
      if (kxCheckConfiguredName(v.Text() + 1, checked) && !checked.empty() && checked[0] != '\\' &&
          m_orders && m_orders->fromFile)
        n = m_orders->fromFile((folder + checked).c_str());
      // A refused name or a sort order file that cannot be loaded does not stop the opening;
      // collation 0 is used instead.
      m_collation = n >= 0 ? n : 0;
    } else {
      const char* name = v.Text()[0] ? v.Text() : "NO_CASE";
      // A configured CASE is treated as NO_CASE, and so is a missing value.
      if (std::strcmp(name, "CASE") == 0) name = "NO_CASE";
      m_collation = m_orders && m_orders->byName ? m_orders->byName(name, 0) : 0;
    }
    // Both settings know one special value and treat anything else, a missing key included, as the
    // default 1.
    m_zipRule = v.Get("VARDO_DB", "ZIPSTR_RULE") && std::strcmp(v.Text(), "USA") == 0 ? 0 : 1;
    m_zipOrder =
        v.Get("VARDO_DB", "ZIP_TABLE_SORT_ORDER") && std::strcmp(v.Text(), "CI ST SE ZI") == 0 ? 2
                                                                                               : 1;
    m_useZipIndex = g.GetInt("VARDO_DB", "PLACE_TABLE_USE_ZIP_INDEX", 0) != 0;
  }
  // The third record type has three fields if it stores x and y besides the name reference.
  // Otherwise Coordinates answers false.
  m_hasCoordinates = types > 2 && ce::get_le16(&m_types[12u * 2 + 8]) == 3;
  m_placeCount = LastSlot(kPlaceType);
  // If the setting is off, the count stays 0. SelectZipCursor then refuses the zip cursor and
  // ZipNameRecord rejects every number.
  m_zipCount = m_useZipIndex ? LastSlot(kZipIndexType) : 0;
  m_zip.zipRule = static_cast<uint32_t>(m_zipRule);
  m_zip.sortOrder = static_cast<uint32_t>(m_zipOrder);
  m_zip.collation.Select(static_cast<uint16_t>(m_collation));
  MakeCursors(m_collation);
  m_open = m_placeCount != 0 && zipTable && m_zip.IsBound();
  // Must follow the setting of m_open, because the cursor's driver reads through NameReference,
  // which refuses a closed table.
  if (m_open) m_nameCursor.MoveFirst();
  return m_open;
}

// The drivers capture this table, so cursors cannot be copied to another one; Clone calls this
// method on the new table instead. A count of 0 gives the range 1 to 0, in which no move succeeds.
void kxCPlaceTable::MakeCursors(int32_t collation) {
  m_nameCursor.SetRange(1, m_placeCount);
  m_nameCursor.SetCollation(collation);
  m_nameCursor.SetDriver([this](uint32_t r, char* buffer, int32_t length, uint32_t* key) {
    uint32_t ref = 0;
    if (!NameReference(r, &ref)) return false;
    *key = ref & 0xFFFFFFu;
    return PlaceName(r, 0, buffer, length) == 1;
  });
  m_zipCursor.SetRange(1, m_zipCount);
  m_zipCursor.SetCollation(collation);
  m_zipCursor.SetDriver([this](uint32_t z, char* buffer, int32_t length, uint32_t* key) {
    if (!ZipNameRecord(z, key)) return false;
    return CopyName(*key, false, -1, buffer, length) == 1;
  });
  m_zipSelected = false;
  m_moved = false;
  m_position[0] = m_position[1] = 0;
}

int32_t kxCPlaceTable::CopyName(uint32_t nameRecord, bool alternate, int32_t index, char* buffer,
                                int32_t length) {
  PlaceNameRecord names;
  if (!m_zip.GetName(static_cast<int32_t>(nameRecord), &names)) return 0;
  const char* text = alternate ? names.GetAlternateName(static_cast<int16_t>(index))
                               : names.GetMainName(static_cast<int16_t>(index));
  if (!text) return 0;
  // Longer names are cut to length - 1 bytes so that the terminator fits. The length must be at
  // least 1, which the callers ensure.
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(length - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return 1;
}

bool kxCPlaceTable::NameRecord(uint32_t n, PlaceNameRecord* out) {
  return m_open && out && n <= 0x7FFFFFFFu && m_zip.GetName(static_cast<int32_t>(n), out);
}

// Reads the place's own name, or, with a z that can be read, the name in the record of that zip
// entry. The place's alternate flag and index still apply to the other record. An unreadable z
// falls back to the place's own record.
int32_t kxCPlaceTable::PlaceName(uint32_t r, uint32_t z, char* buffer, int32_t length, bool* own,
                                 bool* indexed, uint32_t* nameRecord) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  uint32_t ref = 0;
  if (!NameReference(r, &ref)) return 0;
  // The reference packs three values: the top bit selects the alternate names, the next seven bits
  // hold the index plus one, and the low 24 bits hold the record. So 0x83000010 means alternate
  // name, index 2, record 16.
  const bool alternate = (ref & 0x80000000u) != 0;
  const int32_t index = static_cast<int32_t>((ref >> 24) & 0x7F) - 1;
  uint32_t record = ref & 0xFFFFFFu;
  uint32_t zipRecord = 0;
  if (z > 0 && ZipNameRecord(z, &zipRecord)) record = zipRecord;
  if (own) *own = !alternate;
  if (indexed) *indexed = index >= 0;
  if (nameRecord) *nameRecord = record;
  return CopyName(record, alternate, index, buffer, length);
}

// Gives the main name with index -1, whatever flags the place's reference has. If z is positive, r
// is ignored and an unreadable z is a failure, with no fallback as in PlaceName.
int32_t kxCPlaceTable::NameOf(uint32_t r, uint32_t z, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  uint32_t record = 0;
  if (z > 0) {
    if (!ZipNameRecord(z, &record)) return 0;
  } else {
    if (!NameReference(r, &record)) return 0;
    record &= 0xFFFFFFu;
  }
  return CopyName(record, false, -1, buffer, length);
}

// Refused while a move is still waiting for ClearMoved, and for the zip cursor when no zip index
// records were counted.
bool kxCPlaceTable::SelectZipCursor(bool zip) {
  if (!m_open || m_moved || (zip && m_zipCount == 0)) return false;
  m_zipSelected = zip;
  Move([](kxCRecordRangeCursor* c) { return c->MoveFirst(); });
  return true;
}

// Position and moved flag change only if the move succeeds. The flag then stays set until the
// layer has copied the position and calls ClearMoved.
bool kxCPlaceTable::Move(const std::function<bool(kxCRecordRangeCursor*)>& move) {
  if (!m_open) return false;
  kxCRecordRangeCursor* c = Cursor();
  if (!move(c)) return false;
  c->Position(m_position);
  m_moved = true;
  return true;
}

void kxCRecordRangeCursor::SetRange(uint32_t first, uint32_t last) {
  m_first = first;
  m_last = last;
  m_record = m_key = 0;
}

// The driver is called although the name is dropped here: it supplies the key and proves that the
// record can be read. On failure the cursor keeps its old record. Record 0 stands for no position,
// so a range starting at 0 is refused.
bool kxCRecordRangeCursor::MoveTo(uint32_t record) {
  if (!m_driver || record < m_first || record > m_last || m_first == 0) return false;
  char name[kxCPlaceTable::kNameBytes];
  uint32_t key = 0;
  if (!m_driver(record, name, sizeof name, &key)) return false;
  m_record = record;
  m_key = key;
  return true;
}

// Binary search for the first record whose name begins with the given text, so the records must be
// sorted by this cursor's collation. Among A, Berg, Berlin, Bonn and Cork, "Ber" probes records 3,
// 2 and 1 and ends at 2, Berg. A failed search leaves the cursor unmoved.
bool kxCRecordRangeCursor::SeekName(const char* name, uint32_t* record) {
  if (!name || !m_driver || m_first == 0 || m_first > m_last) return false;
  const int32_t n = static_cast<int32_t>(std::strlen(name));
  // The first record not below the name.
  uint32_t lo = m_first, hi = m_last + 1;
  char text[kxCPlaceTable::kNameBytes];
  uint32_t key = 0;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    // An unreadable record ends the search, since it cannot tell which half to continue in.
    if (!m_driver(mid, text, sizeof text, &key)) return false;
    if (m_collation.CompareN(text, name, n, true) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The record is read again because text and key belong to the last probe, which need not be lo;
  // in the example above that was record 1.
  if (lo > m_last || !m_driver(lo, text, sizeof text, &key) ||
      m_collation.CompareN(text, name, n, true) != 0)
    return false;
  m_record = lo;
  m_key = key;
  if (record) *record = lo;
  return true;
}

bool kxCRecordRangeCursor::SeekKey(uint32_t record) { return MoveTo(record); }
bool kxCRecordRangeCursor::MoveFirst() { return MoveTo(m_first); }
bool kxCRecordRangeCursor::MoveLast() { return MoveTo(m_last); }
// Without a position there is no next record. Past the last one MoveTo refuses, and the cursor
// stays on the last record.
bool kxCRecordRangeCursor::MoveNext() { return m_record != 0 && MoveTo(m_record + 1); }
bool kxCRecordRangeCursor::MovePrevious() { return m_record > 1 && MoveTo(m_record - 1); }

void kxCRecordRangeCursor::Position(uint32_t out[2]) const {
  out[0] = m_record;
  out[1] = m_key;
}

// Runs one move on the table and takes over the position if it succeeded. The moved flag is
// cleared either way, because SelectZipCursor refuses to switch while it is set.
bool kxCPlaceLayer::Run(const std::function<bool(kxCRecordRangeCursor*)>& move) {
  if (!IsOpen()) return false;
  const bool ok = m_table->Move(move);
  if (ok) {
    const uint32_t* p = m_table->Position();
    m_position[0] = p[0];
    m_position[1] = p[1];
  }
  m_table->ClearMoved();
  return ok;
}

bool kxCPlaceLayer::SeekKey(uint32_t record) {
  return Run([record](kxCRecordRangeCursor* c) { return c->SeekKey(record); });
}

bool kxCPlaceLayer::SeekName(const char* name, uint32_t* record) {
  return Run([name, record](kxCRecordRangeCursor* c) { return c->SeekName(name, record); });
}

bool kxCPlaceLayer::First() {
  return Run([](kxCRecordRangeCursor* c) { return c->MoveFirst(); });
}

bool kxCPlaceLayer::Last() {
  return Run([](kxCRecordRangeCursor* c) { return c->MoveLast(); });
}

bool kxCPlaceLayer::Next() {
  // The table's cursor may have been moved elsewhere, so the step starts by seeking this layer's
  // own record. Before any successful move that is 0, which SeekKey refuses.
  const uint32_t at = m_position[0];
  return Run([at](kxCRecordRangeCursor* c) { return c->SeekKey(at) && c->MoveNext(); });
}

bool kxCPlaceLayer::Previous() {
  const uint32_t at = m_position[0];
  return Run([at](kxCRecordRangeCursor* c) { return c->SeekKey(at) && c->MovePrevious(); });
}

bool kxCPlaceLayer::SelectZipCursor(bool zip) {
  if (!IsOpen() || !m_table->SelectZipCursor(zip)) return false;
  // The position must be taken over at once, because the two cursors number different records and
  // the old number means nothing for the new one.
  const uint32_t* p = m_table->Position();
  m_position[0] = p[0];
  m_position[1] = p[1];
  m_table->ClearMoved();
  return true;
}

int32_t kxCPlaceLayer::CurrentName(char* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  if (!IsOpen() || m_position[0] == 0) return 0;
  // With the zip cursor the position is a zip entry, so it goes in as z with no place; otherwise
  // it is a place number.
  return m_table->ZipCursorSelected() ? m_table->NameOf(0, m_position[0], buffer, length)
                                      : m_table->PlaceName(m_position[0], 0, buffer, length);
}

// Gives another session its own table over the same database. Counts and settings are copied, not
// read from the configuration again, and the state list is shared. The clone starts at the first
// place, not at this table's position.
std::unique_ptr<kxCPlaceTable> kxCPlaceTable::Clone(DbTask* common) const {
  if (!m_open || !m_task) return nullptr;
  auto t = std::make_unique<kxCPlaceTable>(m_path, m_base, m_orders);
  if (d_opentask(&t->m_task, common) != 0 || !t->m_task) {
    t->m_task = nullptr;
    return nullptr;
  }
  // When this or a later step fails, the destructor of t closes the new task.
  if (d_clone(t->m_task, m_task) != 0) return nullptr;
  t->m_dbn = m_dbn;
  t->m_types = m_types;
  t->m_placeCount = m_placeCount;
  t->m_zipCount = m_zipCount;
  t->m_useZipIndex = m_useZipIndex;
  t->m_hasCoordinates = m_hasCoordinates;
  t->m_collation = m_collation;
  t->m_zipRule = m_zipRule;
  t->m_zipOrder = m_zipOrder;
  t->m_states = m_states;
  if (!t->m_zip.CloneFrom(m_zip)) return nullptr;
  // The copied zip table has no task yet, so it must get the clone's task before Rebind binds its
  // text reader.
  t->m_zip.BindTask(t->m_task);
  if (!t->m_zip.Rebind()) return nullptr;
  t->m_zip.collation = m_zip.collation;
  t->MakeCursors(m_nameCursor.Collation());
  t->m_open = true;
  t->m_nameCursor.MoveFirst();
  return t;
}

bool kxCPlaceTable::NameReference(uint32_t r, uint32_t* ref) const {
  uint8_t b[4];
  if (!m_open || r < 1 || r > m_placeCount || !ReadField(2, r, kNameField, b, 4)) return false;
  *ref = ce::get_le32(b);
  return true;
}

bool kxCPlaceTable::Coordinates(uint32_t r, double out[2]) const {
  // Zeroed first, and filled only after both fields have been read, so a failure never leaves just
  // one coordinate set.
  out[0] = out[1] = 0.0;
  uint8_t x[4], y[4];
  if (!m_open || !m_hasCoordinates || r < 1 || r > m_placeCount ||
      !ReadField(2, r, kXField, x, 4) || !ReadField(2, r, kYField, y, 4))
    return false;
  out[0] = ce::get_le_f32(x);
  out[1] = ce::get_le_f32(y);
  return true;
}

// This word is the name record number as it stands, without the flag and index bits that
// NameReference returns.
bool kxCPlaceTable::ZipNameRecord(uint32_t z, uint32_t* nameRecord) const {
  uint8_t b[4];
  if (!m_open || z < 1 || z > m_zipCount || !ReadField(3, z, 3000, b, 4)) return false;
  *nameRecord = ce::get_le32(b);
  return true;
}

// Adds one entry per source, null where no place database could be opened, so layer numbers match
// source numbers.
std::unique_ptr<kxCPlaceLayers> kxCPlaceLayers::Build(const std::vector<kxPlaceSource_t>& sources,
                                                      DbTask* session,
                                                      const kxPlaceSortOrders* orders) {
  auto layers = std::make_unique<kxCPlaceLayers>();
  for (const kxPlaceSource_t& s : sources) {
    std::unique_ptr<kxCPlaceTable> table;
    if (s.mapCount > 0) {
      // A first map "maps/north/a.map" leads to "maps/north/gplaces.ini". Only the first map's
      // folder is looked at.
      std::string path = FolderOf(s.firstMapPath) + "gplaces.ini";
      ConfigFile probe;
      if (probe.Open(path.c_str())) {
        table = std::make_unique<kxCPlaceTable>(path, s.base, orders);
        if (!table->Open(session)) table.reset();
      }
    }
    layers->m_layers.push_back(table ? std::make_unique<kxCPlaceLayer>(std::move(table)) : nullptr);
  }
  return layers;
}

std::unique_ptr<kxCPlaceLayers> kxCPlaceLayers::Clone(DbTask* session) const {
  if (m_layers.empty()) return nullptr;
  auto layers = std::make_unique<kxCPlaceLayers>();
  for (const auto& l : m_layers) {
    // A layer that is null or cannot be cloned becomes a null entry, so the numbering stays the
    // same as in this list.
    std::unique_ptr<kxCPlaceTable> t = l ? l->Table()->Clone(session) : nullptr;
    layers->m_layers.push_back(t ? std::make_unique<kxCPlaceLayer>(std::move(t)) : nullptr);
  }
  return layers;
}
