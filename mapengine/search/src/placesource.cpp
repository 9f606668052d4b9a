// Search tables and street readers over the place databases.
#include "kx/search/placesource.h"

#include <algorithm>
#include <vector>

#include "kx/places/placereader.h"
#include "kx/places/placetable.h"

namespace kxsearch {

int32_t kxCPlaceTableSource::RowCount() { return m_table ? m_table->RowCount() : 0; }

// Falls back to the default collation because a reference must be returned even without a table.
const kxCCollation& kxCPlaceTableSource::Collation() {
  return m_table ? m_table->Collation() : kxCCollation::GetDefault();
}

// Rows run from 1 to RowCount inclusive. The output is written only after all reads succeed, so on
// failure the caller's row is unchanged.
bool kxCPlaceTableSource::ReadRow(int32_t row, kxSearchRow_t* out) {
  if (!m_table || row < 1 || row > m_table->RowCount()) return false;
  char name[MainLayRecord::kNameChars + 4] = {};
  kxPlaceEntry_t entry;
  bool ok =
      m_table->GetName(row, name, sizeof name, false, false) && m_table->ReadRowRecord(row, &entry);
  std::vector<kxOccurrence_t> occurrences;
  if (ok && entry.occurrences > 0) ok = m_table->GetOccurrences(entry, &occurrences);
  // Stands before the test of ok so that the position is released on the failing path too.
  m_table->ReleasePosition();
  if (!ok) return false;
  *out = kxSearchRow_t{};
  out->name = name;
  // This key is what SelectPrefix takes its firstKey and lastKey from.
  out->recordKey = entry.name;
  out->occurrences = std::move(occurrences);
  return true;
}

bool kxCPlaceTableSource::ReadName(uint32_t reference, std::string* out) {
  char name[MainLayRecord::kNameChars + 4] = {};
  if (!m_table || !m_table->GetNameByReference(reference, name, sizeof name, false)) return false;
  *out = name;
  return true;
}

// The first and third object parts are narrowed to 16 bits, so they must fit in that range. The
// two unnamed arguments play no part in the lookup.
bool kxCPlaceTableSource::FindRow(uint32_t recordId, const uint32_t object[3], uint8_t, uint8_t,
                                  int32_t* row) {
  if (!m_table) return false;
  const bool ok = m_table->FindRowOfObject(recordId, static_cast<int16_t>(object[0]), object[1],
                                           static_cast<int16_t>(object[2]), row);
  m_table->ReleasePosition();
  return ok;
}

// Takes ownership of the reader, which the destructor gives back through Destroy.
kxCPlaceStreetReader::kxCPlaceStreetReader(kxCPlaceRecordReader* reader) : m_reader(reader) {}

kxCPlaceStreetReader::~kxCPlaceStreetReader() { kxCPlaceRecordReader::Destroy(m_reader); }

bool kxCPlaceStreetReader::IsValid() { return m_reader && m_reader->IsValid(); }

// Makes the row current for the three methods below, which work on m_entry and m_linked, so call
// it first. A failed read leaves the previous entry current. The underlying reader reports success
// as 0.
bool kxCPlaceStreetReader::ReadEntry(int32_t row, std::string* name) {
  char text[kxPlaceTextChars + 1] = {};
  kxPlaceIndexEntry_t entry;
  if (!IsValid() || m_reader->GetEntry(row, text, &entry) != 0) return false;
  m_entry = row;
  m_linked = entry.linked;
  *name = text;
  return true;
}

// Looks up the texts through the link saved by ReadEntry, not through the row. The caller's four
// strings change only on success.
bool kxCPlaceStreetReader::ReadZipTexts(std::string texts[4]) {
  char t[4][kxPlaceTextChars + 1] = {};
  if (!IsValid() || m_reader->GetPlaceTexts(m_linked, t[0], t[1], t[2], t[3]) != 0) return false;
  for (int i = 0; i < 4; ++i) texts[i] = t[i];
  return true;
}

// The kind is required by the call but dropped; the answer is just whether the number was found.
bool kxCPlaceStreetReader::FindsHouseNumber(const char* number) {
  int32_t kind = 0;
  return IsValid() && m_reader->GetHouseNumberKind(m_entry, number, &kind);
}

bool kxCPlaceStreetReader::ReadRangeFirstTexts(std::string* left, std::string* right) {
  kxAddressRangeRecord_t ranges;
  if (!IsValid() || m_reader->GetAddressRanges(m_entry, &ranges) != 0) return false;
  *left = ranges.texts[0];
  *right = ranges.texts[6];
  return true;
}

// Null means that there is no resolver, that it found no place database, or that no reader could
// be created. Otherwise the shared pointer owns the record reader through kxCPlaceStreetReader.
std::shared_ptr<kxIStreetReader> kxCPlaceStreetReaders::Make(kxISearchDatabase* database) {
  kxCPlaceDatabase* places = nullptr;
  int32_t layer = -1;
  if (!m_resolver || !m_resolver(database, &places, &layer) || !places) return nullptr;
  kxCPlaceRecordReader* reader = kxCPlaceRecordReader::Create(places, layer);
  if (!reader) return nullptr;
  return std::make_shared<kxCPlaceStreetReader>(reader);
}

}  // namespace kxsearch
