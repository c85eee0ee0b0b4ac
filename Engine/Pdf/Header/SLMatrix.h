// The renderer's affine matrices (PDF convention: (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f)) and the overlap and emptiness tests of
// page boxes (y-up) and pixel rectangles (y-down).
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"

struct IntRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

struct SLMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static void SetIdentity(SLMatrix* m);
  // out = m1 followed by m2; out must be neither operand.
  static void Multiply(const SLMatrix* m1, const SLMatrix* m2, SLMatrix* out);
  static void TransformPoint(const SLMatrix* m, double x, double y, double* ox, double* oy);
  // The linear part only.
  static void TransformVector(const SLMatrix* m, double x, double y, double* ox, double* oy);
  // Bounding y-up box of the four mapped corners; a least x that a later
  // corner supplies comes out rounded.
  static void TransformBox(const SLMatrix* m, const QV_BOX* in, QV_BOX* out);
  // 0 (out untouched) for a determinant within 0.0001 of zero, else 1.
  static int32_t Invert(const SLMatrix* m, SLMatrix* out);
  // 0 only for a determinant of 0 or one whose inverse is not finite: for
  // content transforms, where producers scale coordinates by 1e-5 and less.
  static int32_t InvertAny(const SLMatrix* m, SLMatrix* out);
  static double MeanScaleLength(const SLMatrix* m, double length);
  static double XAxisLength(const SLMatrix* m, double length);
  static double YAxisLength(const SLMatrix* m, double length);
  // Corners (0,0), (0,1), (1,1), (1,0) mapped and rounded (x, y pairs), and
  // their bounding rectangle.
  static void MapUnitSquare(const SLMatrix* m, int64_t corners[8], IntRect* rect);
  // x scale, rotation and shear (radians), y scale, translation; a null
  // matrix leaves every output untouched.
  static void Decompose(const SLMatrix* m, double* xScale, double* rotation, double* shear,
                        double* yScale, double* tx, double* ty);
  // The inverse of Decompose, computed in single precision.
  static void Make(SLMatrix* out, double xScale, double rotation, double shear, double yScale,
                   double tx, double ty);
};

// The y-up box tests (1 true, 0 false, 5 a null argument).
int32_t QvBoxIsEmpty(const QV_BOX* box);
// Touching edges count as disjoint.
int32_t QvBoxIsDisjoint(const QV_BOX* a, const QV_BOX* b);
int32_t IntRectIsDisjoint(const IntRect* a, const IntRect* b);

