// Linear and nonlinear least squares. Both accumulate the normal matrix of
// a weighted problem, decompose it with one of the linear solvers and take
// its inverse as the covariance matrix.
#include <algorithm>
#include <cmath>

#include "numerics/leastsquares.h"

namespace {
// Serves as the floor of two quantities: the difference step in ComputeDerivatives and the
// tolerance in Fit.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
}  // namespace

// The default also catches kFitFree, so callers test for a free parameter first, as PrintIteration
// does.
const char* FitStatusText(int32_t status) {
  switch (status) {
    case kFitSingular: return "Singular";
    case kFitUpperBound: return "Upper Bound";
    case kFitLowerBound: return "Lower Bound";
    default: return "Fixed By User";
  }
}

// Copies the derivative array along with the scalars; Init relies on this to give each parameter
// room for one derivative per model value.
void CFitParameter::Assign(const CFitParameter& other) {
  if (&other == this) return;
  derivatives = other.derivatives;
  stepScale = other.stepScale;
  value = other.value;
  upper = other.upper;
  lower = other.lower;
  previous = other.previous;
  corr = other.corr;
  status = other.status;
  boundCounter = other.boundCounter;
  error = other.error;
  step = other.step;
  startStep = other.startStep;
}

// Closes an earlier report first, so reopening does not leak its stream. A null path just leaves
// the report closed and returns null. Binary mode writes the explicit "\r\n" of the reports
// unchanged on platforms that translate line ends.
FILE* CFitReport::Open(const char* path) {
  Close();
  m_file = path ? std::fopen(path, "wb") : nullptr;
  return m_file;
}

// Can be called repeatedly: with nothing open it returns 0. The pointer is dropped even if fclose
// fails, because the stream may not be used after that call either way.
int CFitReport::Close() {
  int result = 0;
  if (m_file) result = std::fclose(m_file);
  m_file = nullptr;
  return result;
}

// ---- linear ----

CLinearLeastSquares::CLinearLeastSquares() : m_parameters(0, nullptr, 1024) {}

CLinearLeastSquares::~CLinearLeastSquares() { CloseReport(); }

// Starts a new problem: the point count, right-hand side and normal matrix go back to zero, since
// AddPoint only ever adds to them. A negative count is taken as 0.
void CLinearLeastSquares::SetParameterCount(int32_t n) {
  m_points = 0;
  if (n < 0) n = 0;
  m_parameters.SetSize(n);
  m_rhs.SetSize(n);
  m_covariance.Resize(n, n, kFull);
  m_normal.Resize(n, n, kFull);
  for (int32_t j = 0; j < m_parameters.Count(); ++j) {
    CFitParameter& p = m_parameters[j];
    p.derivatives.SetSize(0);
    p.corr = 0;
    p.boundCounter = 0;
    p.error = 0;
    p.status = kFitFree;
    m_rhs[j] = 0;
    for (int32_t k = 0; k < n; ++k) m_normal(j, k) = 0;
  }
}

int32_t CLinearLeastSquares::AddPoint(double y, double sigma, const double* basis) {
  // Written as a negated comparison so that a NaN sigma is rejected together with zero and
  // negative ones.
  if (!(sigma > 0) || basis == nullptr) return 0;
  double w = 1 / sigma;
  int32_t n = m_parameters.Count();
  for (int32_t i = 0; i < n; ++i) {
    // Multiplying by w twice gives the weight 1/sigma^2. With sigma 0.5, basis 3 and y 5, w is 2
    // and the sum grows by 3*2*2*5 = 60.
    m_rhs[i] += ((basis[i] * w) * w) * y;
    for (int32_t j = 0; j <= i; ++j) {
      m_normal(i, j) += ((basis[j] * w) * w) * basis[i];
      // Only the lower triangle is summed; the mirror keeps the full-storage matrix symmetric
      // after each point.
      m_normal(j, i) = m_normal(i, j);
    }
  }
  return m_points++;
}

