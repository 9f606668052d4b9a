// The three linear solvers, their shared inversion and refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "numerics/solvers.h"

namespace {
// Runs each solver through its order of calls: Decompose first, then Solve, Invert, Refine or a
// condition estimate. Calls return 1 on success and 0 on refusal, and FailingIndex then gives the
// zero-based row or step. Decompose overwrites its matrix with the factors, so a test that needs
// the coefficients later fills a second one. Fill reads its list row by row and needs rows * cols
// values.
void Fill(CMatrix& m, int rows, int cols, std::initializer_list<double> v) {
  m.Resize(rows, cols, kFull);
  auto it = v.begin();
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m(i, j) = *it++;
}
}  // namespace

TEST(LinearSolvers, CholeskyFactorsSolvesAndReportsItsCondition) {
  CMatrix a;
  Fill(a, 2, 2, {4, 2, 2, 3});
  CCholeskySolver s;
  EXPECT_STREQ(s.Name(), "Cholesky decomposition");
  ASSERT_EQ(s.Decompose(a, 0, 0), 1);
  // The factor is [[2, 0], [1, sqrt(2)]]: 4 = 2 * 2, then 2 / 2 = 1, then 3 - 1 * 1 = 2 under the
  // root.
  EXPECT_DOUBLE_EQ(s.Diagonal()[0], 2);
  EXPECT_DOUBLE_EQ(s.Diagonal()[1], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(a(1, 0), 1);
  // Agrees with the squared ratio of the largest to the smallest diagonal entry, (2 / sqrt(2))^2.
  EXPECT_DOUBLE_EQ(s.GetConditionEstimate(), 2);
  double b[2] = {2, 1}, x[2];
  ASSERT_EQ(s.Solve(b, x), 1);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_NEAR(x[1], 0, 1e-15);

  CMatrix bad;
  // Elimination leaves 1 - 2 * 2 = -3, which has no real root.
  Fill(bad, 2, 2, {1, 2, 2, 1});  // second pivot negative
  CCholeskySolver t;
  EXPECT_EQ(t.Decompose(bad, 0, 0), 0);
  EXPECT_EQ(t.FailingIndex(), 1);
  EXPECT_EQ(t.GetConditionEstimate(), DBL_MAX);
  EXPECT_EQ(t.Solve(b, x), 0);  // nothing decomposed
}

TEST(LinearSolvers, GaussPivotsSignsAndRefusals) {
  CMatrix a;
  Fill(a, 2, 2, {0, 1, 1, 0});
  CGaussSolver g;
  ASSERT_EQ(g.Decompose(a, 0, 0), 1);
  EXPECT_EQ(g.Pivots()[0], 2);
  EXPECT_EQ(g.Pivots()[1], 0);
  // One row exchange gives the sign -1, in line with the determinant below.
  EXPECT_EQ(g.Pivots()[2], -1);
  double b[2] = {3, 4};
  // With no output vector the solution replaces b.
  ASSERT_EQ(g.Solve(b, nullptr), 1);
  EXPECT_DOUBLE_EQ(b[0], 4);
  EXPECT_DOUBLE_EQ(b[1], 3);
  EXPECT_DOUBLE_EQ(g.Determinant(), -1);

  CMatrix one;
  Fill(one, 1, 1, {5});
  CGaussSolver g1;
  ASSERT_EQ(g1.Decompose(one, 0, 0), 1);
  EXPECT_EQ(g1.GetConditionEstimate(), 1.0);
  double ten = 10;
  g1.Solve(&ten, nullptr);
  EXPECT_DOUBLE_EQ(ten, 2);

  struct Refusal {
    const char* legend;
    int n;
    std::initializer_list<double> values;
    int failing;
  } refusals[] = {
      {"singular 2x2: the product check fails at row 1", 2, {1, 2, 2, 4}, 1},
      {"all zero: nothing to scale by", 2, {0, 0, 0, 0}, 0},
      {"zero column at step 0", 3, {0, 1, 2, 0, 3, 4, 0, 5, 7}, 0},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.legend);
    CMatrix m;
    Fill(m, r.n, r.n, r.values);
    CGaussSolver s;
    EXPECT_EQ(s.Decompose(m, 0, 0), 0);
    EXPECT_EQ(s.FailingIndex(), r.failing);
    EXPECT_FALSE(s.Decomposed());
  }
  CMatrix rect;
  Fill(rect, 2, 3, {1, 2, 3, 4, 5, 6});
  CGaussSolver s;
  EXPECT_EQ(s.Decompose(rect, 0, 0), 0);  // not square
}

