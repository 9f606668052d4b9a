// Containers of the sensor numerics: growable arrays that grow by a fixed
// byte step (never geometrically) and the matrix with five storage modes.
// Every allocation failure comes back as false or null; nothing throws.
// Not thread-safe: each container belongs to one caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// Three doubles.
struct Point3 {
  double x = 0, y = 0, z = 0;
};

// One raw reading of a vector sensor.
struct RawSample {
  int32_t x = 0, y = 0, z = 0;
  int32_t tag = 0;
};

// Arrays of plain values move bitwise; arrays of records (observations,
// fit parameters) construct every slot of a new buffer and move elements by
// their Assign. The element size drives the growth arithmetic, so it is the
// record size the layout gives, not the host's sizeof.
template <typename T, int32_t ElementSize>
class CDynArray {
 public:
  static constexpr bool kPlain = std::is_trivially_copyable_v<T>;

  explicit CDynArray(int32_t count = 0, const T* fill = nullptr, int32_t growthStep = 256)
      : m_growthStep(growthStep) {
    SetSize(count, fill);
  }
  CDynArray(const CDynArray& other) : m_growthStep(other.m_growthStep) { *this = other; }
  ~CDynArray() { RemoveAll(); }

  // Sizes to the source's count, copies the elements and the marker word.
  CDynArray& operator=(const CDynArray& other) {
    if (&other == this) return *this;
    if (!SetSize(other.m_count)) return *this;
    for (int32_t i = 0; i < other.m_count; ++i) CopyElement(m_data[i], other.m_data[i]);
    m_marker = other.m_marker;
    return *this;
  }

  // Grows to n when needed (the buffer is kept when shrinking); a fill
  // value overwrites every element 0..n-1.
  bool SetSize(int32_t n, const T* fill = nullptr) {
    if (n < 0) return false;
    if (n > m_count && Grow(n - m_count) == nullptr) return false;
    m_count = n;
    if (fill) {
      for (int32_t i = 0; i < n; ++i) CopyElement(m_data[i], *fill);
    }
    m_cursor = 0;
    return true;
  }

  // Appends n elements; answers the last one (slot 0 of a fresh buffer for
  // n = 0 on an empty array), null when the buffer cannot grow.
  T* Append(const T* fill = nullptr, int32_t n = 1) {
    if (n < 0) return nullptr;
    int32_t first = m_count;
    T* last = Grow(n);
    if (last == nullptr) return nullptr;
    if (fill) {
      for (int32_t i = first; i < m_count; ++i) CopyElement(m_data[i], *fill);
    }
    m_marker = 0;
    return last;
  }

  // Element i, growing the count to i + 1 when it is smaller.
  T* At(int32_t i) {
    if (i < 0) return nullptr;
    if (i < m_capacity) {
      if (m_count < i + 1) m_count = i + 1;
    } else {
      while (m_count < i + 1) {
        if (Append() == nullptr) return nullptr;
      }
    }
    m_cursor = i;
    return m_data + i;
  }

  void RemoveAll() {
    if (m_data) {
      if constexpr (kPlain) {
        ::operator delete(m_data);
      } else {
        delete[] m_data;
      }
    }
    m_data = nullptr;
    m_count = m_capacity = m_capacityBytes = 0;
    m_cursor = 0;
  }

  T* Data() { return m_data; }
  const T* Data() const { return m_data; }
  T& operator[](int32_t i) { return m_data[i]; }
  const T& operator[](int32_t i) const { return m_data[i]; }
  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  int32_t CapacityBytes() const { return m_capacityBytes; }
  int32_t Cursor() const { return m_cursor; }
  int32_t Marker() const { return m_marker; }
  void SetMarker(int32_t marker) { m_marker = marker; }
  int32_t GrowthStep() const { return m_growthStep; }
  void SetGrowthStep(int32_t step) { m_growthStep = step > 0 ? step : 256; }
  static constexpr int32_t ElementBytes() { return ElementSize; }

 private:
  static void CopyElement(T& to, const T& from) {
    if constexpr (kPlain) {
      std::memcpy(static_cast<void*>(&to), &from, sizeof(T));
    } else {
      to.Assign(from);
    }
  }

