// Name range selection: binary searches for the first row not below and the
// last row not above a key.
#include "kx/places/namerange.h"

#include <cstring>

#include "kx/places/placename.h"
#include "kx/places/placetable.h"

namespace {

// Finds the run of rows whose names match a key, in a place table or in its zip table. The
// comparators give the sign of a row's name against the key, negative when the row sorts before
// it, and the two binary searches use that sign alone. The rows must therefore be sorted in the
// comparator's order across the searched range. kxCNameRange::Select chooses comparator and start
// row by kind, runs the searches and stores the inclusive result.
int32_t Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int32_t KeyLength(const char* key) { return static_cast<int32_t>(std::strlen(key)); }

}  // namespace

// With m_prefix only the key's length is compared, so "Bergen" equals the key "Berg"; without it
// the whole names must agree. An unreadable name returns false, which aborts the search.
bool kxCTableNameComparator::Compare(int32_t row, const char* key, int32_t* result) {
  char name[kxCNameRange::kTextChars + 1];
  if (!m_table || !key || !m_table->GetName(row, name, sizeof name, true, false)) return false;
  const kxCCollation& c = m_table->Collation();
  *result =
      Sign(m_prefix ? c.CompareN(name, key, KeyLength(key), true) : c.Compare(name, key, true));
  return true;
}

bool kxCZipRowNameComparator::Compare(int32_t row, const char* key, int32_t* result) {
  PlaceNameRecord r;
  // A row that cannot be read counts as above the key instead of failing, so the search goes on
  // towards lower rows.
  if (!m_zip || !key || row < 1 || !m_zip->GetName(row, &r)) {
    *result = 1;
    return true;
  }
  *result = Sign(m_zip->collation.CompareN(r.GetMainName(-1), key, KeyLength(key), true));
  return true;
}

bool kxCRowZipNameComparator::Compare(int32_t row, const char* key, int32_t* result) {
  PlaceNameRecord r;
  int32_t linked = -1;
  ZipCityTbl* zip = m_table ? m_table->ZipTable() : nullptr;
  bool ok = zip && key && m_table->GetZipRowKey(row, &linked) && zip->GetName(linked, &r);
  // Released before the result is examined, so the table's position is given up whether or not the
  // linked name was read.
  if (m_table) m_table->ReleasePosition();
  if (!ok) {
    *result = 1;
    return true;
  }
  *result = Sign(zip->collation.CompareN(r.GetMainName(-1), key, KeyLength(key), true));
  return true;
}

