// Linear least squares against NIST's certified regressions, the
// nonlinear fit on a simulated compass ellipse, and the polynomial file fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/leastsquares.h"
#include "numerics/randomangle.h"

namespace {
// Checks fits against results known beforehand: certified values, lines solvable by hand and
// readings simulated from chosen parameters. ReadNist turns a data file into a Dataset, whose
// points go through AddPoint and Solve before parameters and covariance are compared. The
// nonlinear tests call Init first, then set start values, step scales and bounds, add observations
// and call Fit. Two one-line models steer the fit into particular result codes. Reports go to
// temporary files, which are closed before they are read back as text.
struct Dataset {
  std::vector<double> y, x;
  std::map<std::string, std::pair<double, double>> certified;  // estimate, sd
  double residualSd = 0;
};

// Works in one pass with two states: up to the table heading it collects certified values, after
// it data rows. A file that cannot be opened gives an empty Dataset, which the caller catches by
// testing y.
Dataset ReadNist(const char* name) {
  Dataset d;
  std::ifstream in(std::string(NUMERICS_TESTDATA) + "/" + name);
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string first;
    s >> first;
    if (data) {
      double x;
      // A row counts only if a number follows its first field, so blank lines are passed over. The
      // response y stands before x.
      if (!first.empty() && (s >> x)) {
        d.y.push_back(std::stod(first));
        d.x.push_back(x);
      }
    } else if (first == "Data:" && line.find('y') != std::string::npos &&
               line.find("Response") == std::string::npos) {
      // A header line may also start with "Data:" but describe the response variable; the word
      // "Response" keeps it from starting the table too early.
      data = true;
    } else if (first.size() == 2 && first[0] == 'B' && std::isdigit(first[1])) {
      double est, sd;
      // Lines such as "B0 estimate deviation" are stored under their own name. If either number is
      // missing, nothing is stored.
      if (s >> est >> sd) d.certified[first] = {est, sd};
    } else if (first == "Standard" && line.find("Deviation") != std::string::npos) {
      std::string word;
      double v;
      // word takes up "Deviation". Where text follows instead of a number, the read fails and
      // residualSd keeps its value.
      if (s >> word >> v) d.residualSd = v;
    }
  }
  return d;
}

// Agreement to the leading eight significant digits.
void ExpectEightDigits(double actual, double certified) {
  // The tolerance is relative: half a unit in the eighth digit of a number starting with 1. A
  // certified value of 0 would demand exact equality.
  EXPECT_NEAR(actual, certified, 5e-8 * std::fabs(certified)) << certified;
}

struct Regression {
  const char* file;
  int degree;
  bool intercept;
};
}  // namespace

TEST(LinearLeastSquares, ReproducesNistCertifiedRegressions) {
  for (Regression r : {Regression{"Norris.dat", 1, true}, Regression{"Pontius.dat", 2, true},
                       Regression{"NoInt1.dat", 1, false}}) {
    SCOPED_TRACE(r.file);
    Dataset d = ReadNist(r.file);
    ASSERT_FALSE(d.y.empty());
    // Degree 2 with an intercept has three parameters, 1, x and x^2; degree 1 without one has only
    // x.
    int n = r.intercept ? r.degree + 1 : r.degree;
    CLinearLeastSquares lls;
    lls.SetParameterCount(n);
    // The independent normal matrix, for the covariance check.
    std::vector<double> xtx(n * n, 0.0);
    for (size_t i = 0; i < d.y.size(); ++i) {
      std::vector<double> basis;
      for (int k = r.intercept ? 0 : 1; k <= r.degree; ++k) basis.push_back(std::pow(d.x[i], k));
      lls.AddPoint(d.y[i], 1.0, basis.data());
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) xtx[a * n + b] += basis[a] * basis[b];
    }
    std::FILE* quiet = lls.OpenReport("/dev/null");
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(lls.Solve(0), kFitOk);
    for (int j = 0; j < n; ++j) {
      // NIST keeps the name B1 for the slope even without an intercept, so parameter 0 of NoInt1
      // is looked up as B1.
      std::string name = "B" + std::to_string(r.intercept ? j : j + 1);
      // Must come before the lookups below, because operator[] on the map would insert a pair of
      // zeros for an unknown name.
      ASSERT_TRUE(d.certified.count(name)) << name;
      const CFitParameter& p = lls.Parameters()[j];
      ExpectEightDigits(p.value, d.certified[name].first);
      // With sigma 1 the error is sqrt of (X^T X)^-1; NIST scales by the
      // residual standard deviation.
      ExpectEightDigits(p.error * d.residualSd, d.certified[name].second);
      EXPECT_NEAR(p.error * p.error, lls.Covariance()(j, j), 1e-12 * lls.Covariance()(j, j));
    }
    // The covariance inverts the normal matrix.
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += xtx[a * n + k] * lls.Covariance()(k, b);
        EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-6) << a << "," << b;
      }
  }
}