  // Appends n slots, raising the byte budget in whole growth steps.
  T* Grow(int32_t n) {
    int64_t needed = int64_t{ElementSize} * (int64_t{m_count} + n);
    if (needed > m_capacityBytes || m_capacityBytes == 0) {
      int64_t bytes = m_capacityBytes;
      while (bytes < needed) bytes += m_growthStep;
      if (bytes > INT32_MAX) return nullptr;
      int32_t capacity = static_cast<int32_t>(bytes / ElementSize);
      T* fresh;
      if constexpr (kPlain) {
        // Fresh plain buffers start zeroed; the value carries no meaning.
        fresh = static_cast<T*>(
            ::operator new(sizeof(T) * (capacity > 0 ? capacity : 1), std::nothrow));
        if (fresh)
          std::memset(static_cast<void*>(fresh), 0, sizeof(T) * (capacity > 0 ? capacity : 1));
      } else {
        fresh = new (std::nothrow) T[capacity > 0 ? capacity : 1];
      }
      if (fresh == nullptr) return nullptr;
      for (int32_t i = 0; i < m_count; ++i) CopyElement(fresh[i], m_data[i]);
      int32_t count = m_count;
      RemoveAll();
      m_data = fresh;
      m_count = count;
      m_capacity = capacity;
      m_capacityBytes = static_cast<int32_t>(bytes);
    }
    m_count += n;
    m_cursor = m_count > 0 ? m_count - 1 : 0;
    return m_data + (m_count > 0 ? m_count - 1 : 0);
  }

  T* m_data = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  int32_t m_cursor = 0;
  int32_t m_capacityBytes = 0;
  int32_t m_growthStep = 256;
  int32_t m_marker = 0;
};

using CDoubleArray = CDynArray<double, 8>;
using CPoint3Array = CDynArray<Point3, 24>;
using CRawSampleArray = CDynArray<RawSample, 16>;
using CIntArray = CDynArray<int32_t, 4>;

// One observation of a fit: its measured values (x value, y sigma) as
// points and its coordinates.
class CObservation {
 public:
  CObservation() = default;
  virtual ~CObservation() = default;
  virtual void Assign(const CObservation& other) {
    if (&other == this) return;
    m_coordinates = other.m_coordinates;
    m_values = other.m_values;
  }
  CDoubleArray m_coordinates;
  CPoint3Array m_values;
};

using CObservationArray = CDynArray<CObservation, 84>;

// How a matrix keeps its elements (n columns, r rows, b half band width).
enum MatrixStorage : int32_t {
  kDiagonal = 0,     // n doubles
  kLowerPacked = 1,  // n(n+1)/2, row i holds j <= i
  kUpperPacked = 2,  // n(n+1)/2, row i holds j >= i
  kFull = 3,         // r*n
  kBand = 4,         // r(2b+1), |i-j| <= b
};

// Dense or structured matrix of doubles. Element (i, j) is Row(i)[j] in every
// mode; storage, scratch vector and row table are reused by every Resize
// that fits.
class CMatrix {
 public:
  CMatrix(int32_t rows = 0, int32_t columns = 0, int32_t band = 0, MatrixStorage mode = kFull);
  CMatrix(const CMatrix&) = delete;
  CMatrix& operator=(const CMatrix&) = delete;
  virtual ~CMatrix();

  bool Resize(int32_t rows, int32_t columns, MatrixStorage mode, int32_t band = 0);
  bool SetIdentity();
  // Bytes of element storage the mode needs; a negative argument stands
  // for the current value.
  int32_t StorageBytes(int32_t rows, int32_t columns) const;
  bool LayoutRows();
  // Same shape, mode and elements as the source.
  bool CopyFrom(const CMatrix& source);

  double* Row(int32_t i) { return m_rowTable[i]; }
  const double* Row(int32_t i) const { return m_rowTable[i]; }
  double& operator()(int32_t i, int32_t j) { return m_rowTable[i][j]; }
  double operator()(int32_t i, int32_t j) const { return m_rowTable[i][j]; }

  int32_t Rows() const { return m_rows; }
  int32_t Columns() const { return m_columns; }
  int32_t Band() const { return m_band; }
  int32_t ElementCount() const { return m_elementCount; }
  MatrixStorage Mode() const { return m_mode; }
  double* Data() { return m_data; }
  const double* Data() const { return m_data; }
  int32_t DataCapacityBytes() const { return m_dataBytes; }
  double* Scratch() { return m_scratch; }
  int32_t ScratchCapacity() const { return m_scratchCount; }

 private:
  int32_t m_rows = 0;
  int32_t m_columns = 0;
  int32_t m_band = 0;
  int32_t m_elementCount = 0;
  MatrixStorage m_mode = kFull;
  double* m_data = nullptr;
  int32_t m_dataBytes = 0;
  double** m_rowTable = nullptr;
  int32_t m_rowTableCount = 0;
  double* m_scratch = nullptr;
  int32_t m_scratchCount = 0;
  // Mode and band width the row table was laid out for.
  MatrixStorage m_laidMode = kFull;
  int32_t m_laidBand = 0;
};