// Status 1 means the row equals the key, 2 that it is the first one above, 3 that all rows are
// below and the row is b + 1. For names A, C, C, F, H in rows 1 to 5 and key C, the probes hit
// rows 3, 2 and 1 and the result is row 2 with status 1.
bool kxFindFirstRow(const char* key, int32_t a, int32_t b, kxCRowComparator* cmp, int32_t* status,
                    int32_t* row) {
  if (!cmp || !status || !row) return false;
  if (cmp->IsEmptyKey(key)) {
    *row = a;
    *status = 2;
    return true;
  }
  int32_t c = a == -1 ? 1 : a;
  int32_t r = 0;
  if (!cmp->Compare(c, key, &r)) return false;
  if (r >= 0) {
    *row = c;
    *status = r == 0 ? 1 : 2;
    return true;
  }
  // Proving that the last row is not below the key guarantees an answer within the range, so the
  // loop cannot end beyond b.
  if (!cmp->Compare(b, key, &r)) return false;
  if (r < 0) {
    *row = b + 1;
    *status = 3;
    return true;
  }
  int32_t count = b - c + 1;
  while (count > 0) {
    int32_t half = count / 2;
    if (!cmp->Compare(c + half, key, &r)) return false;
    if (r < 0) {
      c += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // The last probe may have been another row, so the final one is compared again to tell equal
  // from above.
  if (!cmp->Compare(c, key, &r) || r < 0) return false;
  *row = c;
  *status = r == 0 ? 1 : 2;
  return true;
}

bool kxFindLastRow(const char* key, int32_t a, int32_t b, kxCRowComparator* cmp, int32_t* status,
                   int32_t* row) {
  if (!cmp || !status || !row) return false;
  if (cmp->IsEmptyKey(key)) {
    *row = b;
    *status = 2;
    return true;
  }
  const int32_t start = a == -1 ? 1 : a;
  int32_t c = start, count = b - start + 1, r = 0;
  while (count > 0) {
    int32_t half = count / 2;
    if (!cmp->Compare(c + half, key, &r)) return false;
    // Equal rows move the start on too, so c ends one past the last match. With A, C, C, F, H and
    // key C it ends at 4, and row 3 is returned.
    if (r <= 0) {
      c += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // Beyond the range: the last row is compared.
  const int32_t position = c > b ? b : c;
  if (!cmp->Compare(position, key, &r) || r < 0) return false;
  if (r > 0) {
    // Even the first row is above the key, so nothing qualifies. Select relies on this to refuse a
    // key for which kxFindFirstRow found only a higher row.
    if (position - 1 < start || position == 0) return false;
    *row = position - 1;
    *status = 2;
    return true;
  }
  *row = position;
  *status = 1;
  return true;
}

void kxCNameRange::Reset() {
  first = last = -1;
  firstKey = 0;
  lastKey = -1;
}

bool kxCNameRange::Select(int32_t a, int32_t b, int32_t k, const char* key) {
  if (!table) return false;
  if (b == -1) {
    // Kind 5 counts rows of the zip table, since its result numbers those rows and not the place
    // table's.
    b = k == 5 ? (table->ZipTable() ? table->ZipTable()->RowCount() : 0) : table->RowCount();
  }
  const bool hasKey = key && *key;
  // Asking again for the same kind, start row and key returns the stored range without a new
  // search. Kind 3 needs no key comparison, because its key is the start row's own name.
  if (kind == k && first != -1 && last != -1 && a == first) {
    if (k == 3) return true;
    if (k == 2 && !hasKey && text.empty()) return true;
    if (hasKey && table->Collation().Compare(key, text.c_str(), true) == 0) return true;
  }
  int32_t status = 0, f = a, l = b;
  bool ok = true;
  switch (k) {
    case 1: {
      firstKey = 0;
      lastKey = -1;
      if (hasKey) {
        int32_t st = 0;
        ok = table->FindName(key, &st) && (st == 1 || st == 2);
        // The row number is taken while the position from FindName still stands; ReleasePosition
        // follows.
        f = ok ? table->CurrentRow() : -1;
        table->ReleasePosition();
        kxCTableNameComparator prefix(table, true);
        int32_t r = 0;
        // The found row must begin with the key.
        ok = ok && prefix.Compare(f, key, &r) && r == 0;
        ok = ok && kxFindLastRow(key, f, b, &prefix, &status, &l);
      }
      break;
    }
    case 2: {
      if (a == -1 && !hasKey) return false;
      f = a == -1 ? 1 : a;
      kxCTableNameComparator prefix(table, true);
      if (hasKey) ok = kxFindFirstRow(key, f, b, &prefix, &status, &f) && status != 3;
      char name[kTextChars + 1] = {};
      if (ok && !hasKey) ok = table->GetName(f, name, sizeof name, true, false);
      // Without a key the start row's name acts as one, so a row named "Berg" also gathers a
      // following "Bergen".
      ok = ok && kxFindLastRow(hasKey ? key : name, f, b, &prefix, &status, &l);
      break;
    }
    case 3: {
      if (a == -1) return false;
      char name[kTextChars + 1];
      // Whole names are compared here, so "Berg" gathers further rows named "Berg" but stops at
      // "Bergen", unlike kind 2.
      kxCTableNameComparator exact(table, false);
      ok = table->GetName(a, name, sizeof name, true, false) &&
           kxFindLastRow(name, a, b, &exact, &status, &l);
      break;
    }
    case 4: {
      if (a == -1) return false;
      kxCRowZipNameComparator zip(table);
      ok = kxFindFirstRow(key, f, b, &zip, &status, &f) && status != 3 &&
           kxFindLastRow(key, f, b, &zip, &status, &l);
      break;
    }
    case 5: {
      f = a == -1 ? 1 : a;
      kxCZipRowNameComparator zip(table->ZipTable());
      if (hasKey) {
        ok = kxFindFirstRow(key, f, b, &zip, &status, &f) && status != 3 &&
             kxFindLastRow(key, f, b, &zip, &status, &l);
      }
      break;
    }
    default:
      kind = k;
      text = key ? std::string(key).substr(0, kTextChars) : std::string();
      return true;
  }
  kind = k;
  text = key ? std::string(key).substr(0, kTextChars) : std::string();
  if (!ok || l == -1 || l < f) {
    // Resetting puts first and last back to -1, which keeps the shortcut above from reusing a
    // failed selection.
    Reset();
    return false;
  }
  first = f;
  last = l;
  return true;
}