// Kind 2 selects Gauss and 3 selects SVD; any other number falls back to Cholesky. The two early
// returns print no report, while a failed decomposition still does.
int32_t CLinearLeastSquares::Solve(int32_t kind) {
  if (DegreesOfFreedom() < 0) return kFitTooFewPoints;
  CLinearSolver* solver = CreateLinearSolver(kind == 2   ? kSolverGauss
                                             : kind == 3 ? kSolverSvd
                                                         : kSolverCholesky);
  if (solver == nullptr) return kFitNoSolver;
  int32_t n = m_parameters.Count();
  // Keeps the diagonal of the normal matrix for later, when it is multiplied by the diagonal of
  // the inverse. The product is 1 for a parameter not coupled to the others and grows with
  // correlation: for rows (2, 1) and (1, 2) it is 2 * 2/3 = 1.33.
  for (int32_t j = 0; j < n; ++j) m_parameters[j].corr = m_normal(j, j);
  int32_t result = kFitOk;
  if (!solver->Decompose(m_normal, 0, 0)) {
    int32_t failing = solver->FailingIndex();
    // The range check guards the array against a solver that reports no usable index. The mark
    // makes PrintReport show the word instead of an error estimate.
    if (failing >= 0 && failing < n) m_parameters[failing].status = kFitSingular;
    result = kFitDecompositionFailed;
  } else if (!solver->Invert(&m_covariance)) {
    result = kFitDecompositionFailed;
  } else {
    for (int32_t j = 0; j < n; ++j) {
      CFitParameter& p = m_parameters[j];
      p.corr *= m_covariance(j, j);
      p.error = std::sqrt(std::fabs(m_covariance(j, j)));
      // Inverse times right-hand side is the solution of the normal equations, so no separate back
      // substitution is needed.
      for (int32_t k = 0; k < n; ++k) p.value += m_covariance(j, k) * m_rhs[k];
    }
  }
  PrintReport();
  delete solver;
  return result;
}

int32_t CLinearLeastSquares::PrintReport() {
  FILE* out = m_report.Stream();
  std::fprintf(out, " No  Param          Err\r\n");
  int32_t n = m_parameters.Count();
  for (int32_t i = 0; i < n; ++i) {
    const CFitParameter& p = m_parameters[i];
    if (p.status == kFitFree) {
      std::fprintf(out, " %2d. %-10.6g +/- %-10.2g corr=%-10.2g\r\n", i, p.value, p.error, p.corr);
    } else {
      std::fprintf(out, " %2d. %-10.6g     %s\r\n", i, p.value, "Singular");
    }
  }
  return n;
}

// ---- nonlinear ----

CNonlinearModel::CNonlinearModel() : m_observations(0, nullptr, 672) {
  m_observations.SetGrowthStep(std::max(672, 4096));
}

CNonlinearModel::~CNonlinearModel() { CloseReport(); }

// Must run before observations are added: it drops the old ones and sizes m_template, whose counts
// decide how many numbers AddObservation reads. Parameters are overwritten with a default one, so
// start values, bounds and step scales have to be set afterwards.
void CNonlinearModel::Init(int32_t valueCount, int32_t parameterCount, int32_t coordinateCount) {
  m_observations.RemoveAll();
  m_template.m_coordinates.SetSize(coordinateCount);
  m_template.m_values.SetSize(valueCount);
  m_values.SetSize(valueCount);
  m_parameters.SetSize(parameterCount);
  CFitParameter fresh;
  fresh.derivatives.SetSize(valueCount);
  for (int32_t i = 0; i < m_parameters.Count(); ++i) m_parameters[i].Assign(fresh);
}

// The three arrays must hold at least as many entries as Init was told. Each value goes into x and
// its sigma into y of the same element, which is where ChiSquare looks for them.
CObservation* CNonlinearModel::AddObservation(const double* values, const double* sigmas,
                                              const double* coordinates) {
  for (int32_t k = 0; k < m_template.m_values.Count(); ++k) {
    m_template.m_values[k].x = values[k];
    m_template.m_values[k].y = sigmas[k];
  }
  for (int32_t k = 0; k < m_template.m_coordinates.Count(); ++k)
    m_template.m_coordinates[k] = coordinates[k];
  return m_observations.Append(&m_template);
}

