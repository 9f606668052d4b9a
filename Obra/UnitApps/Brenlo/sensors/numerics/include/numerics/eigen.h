// Eigen solvers for real symmetric matrices: cyclic Jacobi rotations and
// Householder tridiagonalisation with the implicit QL method (after
// Numerical Recipes in C, 2nd ed., sections 11.1-11.3, and EISPACK tred2 /
// tql2), and a packed-triangle solver computing the smallest eigenvalues
// by Sturm bisection with eigenvectors by inverse iteration (after
// EISPACK tridib/tinvit). Eigenvalues come unsorted from the first two.
#pragma once

#include <cstdint>

#include "numerics/containers.h"

bool EigenJacobi(CMatrix& a, CDoubleArray& d, CMatrix* v);
bool EigenHouseholderQl(CMatrix& a, CDoubleArray& d, CMatrix* v);
bool ReduceToTridiagonal(CMatrix& a, CDoubleArray& d, CDoubleArray& e, CMatrix& v);
bool TridiagonalQl(CDoubleArray& d, CDoubleArray& e, CMatrix& v, int32_t* error);
double ScaledHypot(double a, double b);

// All n eigenvalues into d (ascending); the eigenvectors into A's columns
// unless keep is set.
bool EigenPacked(CMatrix& a, CDoubleArray& d, int32_t keep);
// |job| smallest eigenvalues of the packed upper triangle into w
// (ascending); eigenvectors into z (vector k at z[k*ldz]) when job > 0.
// work holds 5n doubles.
void PackedSymmetricEigen(const int32_t* n, const int32_t* job, const int32_t* ldz, double* packed,
                          double* work, double* w, double* z);

double VectorDot(const double* x, const double* y, int32_t n);
void VectorAxpyTo(double* z, const double* x, const double* y, double a, int32_t n);
void VectorAxpy(double* y, const double* x, double a, int32_t n);
int32_t SturmCount(const double* d, const double* e, double x, int32_t n);
void RepackRowsToColumns(double* packed, double* scratch, int32_t n);
double FloatModulo(double x, double y);
