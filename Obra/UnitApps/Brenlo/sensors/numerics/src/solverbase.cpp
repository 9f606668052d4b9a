// What the three linear solvers share: inversion column by column through
// the subclass's Solve, and Gauss-Seidel refinement.
#include <algorithm>
#include <cmath>

#include "numerics/solvers.h"

namespace {
// Bounded, null-safe copy of a display name (at most 67 characters).
void CopyName(char* to, const char* from) {
  if (to == nullptr || from == nullptr) return;
  size_t i = 0;
  for (; i < 67 && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
}

double Norm(const double* v, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}
}  // namespace

CLinearSolver::CLinearSolver(int32_t kind, const char* name) : m_kind(kind) {
  CopyName(m_name, name);
}

int CLinearSolver::SolveVectors(CDoubleArray* b, CDoubleArray* x) {
  if (b == nullptr) return 0;
  return Solve(b->Data(), x ? x->Data() : nullptr);
}

int CLinearSolver::Invert(CMatrix* out) {
  if (!m_decomposed || out == nullptr) return 0;
  int32_t n = std::min(m_matrix->Rows(), m_matrix->Columns());
  MatrixStorage mode = out->Mode();
  if (mode != kLowerPacked && mode != kUpperPacked && mode != kFull) mode = kFull;
  if (!out->Resize(n, n, mode, 0)) return 0;
  if (!m_workVector.SetSize(n, &m_fill)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!m_workVector.SetSize(n, &m_fill)) return 0;
    m_workVector[i] = 1.0;
    if (!Solve(m_workVector.Data(), nullptr)) return 0;
    for (int32_t j = 0; j < n; ++j) {
      // Packed outputs keep only their own triangle.
      if ((mode == kLowerPacked && i > j) || (mode == kUpperPacked && i < j)) continue;
      (*out)(j, i) = m_workVector[j];
    }
  }
  return 1;
}

int CLinearSolver::Refine(CMatrix& a, double* x, const double* b) {
  if (!m_decomposed || b == nullptr || x == nullptr) return 0;
  int32_t n = m_matrix->Rows();
  for (int32_t i = 0; i < n; ++i) {
    if (a(i, i) == 0) return 0;
  }
  CDoubleArray correction;
  if (!correction.SetSize(n, &m_fill)) return 0;
  double scale = std::max(m_refineTolerance, Norm(b, n));
  if (m_refineTolerance > Norm(b, n)) scale = m_refineTolerance;
  double frobenius = FrobeniusNorm(a);
  if (scale <= frobenius) scale = frobenius;
  for (int sweep = 0; sweep < 30; ++sweep) {
    for (int32_t k = 0; k < n; ++k) {
      double s = 0;
      for (int32_t j = 0; j < n; ++j) s += a(k, j) * x[j];
      double r = (s - b[k]) / a(k, k);
      correction[k] = r;
      x[k] -= r;
    }
    if (EuclideanNorm(correction) / scale < m_refineTolerance) return 1;
  }
  return 0;
}

CLinearSolver* CreateLinearSolver(int32_t kind) {
  switch (kind) {
    case kSolverCholesky: return new (std::nothrow) CCholeskySolver();
    case kSolverGauss: return new (std::nothrow) CGaussSolver();
    case kSolverSvd: return new (std::nothrow) CSvdSolver();
    default: return nullptr;
  }
}

double FrobeniusNorm(const CMatrix& a) {
  double sum = 0;
  const double* data = a.Data();
  for (int32_t i = 0; i < a.ElementCount(); ++i) sum += data[i] * data[i];
  return std::sqrt(sum);
}

double EuclideanNorm(const CDoubleArray& v) { return Norm(v.Data(), v.Count()); }

double MaxAbs(const double* values, int32_t count) {
  double largest = 0.0;
  for (int32_t i = 0; i < count; ++i) largest = std::max(largest, std::fabs(values[i]));
  return largest;
}
