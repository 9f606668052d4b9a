#include <algorithm>
#include <memory>

#include "kx/mapconfig/scales.h"
#include "tokens.h"

const double kxCZoomTable::kDefaultScales[kxCZoomTable::kDefaultCount] = {
    0,     50,    100,    200,    500,    1000,    3000,    5000,    10000,   20000,
    30000, 60000, 120000, 250000, 500000, 1000000, 2000000, 4000000, 6000000, 8000000};

namespace {
std::unique_ptr<kxCZoomTable>& instance() {
  static std::unique_ptr<kxCZoomTable> table;
  return table;
}
}  // namespace

const double* kxCZoomTable::Scales(int32_t row, int32_t* count) const {
  if (row < 0 || row >= RowCount() || m_rows[row].isDefault) {
    *count = kDefaultCount;
    return kDefaultScales;
  }
  *count = static_cast<int32_t>(m_rows[row].scales.size());
  return m_rows[row].scales.data();
}

kxCZoomTable* kxZoomTableInstance() {
  if (!instance()) instance() = std::make_unique<kxCZoomTable>();
  return instance().get();
}

void kxZoomTableDestroy() { instance().reset(); }

int32_t kxZoomTableAllocRows(int32_t count) {
  kxCZoomTable* table = kxZoomTableInstance();
  if (!table->m_rows.empty() || count <= 0) return 0;
  table->m_rows.resize(static_cast<size_t>(count));
  return 1;
}

int32_t kxZoomTableLoadRow(int32_t row, kxCTokenizer& tokens) {
  kxCZoomTable* table = kxZoomTableInstance();
  if (row < 0 || row >= table->RowCount()) return 0;
  kxCZoomTable::Row& r = table->m_rows[row];
  r.isDefault = true;
  r.scales.clear();
  int32_t n = kxTokenInt(kxNextTokenOrNull(tokens));
  if (n <= 0) return 0;
  // The row holds what the text gives, however large the count claims to be.
  std::vector<double> scales{0.0};
  for (int32_t i = 0; i < n; ++i) {
    const char* t = kxNextTokenOrNull(tokens);
    if (!t) break;
    scales.push_back(kxTokenScale(t));
  }
  if (scales.size() < 2) return 0;
  r.scales = std::move(scales);
  r.isDefault = false;
  return 1;
}

uint8_t kxZoomLevelOf(double scale, int32_t row) {
  int32_t n = 0;
  const double* s = kxZoomTableInstance()->Scales(row, &n);
  int32_t i = n - 1;
  while (i > 0 && scale < s[i]) --i;
  if (i < n - 1) return static_cast<uint8_t>(s[i + 1] - scale < scale - s[i] ? i + 1 : i);
  if (n >= 2 && scale > 1.5 * s[n - 1] - 0.5 * s[n - 2]) return 255;
  return static_cast<uint8_t>(i);
}

void kxZoomLevelScale(double* out, int32_t row, int32_t level) {
  int32_t n = 0;
  const double* s = kxZoomTableInstance()->Scales(row, &n);
  int32_t l = std::min<int32_t>(static_cast<uint8_t>(level), n - 1);
  *out = s[l];
}

void kxZoomSnapDown(double* scale, double* previous, int32_t row) {
  *previous = *scale;
  uint8_t level = kxZoomLevelOf(*scale, row);
  if (level > 0) kxZoomLevelScale(scale, row, level - 1);
}

void kxZoomLastScale(double* out, int32_t row) {
  int32_t n = 0;
  const double* s = kxZoomTableInstance()->Scales(row, &n);
  *out = s[n - 1];
}

bool kxZoomLevelInRange(double scale, const kxZoomRange_t& range) {
  uint8_t level = kxZoomLevelOf(scale, range.row);
  return level >= range.minLevel && level <= range.maxLevel;
}
