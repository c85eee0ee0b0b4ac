// A page laid out by the reading engine as one continuous flow at the
// view's width (CSS pixels are points), drawn into BGRA pixels at a scale,
// with the boxes of the elements that scripts and touches ask about. The
// one place of the kit that reaches the engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace web {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// An element's boxes: the border box and the padding box (client size).
struct ElementBox {
  Rect border;
  Rect padding;
};

class PageLayout {
 public:
  PageLayout();
  ~PageLayout();
  PageLayout(const PageLayout&) = delete;
  PageLayout& operator=(const PageLayout&) = delete;

  // The engine started once for the process, with fonts for the pages.
  static void StartEngine();

  // Lays out a document serialised for layout: every element carries an id
  // the caller maps back (elementIds, in document order), resources are the
  // files the page refers to by the names given in the markup. False when
  // the engine could not lay it out (nothing is shown then).
  bool layout(const std::string& html, const std::map<std::string, std::string>& resources,
              const std::vector<std::string>& elementIds, double width);

  double contentWidth() const { return width_; }
  double contentHeight() const { return height_; }
  // The box of the element whose layout id is given; false when it has none.
  bool box(const std::string& elementId, ElementBox* out) const;

  // Draws the part (x, y, w, h) of the page, in points, into pixels of
  // (w * scale) x (h * scale), rows of stride bytes, on white or clear.
  bool render(double x, double y, double w, double h, double scale, uint8_t* pixels, int stride,
              bool opaque) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double width_ = 0, height_ = 0;
};

}  // namespace web
