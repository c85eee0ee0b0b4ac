// Rectangle records of four doubles, stored in the order given: the engine's
// (QV_BOX) and the typesetting kit's (LG_BOX).
#pragma once

struct QV_BOX {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  constexpr QV_BOX() = default;
  constexpr QV_BOX(double X0, double Y0, double X1, double Y1) : x0(X0), y0(Y0), x1(X1), y1(Y1) {}
};

struct LG_BOX {
  double X0 = 0;
  double Y0 = 0;
  double X1 = 0;
  double Y1 = 0;
  constexpr LG_BOX() = default;
  constexpr LG_BOX(double x0, double y0, double x1, double y1) : X0(x0), Y0(y0), X1(x1), Y1(y1) {}
};