// Stores the powers of x as coordinates, so a polynomial model is a plain sum of coefficient times
// coordinate. With three coordinates and x = 3 they become 1, 3 and 9.
CObservation* CNonlinearModel::AddPolynomialObservation(double value, double sigma, double x) {
  double power = 1;
  for (int32_t k = 0; k < m_template.m_coordinates.Count(); ++k) {
    m_template.m_coordinates[k] = power;
    power *= x;
  }
  double values[1] = {value}, sigmas[1] = {sigma};
  if (m_template.m_values.Count() < 1) return nullptr;
  // The source is the template's own coordinate array, so AddObservation copies those numbers onto
  // themselves and leaves them unchanged.
  return AddObservation(values, sigmas, m_template.m_coordinates.Data());
}

// Returning 0 means no values were produced. ComputeDerivatives passes that on, and ChiSquare and
// PrintResiduals then skip the observation.
int CNonlinearModel::Evaluate(CDoubleArray&, CFitParameterArray&, CObservation&) { return 0; }

// Evaluates the model once at the current parameters, then once more per free parameter with that
// one shifted, and stores the forward differences. The derivatives live in the parameters and
// belong to the latest observation only, so they must be used before the next call.
int CNonlinearModel::ComputeDerivatives(CDoubleArray& values, CFitParameterArray& parameters,
                                        CObservation& observation) {
  // Shared by every model: fits run one at a time.
  static CDoubleArray scratch;
  scratch.SetSize(values.Count());
  if (!Evaluate(values, parameters, observation)) return 0;
  for (int32_t j = 0; j < parameters.Count(); ++j) {
    CFitParameter& p = parameters[j];
    if (p.status != kFitFree) continue;
    // Takes the smaller of a tenth of the step scale and a thousandth of the value. Value 50 with
    // scale 1 gives min(0.1, 0.05) = 0.05.
    double h = std::min(std::fabs(0.1 * p.stepScale), std::fabs(0.001 * p.value));
    // A parameter whose value is 0 would give a zero step and a division by zero below.
    if (h <= kEpsilon) h = kEpsilon;
    p.value += h;
    Evaluate(scratch, parameters, observation);
    if (p.derivatives.Count() < values.Count()) p.derivatives.SetSize(values.Count());
    for (int32_t k = 0; k < values.Count(); ++k)
      p.derivatives[k] = (scratch[k] - values[k]) * (1 / h);
    p.value -= h;
  }
  return 1;
}

int32_t CNonlinearModel::FreeCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < m_parameters.Count(); ++i) count += m_parameters[i].status == kFitFree;
  return count;
}

int32_t CNonlinearModel::DegreesOfFreedom() const {
  // Without observations there is no element 0 to read the value count from. The result is then
  // negative as soon as one parameter is free, and Fit answers kFitTooFewPoints.
  if (m_observations.Count() == 0) return -FreeCount();
  // Takes the value count of the first observation as valid for all of them. Ten observations of 2
  // values with 3 free parameters leave 17.
  return m_observations.Count() * m_observations[0].m_values.Count() - FreeCount();
}

// A negative index addresses all parameters, otherwise only the given one. Singular and user-fixed
// parameters keep their status. Fit reads a result of 0 as nothing left to free.
int32_t CNonlinearModel::ReleaseBounds(int32_t index) {
  int32_t changed = 0;
  for (int32_t i = 0; i < m_parameters.Count(); ++i) {
    if (index >= 0 && i != index) continue;
    CFitParameter& p = m_parameters[i];
    if (p.status == kFitUpperBound || p.status == kFitLowerBound) {
      p.status = kFitFree;
      ++changed;
    }
  }
  return changed;
}