TEST(LinearLeastSquares, StraightLineRefusalsAndReport) {
  CLinearLeastSquares lls;
  lls.SetParameterCount(2);
  double basis[2] = {1, 0};
  EXPECT_EQ(lls.AddPoint(1, 0, basis), 0);  // sigma 0: dropped
  // AddPoint returned 0 for the dropped point and returns 0 again for the first accepted one, so
  // only the count tells them apart.
  EXPECT_EQ(lls.PointCount(), 0);
  EXPECT_EQ(lls.AddPoint(1, 1, basis), 0);  // the first accepted point
  EXPECT_EQ(lls.Solve(0), kFitTooFewPoints);
  basis[1] = 1;
  EXPECT_EQ(lls.AddPoint(3, 1, basis), 1);
  basis[1] = 2;
  // The accepted points (0, 1), (1, 3) and (2, 5) lie exactly on y = 1 + 2x.
  lls.AddPoint(5, 1, basis);
  auto path = std::filesystem::temp_directory_path() / "lls_report.txt";
  lls.OpenReport(path.c_str());
  ASSERT_EQ(lls.Solve(0), kFitOk);
  // Closing the report writes out its buffered text before the file is read.
  lls.CloseReport();
  auto& p = lls.Parameters();
  EXPECT_NEAR(p[0].value, 1, 1e-12);
  EXPECT_NEAR(p[1].value, 2, 1e-12);
  // The normal matrix is [[3, 3], [3, 5]] with determinant 6, so its inverse has the diagonal 5/6
  // and 1/2. The errors are the roots of these.
  EXPECT_NEAR(p[0].error, std::sqrt(5.0 / 6), 1e-12);
  EXPECT_NEAR(p[1].error, std::sqrt(0.5), 1e-12);
  // 2.5 is the diagonal of the normal matrix times that of its inverse: 3 * 5/6 for the first
  // parameter, 5 * 1/2 for the second.
  EXPECT_NEAR(p[0].corr, 2.5, 1e-12);
  EXPECT_NEAR(p[1].corr, 2.5, 1e-12);
  std::ifstream report(path);
  std::string all((std::istreambuf_iterator<char>(report)), {});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // 0.91 is sqrt(5/6) rounded.
  EXPECT_EQ(all.rfind(" No  Param          Err\r\n  0. 1          +/- 0.91", 0), 0u) << all;

  // A design whose two columns are the same: singular, "Singular" marked,
  // values unchanged.
  CLinearLeastSquares sing;
  sing.SetParameterCount(2);
  for (double x : {1.0, 2.0, 3.0}) {
    double b[2] = {x, x};
    sing.AddPoint(2 * x, 1, b);
  }
  sing.OpenReport(path.c_str());
  EXPECT_EQ(sing.Solve(0), kFitDecompositionFailed);
  sing.CloseReport();
  // The first column can still be eliminated; the second then has nothing left of its own, so it
  // is the one marked.
  EXPECT_EQ(sing.Parameters()[1].status, kFitSingular);
  EXPECT_EQ(sing.Parameters()[0].value, 0);
  std::ifstream again(path);
  std::string text((std::istreambuf_iterator<char>(again)), {});
  EXPECT_NE(text.find("Singular"), std::string::npos);
  std::filesystem::remove(path);

  CLinearLeastSquares none;
  none.SetParameterCount(1);
  EXPECT_EQ(none.Solve(0), kFitTooFewPoints);
}

