// Linear solvers of the sensor numerics: Cholesky decomposition, Gauss
// elimination with partial pivoting and the Golub-Reinsch singular value
// decomposition (G. H. Golub and C. Reinsch, "Singular value decomposition
// and least squares solutions", Numer. Math. 14 (1970) 403-420), over one
// base that inverts and refines with any of them. Decompositions work in
// place in the caller's matrix, which must outlive the solver's use.
// Results are 1 for success and 0 for failure; nothing is logged.
#pragma once

#include <cfloat>
#include <cstdint>

#include "numerics/containers.h"

enum SolverKind : int32_t {
  kSolverCholesky = 8,
  kSolverGauss = 9,
  kSolverSvd = 10,
};

class CLinearSolver {
 public:
  CLinearSolver(int32_t kind, const char* name);
  virtual ~CLinearSolver() = default;
  CLinearSolver(const CLinearSolver&) = delete;
  CLinearSolver& operator=(const CLinearSolver&) = delete;

  // Solves with the stored decomposition into x, or over b when x is null.
  virtual int Solve(double* b, double* x) = 0;
  virtual double GetConditionEstimate() { return m_condition; }
  // Factorises A (m rows, n columns; 0 or less means the whole count).
  virtual int Decompose(CMatrix& a, int32_t n, int32_t m) = 0;
  // The inverse of the decomposed matrix, one solve per unit vector.
  virtual int Invert(CMatrix* out);
  // Improves x for A x = b by Gauss-Seidel sweeps (at most 30).
  virtual int Refine(CMatrix& a, double* x, const double* b);

  int SolveVectors(CDoubleArray* b, CDoubleArray* x);

  int32_t Kind() const { return m_kind; }
  const char* Name() const { return m_name; }
  int32_t FailingIndex() const { return m_failingIndex; }
  bool Decomposed() const { return m_decomposed != 0; }

  double m_singularTolerance = 1e-15;
  double m_refineTolerance = 1e-15;

 protected:
  int32_t m_kind;
  char m_name[68] = {};
  int32_t m_failingIndex = -1;
  int32_t m_decomposed = 0;
  double m_condition = -1.0;
  double m_fill = 0.0;
  CMatrix* m_matrix = nullptr;
  CMatrix m_work;
  CDoubleArray m_workVector;
};

class CCholeskySolver : public CLinearSolver {
 public:
  explicit CCholeskySolver(const char* name = nullptr);
  int Solve(double* b, double* x) override;
  int Decompose(CMatrix& a, int32_t n, int32_t m) override;
  const CDoubleArray& Diagonal() const { return m_diagonal; }

 private:
  CDoubleArray m_diagonal;
};

class CGaussSolver : public CLinearSolver {
 public:
  explicit CGaussSolver(const char* name = nullptr);
  int Solve(double* b, double* x) override;
  int Decompose(CMatrix& a, int32_t n, int32_t m) override;
  double Determinant() const;
  // Element i (i < n-1): 1-based pivot row of step i; element n: the sign.
  const CIntArray& Pivots() const { return m_pivots; }

 private:
  CIntArray m_pivots;
};

class CSvdSolver : public CLinearSolver {
 public:
  explicit CSvdSolver(const char* name = nullptr);
  int Solve(double* b, double* x) override;
  int Decompose(CMatrix& a, int32_t n, int32_t m) override;
  int32_t Rank() const;
  const CDoubleArray& SingularValues() const { return m_singular; }

 private:
  CDoubleArray m_singular;
  // Solve's own scratch: Invert hands Solve the base's work vector.
  CDoubleArray m_solveScratch;
  int32_t m_rows = 0;
};

// A solver of the kind (8, 9 or 10), null for any other kind or when it
// cannot be made.
CLinearSolver* CreateLinearSolver(int32_t kind);

double FrobeniusNorm(const CMatrix& a);
double EuclideanNorm(const CDoubleArray& v);
double MaxAbs(const double* values, int32_t count);