// Sums the gradient and the approximate second-derivative matrix over all observations and returns
// half of the summed deviation. Both use compact indices that count free parameters only, so h
// must already be at least FreeCount() square. A return of -1.0 signals a model value that was not
// positive in likelihood mode.
double CNonlinearModel::ChiSquare(CMatrix& h) {
  int32_t nf = FreeCount();
  if (m_gradient.Count() < nf) m_gradient.SetSize(nf);
  for (int32_t l = 0; l < nf; ++l) {
    m_gradient[l] = 0;
    for (int32_t m = 0; m < nf; ++m) h(l, m) = 0;
  }
  double s = 0;
  for (int32_t o = 0; o < m_observations.Count(); ++o) {
    CObservation& obs = m_observations[o];
    if (m_values.Count() < obs.m_values.Count()) m_values.SetSize(obs.m_values.Count());
    if (!ComputeDerivatives(m_values, m_parameters, obs)) continue;
    for (int32_t k = 0; k < obs.m_values.Count(); ++k) {
      double f = m_values[k];
      double u = 1, w = 1;
      if (!m_likelihood) {
        double sigma = obs.m_values[k].y;
        // A sigma that is zero, negative or NaN takes the value out of the fit; PrintResiduals
        // lists such a point as removed.
        if (!(sigma > 0)) continue;
        double d = f - obs.m_values[k].x;
        w = 1 / (sigma * sigma);
        // For f = 5, y = 3 and sigma 0.5, d is 2, w is 4 and u is 8, so s grows by 16 and the
        // returned half by 8. Since the half is returned, derivative times u is its gradient
        // without a factor 2.
        u = w * d;
        s += u * d;
      } else {
        if (!(f > 0)) return -1.0;
        s -= std::log(f);
      }
      int32_t l = 0;
      for (int32_t pl = 0; pl < m_parameters.Count(); ++pl) {
        const CFitParameter& a = m_parameters[pl];
        if (a.status != kFitFree) continue;
        m_gradient[l] += a.derivatives[k] * u;
        int32_t m = 0;
        for (int32_t pm = 0; pm < m_parameters.Count(); ++pm) {
          const CFitParameter& b = m_parameters[pm];
          if (b.status != kFitFree) continue;
          // Uses products of first derivatives only; second derivatives of the model are left out.
          h(l, m) += a.derivatives[k] * b.derivatives[k] * w;
          ++m;
        }
        ++l;
      }
    }
  }
  // Saves the diagonal before Fit hands h to the solver; Fit later multiplies it by the covariance
  // diagonal.
  int32_t l = 0;
  for (int32_t p = 0; p < m_parameters.Count(); ++p) {
    if (m_parameters[p].status != kFitFree) continue;
    m_parameters[p].corr = h(l, l);
    ++l;
  }
  return 0.5 * s;
}