namespace {
// f = p while p stays at or above 1.999, else a cliff of 100: every
// halving of a step towards 0 lands on the cliff.
class CliffModel : public CNonlinearModel {
 public:
  int Evaluate(CDoubleArray& v, CFitParameterArray& p, CObservation&) override {
    // The observed value is 0, so the fit is drawn down from its start at 2, but it has only 0.001
    // of room before the sum of squares jumps.
    v[0] = p[0].value >= 1.999 ? p[0].value : 100;
    return 1;
  }
};

// Linear in the first parameter and blind to any other, so the best value is the mean of the
// observations plus 1.
class LogModel : public CNonlinearModel {
 public:
  int Evaluate(CDoubleArray& v, CFitParameterArray& p, CObservation&) override {
    v[0] = p[0].value - 1;
    return 1;
  }
};

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps the "\r\n" line ends that the tests compare.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

TEST(NonlinearFit, EllipseOfSimulatedReadingsGivesItsParameters) {
  const double gx = 1 / 200.0, gy = 1 / 180.0, ox = 30, oy = -20, alpha = 0.05, beta = -0.03;
  CEllipseModel model;
  // One value per observation, eight parameters, three coordinates.
  model.Init(1, 8, 3);
  model.m_misalignment = 1;
  model.m_printInterval = -1;
  // Starts the noise from a known state, so that the readings do not depend on tests that ran
  // earlier.
  RandomReset();
  int32_t seed = 0;
  for (int i = 0; i < 240; ++i) {
    double theta = 2 * M_PI * i / 240;
    double sa = std::sin(alpha), sb = std::sin(beta);
    double S = std::sin(theta) / std::sqrt(1 - sa * sa),
           T = std::cos(theta) / std::sqrt(1 - sb * sb);
    // Solve sa v + u = S, v + sb u = T for the corrected reading (v, u).
    double det = sa * sb - 1;
    double v = (S * sb - T) / det, u = (sa * T - S) / det;
    // Undoes gain and offset: v = 1 becomes 200 + 30 = 230 before noise with a standard deviation
    // of 0.2 is added.
    double c[3] = {v / gx + ox + 0.2 * RandomGaussian(&seed),
                   u / gy + oy + 0.2 * RandomGaussian(&seed), 0};
    double one = 1, sigma = model.m_weight;
    ASSERT_NE(model.AddObservation(&one, &sigma, c), nullptr);
  }
  auto& p = model.Parameters();
  double start[8] = {1 / 190.0, 1 / 190.0, 1, 25, -15, 1, 0.01, 0.01};
  // A step scale of 0 holds parameters 2 and 5 at their start value, which the status checks below
  // confirm.
  double scale[8] = {1e-4, 1e-4, 0, 1, 1, 0, 0.01, 0.01};
  double lo[8] = {0, 0, 0, -1000, -1000, -1000, -0.5, -0.5},
         hi[8] = {1, 1, 1, 1000, 1000, 1000, 0.5, 0.5};
  for (int i = 0; i < 8; ++i) {
    p[i].value = start[i];
    p[i].stepScale = scale[i];
    p[i].lower = lo[i];
    p[i].upper = hi[i];
  }
  int32_t result = model.Fit(50, 0, 0);
  // Either code may end the fit; whether it reached the right place is decided by the parameter
  // checks that follow.
  EXPECT_TRUE(result == kFitOk || result == kFitTooManyHalvings) << result;
  EXPECT_NEAR(p[0].value, gx, 0.01 * gx);
  EXPECT_NEAR(p[1].value, gy, 0.01 * gy);
  EXPECT_NEAR(p[3].value, ox, 0.01 * std::fabs(ox));
  EXPECT_NEAR(p[4].value, oy, 0.01 * std::fabs(oy));
  // To first order the model sees only the sum of the two angles (the
  // u v cross term), so the fit fixes one as singular and puts the sum in
  // the other.
  EXPECT_NEAR(p[6].value + p[7].value, alpha + beta, 0.001);
  EXPECT_TRUE(p[6].status == kFitSingular || p[7].status == kFitSingular);
  EXPECT_EQ(p[2].status, kFitFixedByUser);
  EXPECT_EQ(p[5].status, kFitFixedByUser);
  for (int i = 0; i < 8; ++i) {
    // Fixed and singular parameters are left out, since only a free one must come out with a
    // positive error.
    if (p[i].status == kFitFree) {
      EXPECT_GT(p[i].error, 0) << i;
    }
  }
}

TEST(NonlinearFit, ResultCodesOfRefusedFits) {
  auto log = std::filesystem::temp_directory_path() / "nlfit_codes.txt";
  // Every step scale 0: no free parameter, nothing printed.
  LogModel fixed;
  fixed.Init(1, 1, 1);
  double one = 1, sigma = 1, c = 0;
  fixed.AddObservation(&one, &sigma, &c);
  fixed.OpenReport(log.c_str());
  EXPECT_EQ(fixed.Fit(10, 0, 0), kFitNoFreeParameter);
  fixed.CloseReport();
  EXPECT_EQ(ReadAll(log), "");

  // Three observations of one value, four free parameters.
  CEllipseModel few;
  few.Init(1, 8, 3);
  for (int i = 0; i < 3; ++i) {
    double cc[3] = {double(i), 1, 0};
    few.AddObservation(&one, &sigma, cc);
  }
  // The other four keep step scale 0 and so do not count as free.
  for (int i = 0; i < 4; ++i) few.Parameters()[i].stepScale = 1;
  EXPECT_EQ(few.Fit(10, 0, 0), kFitTooFewPoints);

  // Likelihood mode needs positive model values.
  LogModel like;
  like.Init(1, 1, 1);
  like.AddObservation(&one, &sigma, &c);
  // A second observation gives more data than free parameters, so the fit gets past the point
  // count and reaches the sign check.
  like.AddObservation(&one, &sigma, &c);
  like.Parameters()[0].stepScale = 1;
  like.Parameters()[0].value = 0.5;  // model value -0.5
  like.m_printInterval = -1;
  // The last argument selects likelihood mode; the other fits pass 0 for chi-square.
  EXPECT_EQ(like.Fit(10, 0, 1), kFitNotPositive);

  // Every halving lands on the cliff: after the third, 13.
  CliffModel cliff;
  cliff.Init(1, 1, 1);
  double zero = 0;
  cliff.AddObservation(&zero, &sigma, &c);
  cliff.AddObservation(&zero, &sigma, &c);
  auto& q = cliff.Parameters()[0];
  // A full step leads from 2 to 0. Halved three times it is still 0.25 long and ends at 1.75,
  // below the edge at 1.999.
  q.value = 2;
  q.stepScale = 1;
  q.lower = -10;
  q.upper = 10;
  cliff.m_printInterval = -1;
  EXPECT_EQ(cliff.Fit(20, 0, 0), kFitTooManyHalvings);
  std::filesystem::remove(log);
}

TEST(NonlinearFit, IterationLogShowsEveryStepAndTheFinalErrors) {
  auto log = std::filesystem::temp_directory_path() / "nlfit_log.txt";
  LogModel m;
  m.Init(1, 2, 1);
  double values[3] = {1, 2, 3}, sigma = 1, c = 0;
  for (double v : values) m.AddObservation(&v, &sigma, &c);
  m.Parameters()[0].value = 0.5;
  m.Parameters()[0].stepScale = 1;
  m.Parameters()[0].lower = -100;
  m.Parameters()[0].upper = 100;
  m.Parameters()[1].value = 7;  // fixed
  m.OpenReport(log.c_str());
  EXPECT_EQ(m.Fit(10, 0, 0), kFitOk);
  // Must run while the report is still open, as its table goes into the same file.
  m.PrintResiduals();
  m.CloseReport();
  // f = p - 1 against 1, 2, 3: p = 3 and error 1/sqrt(3).
  EXPECT_NEAR(m.Parameters()[0].value, 3, 1e-6);
  // Each observation has sigma 1 and slope 1, so the normal matrix is just 3 and the error
  // 1/sqrt(3), about 0.577.
  EXPECT_NEAR(m.Parameters()[0].error, 1 / std::sqrt(3.0), 1e-9);
  std::string text = ReadAll(log);
  EXPECT_EQ(text.rfind("\n Nonlinear Least Square Fit\n S      = chi**2 value\n", 0), 0u);
  EXPECT_NE(text.find("    Iter = 0    S = "), std::string::npos);
  EXPECT_NE(text.find(" No  Param          Est. step\r\n"), std::string::npos);
  EXPECT_NE(text.find(" No  Param          Err\r\n"), std::string::npos);
  // Numbering starts at 0, so this is the second parameter, whose step scale was never set. The
  // text is compared byte for byte, spelling included.
  EXPECT_NE(text.find("  1. 7              Fixed By User\r\n"), std::string::npos);
  EXPECT_NE(text.find("Error analisys for each data point"), std::string::npos);
  std::filesystem::remove(log);
}

TEST(PolynomialFile, WritesThePolynomialAndTheResidualTable) {
  auto dir = std::filesystem::temp_directory_path() / "polyfit_test";
  std::filesystem::create_directories(dir);
  auto data = dir / "data.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // fit opens it. Each line holds y, then x.
  std::ofstream(data) << "1 0\n3 1\n5 2\n";
  ASSERT_TRUE(FitPolynomialFile(data.c_str(), 1, 1, 0));
  // The report lies beside the input, with the extension replaced by .lsq.
  std::string report = ReadAll(dir / "data.lsq");
  EXPECT_EQ(report,
            "1 + 2*x**1\r\n\r\n i       x     Yexp        Y        dY\r\n"
            " 0.      0     1.00     1.00      0.00\r\n"
            " 1.      1     3.00     3.00      0.00\r\n"
            " 2.      2     5.00     5.00      0.00\r\n");
  // A negative value stays out of the fit but is listed; scale and offset.
  std::ofstream(data) << "1 0\n3 1\n5 2\n-5 1\n10 3\n";
  ASSERT_TRUE(FitPolynomialFile(data.c_str(), 1, 2, 1));
  report = ReadAll(dir / "data.lsq");
  // Listed values are scaled and shifted: 2 * -5 + 1 = -9, and 2 * 10 + 1 = 21 in the next row.
  EXPECT_NE(report.find(" 3.      1    -9.00"), std::string::npos) << report;
  EXPECT_NE(report.find(" 4.      3    21.00"), std::string::npos) << report;
  // No extension point anywhere, or a missing input: false, nothing written.
  EXPECT_FALSE(FitPolynomialFile((dir / "missing.txt").c_str(), 1, 1, 0));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.lsq"));
  EXPECT_FALSE(FitPolynomialFile("noextension", 1, 1, 0));
  std::filesystem::remove_all(dir);
}