TEST(LinearSolvers, SvdGivesMinimumNormSolutionsAndRank) {
  CMatrix id;
  Fill(id, 2, 2, {1, 0, 0, 1});
  CSvdSolver s;
  ASSERT_EQ(s.Decompose(id, 0, 0), 1);
  EXPECT_DOUBLE_EQ(s.GetConditionEstimate(), 1);
  double b[2] = {3, -2};
  s.Solve(b, nullptr);
  EXPECT_NEAR(b[0], 3, 1e-15);
  EXPECT_NEAR(b[1], -2, 1e-15);

  // Rank one: rows (1, 1), (2, 2), (3, 3). Least squares of b = (1, 2, 3)
  // with minimum norm is x = (0.5, 0.5).
  CMatrix r1;
  Fill(r1, 3, 2, {1, 1, 2, 2, 3, 3});
  CSvdSolver t;
  ASSERT_EQ(t.Decompose(r1, 0, 0), 1);
  EXPECT_EQ(t.Rank(), 1);
  // Only one singular value is kept, so largest and smallest are the same and the ratio is 1 in
  // spite of the lost rank.
  EXPECT_DOUBLE_EQ(t.GetConditionEstimate(), 1);
  // The right side has one entry per row, the solution one per column. Any x with x[0] + x[1] = 1
  // fits exactly; equal halves are the shortest.
  double rhs[3] = {1, 2, 3}, x[2];
  t.Solve(rhs, x);
  EXPECT_NEAR(x[0], 0.5, 1e-12);
  EXPECT_NEAR(x[1], 0.5, 1e-12);
}

TEST(LinearSolvers, InvertAndRefine) {
  // Inverse of [[4, 1], [2, 3]] is [[0.3, -0.1], [-0.2, 0.4]], by every solver
  // that takes a general matrix; Cholesky gets the symmetric [[4, 2], [2, 3]].
  for (int kind : {kSolverGauss, kSolverSvd}) {
    SCOPED_TRACE(kind);
    CMatrix a;
    Fill(a, 2, 2, {4, 1, 2, 3});
    // The caller owns the solver that the factory returns.
    std::unique_ptr<CLinearSolver> s(CreateLinearSolver(kind));
    ASSERT_EQ(s->Decompose(a, 0, 0), 1);
    CMatrix inv(0, 0, 0, kBand);  // a band output becomes full
    ASSERT_EQ(s->Invert(&inv), 1);
    EXPECT_EQ(inv.Mode(), kFull);
    EXPECT_NEAR(inv(0, 0), 0.3, 1e-14);
    EXPECT_NEAR(inv(0, 1), -0.1, 1e-14);
    EXPECT_NEAR(inv(1, 0), -0.2, 1e-14);
    EXPECT_NEAR(inv(1, 1), 0.4, 1e-14);
  }
  EXPECT_EQ(CreateLinearSolver(7), nullptr);

  // A 3 x 4 decomposition by SVD inverts to 3 x 3.
  CMatrix wide;
  Fill(wide, 3, 4, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0});
  CSvdSolver svd;
  ASSERT_EQ(svd.Decompose(wide, 0, 0), 1);
  CMatrix out;
  ASSERT_EQ(svd.Invert(&out), 1);
  EXPECT_EQ(out.Rows(), 3);
  EXPECT_EQ(out.Columns(), 3);

  // Gauss-Seidel converges on a diagonally dominant system, diverges on
  // [[1, 3], [3, 1]] and stops after 30 sweeps.
  CMatrix dom, keep;
  Fill(dom, 2, 2, {4, 1, 1, 3});
  // Refine needs the original coefficients, which Decompose replaces in dom.
  Fill(keep, 2, 2, {4, 1, 1, 3});
  CGaussSolver g;
  ASSERT_EQ(g.Decompose(dom, 0, 0), 1);
  double b[2] = {1, 2}, x[2] = {0, 0};
  EXPECT_EQ(g.Refine(keep, x, b), 1);
  // 4x + y = 1 and x + 3y = 2 give 1/11 and 7/11. The start at zero means the sweeps have to find
  // them unaided.
  EXPECT_NEAR(x[0], 1.0 / 11, 1e-12);
  EXPECT_NEAR(x[1], 7.0 / 11, 1e-12);
  CMatrix div, divKeep;
  Fill(div, 2, 2, {1, 3, 3, 1});
  Fill(divKeep, 2, 2, {1, 3, 3, 1});
  CGaussSolver g2;
  ASSERT_EQ(g2.Decompose(div, 0, 0), 1);
  double y[2] = {0, 0};
  // The system has a solution, but the error grows ninefold with each sweep, 3 * 3 through the two
  // rows.
  EXPECT_EQ(g2.Refine(divKeep, y, b), 0);
  CMatrix zero;
  Fill(zero, 2, 2, {0, 0, 0, 0});
  double z[2] = {0, 0}, zb[2] = {0, 0};
  // Each sweep divides by the diagonal, so a zero there is refused.
  EXPECT_EQ(g.Refine(zero, z, zb), 0);  // zero diagonal cannot start
}