int32_t CNonlinearModel::Fit(int32_t maxIterations, int32_t kind, int32_t likelihood) {
  for (int32_t i = 0; i < m_parameters.Count(); ++i) {
    CFitParameter& p = m_parameters[i];
    p.corr = 0;
    p.boundCounter = 0;
    p.error = 0;
    p.step = p.startStep = p.stepScale;
    // The sign of stepScale is the user's switch: zero or negative holds the parameter fixed.
    // Statuses left by an earlier fit are overwritten here.
    p.status = p.stepScale > 0 ? kFitFree : kFitFixedByUser;
  }
  m_likelihood = likelihood;
  if (FreeCount() == 0) return kFitNoFreeParameter;
  if (DegreesOfFreedom() < 0) return kFitTooFewPoints;

  int32_t n = m_parameters.Count();
  CMatrix h;
  m_covariance.Resize(n, n, kFull);
  h.Resize(n, n, kFull);
  m_gradient.SetSize(n);
  m_values.SetSize(m_observations[0].m_values.Count());
  // A solver that cannot be made is reported, never called.
  CLinearSolver* solver = CreateLinearSolver(kind == 2 ? kSolverGauss : kSolverCholesky);
  if (solver == nullptr) return kFitNoSolver;

  double lambda = 1.0, s = 0, sPrev = 0, gt = 0;
  int32_t iteration = 0, budget = 0, halvings = 0, result = kFitOk;
  // Translates a row of the compact matrix back to a parameter index, or -1 if there is no such
  // row. With parameter 1 of four fixed, position 1 yields index 2.
  auto free_index = [&](int32_t position) {
    for (int32_t i = 0, f = 0; i < n; ++i) {
      if (m_parameters[i].status != kFitFree) continue;
      if (f++ == position) return i;
    }
    return -1;
  };

  while (maxIterations >= 1) {
    int32_t nf = FreeCount();
    // Sized anew on each pass because the number of free parameters can change between passes.
    h.Resize(nf, nf, kFull);
    m_covariance.Resize(nf, nf, kFull);
    s = ChiSquare(h);
    if (s == -1.0) {
      result = kFitNotPositive;
      break;
    }
    // Relative tolerance with a floor: s = 1000 gives 1e-12, while s = 0.1 would give 1e-16 and is
    // raised to kEpsilon.
    double tol = std::max(std::fabs(s) * 1e-15, kEpsilon);

    bool stop = false;
    // The last step made the sum worse, so it is retried shorter. The first pass has no earlier
    // sum to compare with.
    if (iteration > 0 && s - sPrev > tol) {
      do {
        if (++halvings > m_halvingLimit) {
          result = kFitTooManyHalvings;
          stop = true;
          break;
        }
        lambda *= 0.5;
        gt *= lambda;
        for (int32_t i = 0; i < n; ++i) {
          CFitParameter& p = m_parameters[i];
          if (p.status != kFitFree) continue;
          p.step *= lambda;
          // Starts from the point before the rejected step, not from the current value. Because
          // lambda shrinks as well, a step that began with lambda 1 is cut to 1/2 and then to 1/8
          // of its length.
          p.value = p.previous + p.step;
        }
        s = ChiSquare(h);
        PrintIteration(iteration, s, gt, lambda);
        ++iteration;
        // Keeps the reduced lambda for a while: it returns to 1 only once budget is negative. With
        // a limit of 2 it lasts for this pass and two more.
        budget = m_halvingLimit;
      } while (s - sPrev > tol);
    }
    if (stop) break;

    while (!solver->Decompose(h, 0, 0)) {
      // The failing index is a row among the free parameters and has to be translated before the
      // status is set. Taking that parameter out changes the compact numbering, hence the new
      // sizes and the new ChiSquare call below.
      int32_t singular = free_index(solver->FailingIndex());
      if (singular >= 0) m_parameters[singular].status = kFitSingular;
      if (FreeCount() == 0 && ReleaseBounds(-1) == 0) {
        result = kFitNoFreeParameter;
        stop = true;
        break;
      }
      nf = FreeCount();
      h.Resize(nf, nf, kFull);
      m_covariance.Resize(nf, nf, kFull);
      s = ChiSquare(h);
    }
    if (stop) break;

    solver->Invert(&m_covariance);
    for (int32_t k = 0; k < nf; ++k) {
      CFitParameter& p = m_parameters[free_index(k)];
      p.corr = m_covariance(k, k) * p.corr;
      p.error = std::sqrt(std::fabs(m_covariance(k, k)));
      double step = 0;
      // The step is minus the covariance matrix times the gradient, a Gauss-Newton step still
      // without lambda.
      for (int32_t m = 0; m < nf; ++m) step += m_covariance(k, m) * m_gradient[m];
      p.step = -step;
    }
    if (budget < 0) lambda = 1.0;
    for (int32_t k = 0; k < nf; ++k) {
      CFitParameter& p = m_parameters[free_index(k)];
      double bound = p.step > 0 ? p.upper : p.lower;
      double dist = bound - p.value;
      if (std::fabs(p.step) >= std::fabs(dist)) {
        if (std::fabs(dist / (p.upper - p.lower)) >= 1e-15) {
          // Shortens the common lambda so that this parameter lands on its bound; sharing it keeps
          // the direction of the whole step. Value 8, upper bound 10 and step 4 give 2/4 = 0.5,
          // and the scaled step of 2 ends at 10.
          double shortened = std::fabs(dist / p.step);
          if (shortened <= lambda) lambda = shortened;
        } else {
          // Practically on the bound already. Letting it shorten lambda would bring that to about
          // 0 and stall the other parameters too.
          p.value = bound;
          p.step = 0;
        }
      }
    }
    gt = 0;
    for (int32_t k = 0; k < nf; ++k) {
      CFitParameter& p = m_parameters[free_index(k)];
      p.step *= lambda;
      // First-order estimate of the change in s, negative when the step goes downhill.
      gt += m_gradient[k] * p.step;
    }
    // Leaves before the step is applied, so the parameters still belong to the s that is reported.
    if (-gt < tol) break;

    sPrev = s;
    --budget;
    halvings = 0;
    PrintIteration(iteration, s, gt, lambda);
    for (int32_t i = 0; i < n; ++i) {
      CFitParameter& p = m_parameters[i];
      // The halving loop of the next pass returns to this value if the step turns out too long.
      p.previous = p.value;
      if (p.status == kFitFree) {
        p.value += p.step;
      } else if (p.status == kFitUpperBound || p.status == kFitLowerBound) {
        if (++p.boundCounter == m_boundReleaseCount) p.status = kFitFree;
      }
    }
    if (++iteration >= maxIterations) break;
  }
  // A negative number asks for the final report, which shows errors in place of estimated steps.
  PrintIteration(-iteration, s, gt, lambda);
  delete solver;
  return result;
}

