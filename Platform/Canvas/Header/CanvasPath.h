// Geometry of the 2D canvas: points, rectangles, affine matrices and the path
// model (verbs plus float points). Paths are handed to the rasteriser only to
// draw and clip; everything the engine asks of a path is answered here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace canvas {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static Rect FromLTRB(float l, float t, float r, float b) { return Rect{l, t, r, b}; }
  static Rect FromXYWH(float x, float y, float w, float h) { return Rect{x, y, x + w, y + h}; }
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  // True unless left < right and top < bottom (NaN counts as empty).
  bool isEmpty() const { return !(left < right && top < bottom); }
  Rect sorted() const;
};

// Affine matrix with the same field order as the engine's matrices:
// x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix Translate(double dx, double dy) { return Matrix{1, 0, 0, 1, dx, dy}; }
  static Matrix Scale(double sx, double sy) { return Matrix{sx, 0, 0, sy, 0, 0}; }
  // The transform that applies `first`, then `then`.
  static Matrix Concat(const Matrix& first, const Matrix& then);
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  bool isFinite() const;
  // False (out untouched) when the matrix is singular or not finite.
  bool invert(Matrix* out) const;
  Point map(float x, float y) const;
  // Bounds of the four mapped corners.
  Rect mapRect(const Rect& r) const;
};

enum class Verb : uint8_t { kMove, kLine, kQuad, kCubic, kClose, kDone };
enum class FillType : uint8_t { kWinding, kEvenOdd };

class Path {
 public:
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void quadTo(float x1, float y1, float x2, float y2);
  void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void close();
  // Empties the contours; the fill type stays.
  void reset();

  // Closed clockwise contours of their own.
  void addRect(const Rect& r);
  void addOval(const Rect& oval);
  // An arc of the oval from startDeg over sweepDeg (y grows downwards, so a
  // positive sweep turns clockwise on screen), always as a new contour.
  void addArc(const Rect& oval, float startDeg, float sweepDeg);
  void addPath(const Path& other);
  void transform(const Matrix& m);

  FillType fillType() const { return fillType_; }
  void setFillType(FillType t) { fillType_ = t; }
  bool isEmpty() const { return verbs_.empty(); }
  // The last stored point; false and (0, 0) for an empty path.
  bool getLastPoint(Point* out) const;
  // Bounds of every point, control points included; zero for an empty path.
  Rect bounds() const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<Point>& points() const { return points_; }

  // Inside test of a point with the path's fill type (contours close
  // implicitly).
  bool contains(float x, float y) const;
  // A copy in which every curve is replaced by lines no longer than
  // tolerance (curves are split into at most kMaxCurvePieces pieces).
  Path flattened(float tolerance) const;
  bool isFinite() const;

  // Walks the path; before a close verb of a contour that does not end at
  // its start an explicit closing line is emitted. pts receive: move 1
  // point, line 2, quad 3, cubic 4 (starting with the current point).
  class Iter {
   public:
    explicit Iter(const Path& path) : path_(path) {}
    Verb next(Point pts[4]);

   private:
    const Path& path_;
    size_t verb_ = 0;
    size_t point_ = 0;
    Point moveTo_;
    Point last_;
    bool pendingClose_ = false;
  };

  // A contour is split into at most this many pieces when flattened, so a
  // tiny tolerance cannot exhaust memory.
  static constexpr int kMaxCurvePieces = 1024;

 private:
  void injectMoveToIfNeeded();

  std::vector<Verb> verbs_;
  std::vector<Point> points_;
  FillType fillType_ = FillType::kWinding;
  // Index of the last move point; -1 when there is none or the contour was
  // closed (then lastClosedMove_ keeps it).
  int64_t lastMove_ = -1;
  int64_t lastClosedMove_ = -1;
};

enum class Cap : uint8_t { kButt, kRound, kSquare };
enum class Join : uint8_t { kMiter, kRound, kBevel };

struct StrokeStyle {
  float width = 1;
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  float miterLimit = 4;
  // On and off lengths; empty for a solid line.
  std::vector<float> dashes;
  float dashPhase = 0;
};

// The outline of the stroke of `path` (nonzero winding fill type). False when
// the stroke has no area (hairline width or an empty path).
bool StrokeToOutline(const Path& path, const StrokeStyle& style, Path* out);

}  // namespace canvas
