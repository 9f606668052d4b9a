// Least squares of the sensor numerics: the parameter record, weighted
// linear least squares in normal-equation form, and the damped Gauss-Newton
// fit with bounds and step halving that the calibrations run (after
// P. R. Bevington and D. K. Robinson, Data Reduction and Error Analysis for
// the Physical Sciences, 3rd ed., chapters 7 and 8). Reports go to a file
// or, when none is open, to standard output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "numerics/containers.h"
#include "numerics/solvers.h"

enum FitParameterStatus : int32_t {
  kFitSingular = 8,
  kFitFree = 9,
  kFitFixedByUser = 10,
  kFitUpperBound = 11,
  kFitLowerBound = 12,
};

// Report text of a status that is not "free".
const char* FitStatusText(int32_t status);

class CFitParameter {
 public:
  CFitParameter() = default;
  virtual ~CFitParameter() = default;
  virtual void Assign(const CFitParameter& other);

  CDoubleArray derivatives;
  double stepScale = 0;  // > 0: free; otherwise fixed by the user
  double value = 0;
  double upper = 0;
  double lower = 0;
  double previous = 0;
  double corr = 0;
  int32_t status = kFitFree;
  int32_t boundCounter = 0;
  double error = 0;
  double step = 0;
  double startStep = 0;
};

using CFitParameterArray = CDynArray<CFitParameter, 128>;

// Result codes of the linear and nonlinear solves.
enum FitResult : int32_t {
  kFitOk = 0,
  kFitNoSolver = 1,
  kFitNotPositive = 5,
  kFitNoFreeParameter = 6,
  kFitTooFewPoints = 7,
  kFitDecompositionFailed = 8,
  kFitTooManyHalvings = 13,
};

// Report file shared by both problems: opened "wb", closed on destruction.
class CFitReport {
 public:
  ~CFitReport() { Close(); }
  FILE* Open(const char* path);
  int Close();
  FILE* Stream() const { return m_file ? m_file : stdout; }
  bool IsOpen() const { return m_file != nullptr; }

 private:
  FILE* m_file = nullptr;
};

class CLinearLeastSquares {
 public:
  CLinearLeastSquares();
  virtual ~CLinearLeastSquares();
  CLinearLeastSquares(const CLinearLeastSquares&) = delete;
  CLinearLeastSquares& operator=(const CLinearLeastSquares&) = delete;

  virtual CLinearLeastSquares* Self() { return this; }
  // Accumulates one point; 0 for a point with sigma <= 0 (dropped), else
  // the point count before it.
  virtual int32_t AddPoint(double y, double sigma, const double* basis);
  virtual int CloseReport() { return m_report.Close(); }
  virtual int32_t PrintReport();
  virtual FILE* OpenReport(const char* path) { return m_report.Open(path); }

  void SetParameterCount(int32_t n);
  int32_t DegreesOfFreedom() const { return m_points - m_parameters.Count(); }
  // Kind 2 Gauss, 3 SVD, anything else Cholesky.
  int32_t Solve(int32_t kind);

  CFitParameterArray& Parameters() { return m_parameters; }
  const CMatrix& Covariance() const { return m_covariance; }
  int32_t PointCount() const { return m_points; }

 private:
  CMatrix m_normal;
  CDoubleArray m_rhs;
  CMatrix m_covariance;
  CFitParameterArray m_parameters;
  int32_t m_points = 0;
  CFitReport m_report;
};

class CNonlinearModel {
 public:
  CNonlinearModel();
  virtual ~CNonlinearModel();
  CNonlinearModel(const CNonlinearModel&) = delete;
  CNonlinearModel& operator=(const CNonlinearModel&) = delete;

  virtual CNonlinearModel* Self() { return this; }
  virtual CObservation* AddObservation(const double* values, const double* sigmas,
                                       const double* coordinates);
  virtual int ComputeDerivatives(CDoubleArray& values, CFitParameterArray& parameters,
                                 CObservation& observation);
  virtual int CloseReport() { return m_report.Close(); }
  virtual void PrintResiduals();
  virtual int Evaluate(CDoubleArray& values, CFitParameterArray& parameters,
                       CObservation& observation);
  virtual void Init(int32_t valueCount, int32_t parameterCount, int32_t coordinateCount);
  virtual void PrintIteration(int32_t iteration, double s, double gt, double lambda);
  virtual FILE* OpenReport(const char* path) { return m_report.Open(path); }

  int32_t FreeCount() const;
  int32_t DegreesOfFreedom() const;
  int32_t ReleaseBounds(int32_t index);
  double ChiSquare(CMatrix& h);
  // Kind 2 Gauss, anything else Cholesky.
  int32_t Fit(int32_t maxIterations, int32_t kind, int32_t likelihood);

  // The polynomial model nothing in the system creates: coordinates 1, x,
  // x^2, ... of one value.
  CObservation* AddPolynomialObservation(double value, double sigma, double x);

  CObservationArray& Observations() { return m_observations; }
  CFitParameterArray& Parameters() { return m_parameters; }
  const CMatrix& Covariance() const { return m_covariance; }
  int32_t m_printInterval = 1;
  int32_t m_boundReleaseCount = 10;
  int32_t m_halvingLimit = 3;

 protected:
  CObservationArray m_observations;
  CObservation m_template;
  CDoubleArray m_values;
  CDoubleArray m_gradient;
  int32_t m_likelihood = 0;
  CFitReport m_report;
  CFitParameterArray m_parameters;
  CMatrix m_covariance;
};

// Kinds a sensor model asks CreateFitter for.
enum ModelKind : int32_t { kModelEllipse = 14 };

// The compass and accelerometer calibration model: the squared length of a
// reading after offset, gain and (when set) misalignment correction. Its
// parameters are the gains 0-2, the offsets 3-5 and the misalignment angles
// 6-7; z does not enter.
class CEllipseModel : public CNonlinearModel {
 public:
  CEllipseModel();
  int Evaluate(CDoubleArray& values, CFitParameterArray& parameters,
               CObservation& observation) override;
  // Appends one reading of a sensor as an observation: the included axes
  // in order as coordinates (the others keep what they held), value 1.0
  // with the observation weight as its sigma. The observation count.
  int32_t AddSensorObservation(const int32_t raw[3]);

  double m_weight = 0.05;
  int32_t m_includeX = 1, m_includeY = 1, m_includeZ = 0;
  int32_t m_misalignment = 0;
};

// Reads "value x" lines of a text file, fits a polynomial of the degree by
// weighted linear least squares (1 % relative errors) and writes the
// polynomial and a residual table to the file named with ".lsq". False, and
// nothing written, when the input does not open, has no "." in its path or
// the report cannot be created.
bool FitPolynomialFile(const char* path, int32_t degree, double scale, double offset);