void CNonlinearModel::PrintIteration(int32_t i, double s, double gt, double lambda) {
  if (m_printInterval < 0) return;
  // Zero and negative numbers get past this test. An interval of 5 prints 5, 10 and so on; an
  // interval of 0 drops all positive iterations.
  if (i > 0 && !(m_printInterval > 0 && i % m_printInterval == 0)) return;
  FILE* out = m_report.Stream();
  if (i == 0) {
    std::fprintf(out,
                 "\n Nonlinear Least Square Fit\n S      = chi**2 value\n gt     = estimated "
                 "function decrease on next step\n Lambda = step length modificator\n");
  }
  std::fprintf(out, "    Iter = %-4d S = %-14g gt = %-10.2g lambd = %-10.2g\r\n", i < 0 ? -i : i, s,
               gt, lambda);
  std::fprintf(out, i < 0 ? " No  Param          Err\r\n" : " No  Param          Est. step\r\n");
  for (int32_t k = 0; k < m_parameters.Count(); ++k) {
    const CFitParameter& p = m_parameters[k];
    if (p.status == kFitFree) {
      std::fprintf(out, " %2d. %-10.2g +/- %-10.2g corr=%-10.2g\r\n", k, p.value,
                   i < 0 ? p.error : p.step, p.corr);
    } else {
      std::fprintf(out, " %2d. %-10.2g     %s\r\n", k, p.value, FitStatusText(p.status));
    }
  }
}

