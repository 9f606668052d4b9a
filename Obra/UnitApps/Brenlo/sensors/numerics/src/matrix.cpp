// The matrix of the sensor numerics: storage in 256-byte granules, a row
// table per storage mode and a scratch vector lent to the solvers.
#include <algorithm>
#include <cstdlib>

#include "numerics/containers.h"

namespace {
constexpr int32_t kGranuleBytes = 256;
// Also the rounding unit for the row table, where it counts pointers instead of doubles.
constexpr int32_t kGranuleDoubles = 32;
}  // namespace

// Band comes before mode here but after it in Resize, so the two are swapped in the call.
CMatrix::CMatrix(int32_t rows, int32_t columns, int32_t band, MatrixStorage mode) {
  Resize(rows, columns, mode, band);
}

CMatrix::~CMatrix() {
  std::free(m_data);
  std::free(m_rowTable);
  std::free(m_scratch);
}

// A negative argument stands for the current dimension. The answer depends on m_mode and m_band,
// which must be set first. Packed storage of 4 columns takes 4*5/2 = 10 doubles, or 80 bytes.
int32_t CMatrix::StorageBytes(int32_t rows, int32_t columns) const {
  int64_t r = rows < 0 ? m_rows : rows;
  int64_t n = columns < 0 ? m_columns : columns;
  int64_t doubles = 0;
  switch (m_mode) {
    case kDiagonal: doubles = n; break;
    case kLowerPacked:
    case kUpperPacked: doubles = n * (n + 1) / 2; break;
    case kFull: doubles = r * n; break;
    case kBand: doubles = r * (2 * int64_t{m_band} + 1); break;
  }
  int64_t bytes = doubles * 8;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

// Does not preserve or clear contents: a new block starts zeroed, a reused one keeps old numbers,
// so callers such as ChiSquare clear what they need.
bool CMatrix::Resize(int32_t rows, int32_t columns, MatrixStorage mode, int32_t band) {
  if (rows < 0 || columns < 0 || band < 0) return false;
  m_mode = mode;
  m_band = band;
  int32_t need = StorageBytes(rows, columns);
  bool reallocated = false;
  if (need > m_dataBytes) {
    std::free(m_data);
    m_data = nullptr;
    m_dataBytes = 0;
    // Rounds up to the next granule, with a whole one extra on an exact multiple: 200 bytes become
    // 256, and 256 become 512. A need of INT32_MAX rounds to 2^31 and is refused.
    int64_t bytes = int64_t{kGranuleBytes} * (need / kGranuleBytes + 1);
    if (bytes > INT32_MAX) return false;
    m_data = static_cast<double*>(std::calloc(1, static_cast<size_t>(bytes)));
    if (m_data == nullptr) return false;
    m_dataBytes = static_cast<int32_t>(bytes);
    reallocated = true;
  }
  // Shrinking alone leaves the row table as it is. A full 4x4 matrix resized to 3x3 keeps its
  // stride of 4, so elements must be reached through the rows.
  bool grows = rows > m_rows || columns > m_columns;
  m_rows = rows;
  m_columns = columns;
  // A change of mode or band width needs the row table laid out anew too,
  // or rows of the new mode would point where the old mode kept them.
  bool relayout = grows || reallocated || mode != m_laidMode || band != m_laidBand;
  if (relayout && !LayoutRows()) return false;
  m_elementCount = StorageBytes(-1, -1) / 8;
  return true;
}

// Grows the scratch vector and row table when they are too small, then points each row so that
// adding the column index gives the element.
bool CMatrix::LayoutRows() {
  if (m_rows == 0 || m_columns == 0) return true;
  int64_t scratch =
      m_mode == kBand ? 2 * int64_t{m_band} + 1 : int64_t{m_rows} + 2 * int64_t{m_columns};
  if (scratch > m_scratchCount) {
    std::free(m_scratch);
    m_scratchCount = 0;
    int64_t count = kGranuleDoubles * (scratch / kGranuleDoubles + 1);
    m_scratch = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
    if (m_scratch == nullptr) return false;
    m_scratchCount = static_cast<int32_t>(count);
  }
  if (m_rows > m_rowTableCount) {
    std::free(m_rowTable);
    m_rowTableCount = 0;
    int64_t count = kGranuleDoubles * (m_rows / kGranuleDoubles + 1);
    m_rowTable = static_cast<double**>(std::calloc(static_cast<size_t>(count), sizeof(double*)));
    if (m_rowTable == nullptr) return false;
    m_rowTableCount = static_cast<int32_t>(count);
  }
  int64_t n = m_columns, b = m_band;
  for (int64_t i = 0; i < m_rows; ++i) {
    int64_t offset = 0;
    switch (m_mode) {
      // All rows share the start of the data, so element (i, i) sits at position i.
      case kDiagonal: offset = 0; break;
      case kLowerPacked: offset = i * (i + 1) / 2; break;
      // Subtracting i makes up for the columns left of the diagonal that are not stored. With 4
      // columns, row 1 has offset 3 and its diagonal lands at 4, right after the four elements of
      // row 0.
      case kUpperPacked: offset = i * (2 * n - i + 1) / 2 - i; break;
      case kFull: offset = i * n; break;
      case kBand:
        // Centers the diagonal in a slot of 2b+1 doubles. For b = 1 the offsets 1, 3 and 5 put the
        // first three diagonal elements at 1, 4 and 7.
        offset = i * (2 * b + 1) + std::max<int64_t>(b - i, 0) - std::max<int64_t>(i - b, 0);
        break;
    }
    m_rowTable[i] = m_data + offset;
  }
  m_laidMode = m_mode;
  m_laidBand = m_band;
  return true;
}

bool CMatrix::SetIdentity() {
  // Clears the whole block, including gaps left by a wider stride.
  if (m_data) std::memset(m_data, 0, static_cast<size_t>(m_dataBytes));
  int32_t n = std::min(m_rows, m_columns);
  for (int32_t i = 0; i < n; ++i) (*this)(i, i) = 1.0;
  return true;
}

bool CMatrix::CopyFrom(const CMatrix& source) {
  if (&source == this) return true;
  if (!Resize(source.m_rows, source.m_columns, source.m_mode, source.m_band)) return false;
  // Element by element through the rows: either side may keep the wider
  // row stride of an earlier, larger shape.
  for (int32_t i = 0; i < m_rows; ++i) {
    // Limits each row to the columns its mode stores. A band of 1 with 5 columns copies columns 2
    // to 4 of row 3.
    int32_t first = 0, last = m_columns - 1;
    switch (m_mode) {
      case kDiagonal: first = last = i; break;
      case kLowerPacked: last = std::min(i, last); break;
      case kUpperPacked: first = i; break;
      case kFull: break;
      case kBand:
        first = std::max(0, i - m_band);
        last = std::min(last, i + m_band);
        break;
    }
    // Diagonal rows beyond the last column have no element.
    if (m_mode == kDiagonal && i >= m_columns) continue;
    for (int32_t j = first; j <= last; ++j) (*this)(i, j) = source(i, j);
  }
  return true;
}