// Relies on the covariance matrix and statuses that Fit left behind. Model values and derivatives
// are computed again, as the parameters hold them for one observation at a time.
void CNonlinearModel::PrintResiduals() {
  if (FreeCount() == 0 || !m_report.IsOpen()) return;
  FILE* out = m_report.Stream();
  std::fprintf(out,
               "\r\n   Error analisys for each data point using final parameter values (ChiSq "
               "only)\r\n\r\n Point       Fitted     Y  standard  Contribution  Co-ordinates\r\n  "
               "No        Y  value     deviation    to ChiSq2    of data point\r\n");
  for (int32_t o = 0; o < m_observations.Count(); ++o) {
    CObservation& obs = m_observations[o];
    if (m_values.Count() < obs.m_values.Count()) m_values.SetSize(obs.m_values.Count());
    if (!ComputeDerivatives(m_values, m_parameters, obs)) continue;
    int32_t count = obs.m_values.Count();
    for (int32_t k = 0; k < count; ++k) {
      std::fprintf(out, "%4d.", o);
      if (count > 1) std::fprintf(out, "%-2d", k);
      double f = m_values[k], sigma = obs.m_values[k].y;
      if (sigma > 0) {
        double var = 0;
        int32_t l = 0;
        for (int32_t pl = 0; pl < m_parameters.Count(); ++pl) {
          if (m_parameters[pl].status != kFitFree) continue;
          int32_t m = 0;
          for (int32_t pm = 0; pm < m_parameters.Count(); ++pm) {
            if (m_parameters[pm].status != kFitFree) continue;
            // The covariance matrix may be smaller than the present number of free parameters;
            // entries outside it count as zero.
            if (l < m_covariance.Rows() && m < m_covariance.Columns())
              var += m_parameters[pl].derivatives[k] * m_covariance(l, m) *
                     m_parameters[pm].derivatives[k];
            ++m;
          }
          ++l;
        }
        double d = (f - obs.m_values[k].x) / sigma;
        // The second column is the standard deviation of the fitted value, propagated from the
        // covariance matrix: derivatives 1 and 2 with variances 0.04 and 0.01 and no covariance
        // give sqrt(0.08), printed as 0.28. The third is this value's share of the halved sum in
        // ChiSquare.
        std::fprintf(out, " %14g     %-10.2g   %-10.2g  ", f, std::sqrt(std::fabs(var)),
                     0.5 * d * d);
      } else {
        std::fprintf(out, " %14g Point is removed from data set                     ", f);
      }
    }
    for (int32_t c = 0; c < obs.m_coordinates.Count(); ++c)
      std::fprintf(out, "%10.3g ", obs.m_coordinates[c]);
    std::fprintf(out, "\r\n");
  }
}

// ---- ellipse ----

CEllipseModel::CEllipseModel() = default;

// Packs the included axes without gaps: with X and Z included, coordinates 0 and 1 are raw[0] and
// raw[2]. Axes beyond the size set by Init are dropped.
int32_t CEllipseModel::AddSensorObservation(const int32_t raw[3]) {
  const int32_t included[3] = {m_includeX, m_includeY, m_includeZ};
  int32_t k = 0;
  for (int a = 0; a < 3; ++a)
    if (included[a] && k < m_template.m_coordinates.Count())
      m_template.m_coordinates[k++] = static_cast<double>(raw[a]);
  if (m_template.m_values.Count() > 0) {
    // The target is 1 for each point, so the fit looks for parameters that bring the readings onto
    // the unit contour of Evaluate.
    m_template.m_values[0].x = 1.0;
    // ChiSquare reads this slot as sigma, so a smaller m_weight makes the point count more (0.5
    // gives a factor of 4), and one that is not positive removes it.
    m_template.m_values[0].y = m_weight;
  }
  m_observations.Append(&m_template);
  return m_observations.Count();
}

// Parameters 0 and 1 scale, 3 and 4 shift the origin, 6 and 7 are angles in radians. Parameters 2
// and 5 are not read; left free they would add rows of zeros to the normal matrix. Coordinates
// (30, 60) with origin (10, 20) and scales 0.03 and 0.02 give 0.6 and 0.8, and without
// misalignment the result is 0.36 + 0.64 = 1.
int CEllipseModel::Evaluate(CDoubleArray& values, CFitParameterArray& p, CObservation& obs) {
  if (p.Count() < 8 || obs.m_coordinates.Count() < 2 || values.Count() < 1) return 0;
  double v = (obs.m_coordinates[0] - p[3].value) * p[0].value;
  double u = (obs.m_coordinates[1] - p[4].value) * p[1].value;
  double sa = 0, sb = 0;
  if (m_misalignment) {
    // Limiting the sine keeps the argument of the square root below from going negative.
    sa = std::clamp(std::sin(p[6].value), -1.0, 1.0);
    sb = std::clamp(std::sin(p[7].value), -1.0, 1.0);
  }
  double s = (sa * v + u) * std::sqrt(1 - sa * sa);
  double t = (sb * u + v) * std::sqrt(1 - sb * sb);
  values[0] = t * t + s * s;
  return 1;
}
