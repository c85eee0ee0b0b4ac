// The app's drawn frame: a rounded rectangle with an optional arrow on one
// edge, up to two border lines, a fill colour or a stretched image and a
// soft outer shadow. It draws a small template of its outline and shows it
// stretched in an image view that overhangs the view by 30 points on every
// side, so shadow and arrow may lie outside the bounds. Main thread.
#pragma once

#include "Platform/Graphics/Header/CGPath.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

// Passes touches to subviews that stick out of its bounds.
class QVTouchesOutsideView : public UIView {
  NS_CLASS(QVTouchesOutsideView, UIView)
 public:
  Ref<UIView> hitTest_withEvent(CGPoint point, const Ref<UIEvent>& event) override;
};

// The arrow of a frame. type: 0 none, 1 left edge, 2 right edge, 3 top
// edge, 4 bottom edge. location: the arrow's centre along its edge (x for
// top and bottom, y for left and right), in the view's coordinates.
struct QVPopoverPointer {
  double location = 0;
  int32_t type = 0;
  // The edge line runs across the arrow's base.
  bool splitPointer = false;
  // The menu bar's arrow picture is drawn as well (top and bottom only).
  bool useImagePointer = false;
  bool operator==(const QVPopoverPointer&) const = default;
};

enum : int32_t {
  kQVPointerNone = 0,
  kQVPointerLeft = 1,
  kQVPointerRight = 2,
  kQVPointerTop = 3,
  kQVPointerBottom = 4,
};

// Corner radius and corner mask; the outline rounds all four corners.
struct QVRoundInfo {
  double radius = 0;
  uint64_t type = 0;
  bool operator==(const QVRoundInfo&) const = default;
};

class QVBackgroundView : public QVTouchesOutsideView {
  NS_CLASS(QVBackgroundView, QVTouchesOutsideView)
 public:
  inline static constexpr double kOverhang = 30;
  inline static constexpr double kArrowSize = 10;
  // Pixels per point of the shadow's blur.
  inline static constexpr double kShadowScale = 0.5;

  Ref<QVBackgroundView> init() { return initWithFrame(CGRectZero); }
  Ref<QVBackgroundView> initWithFrame(CGRect frame);
  void awakeFromNib();
  ~QVBackgroundView() override;

  const Ref<UIColor>& backgroundFirstColor() const { return firstColor_; }
  void setBackgroundFirstColor(const Ref<UIColor>& color);
  const Ref<UIColor>& backgroundSecondColor() const { return secondColor_; }
  void setBackgroundSecondColor(const Ref<UIColor>& color);
  // The fill colour; the platform background of the view stays clear.
  Ref<UIColor> backgroundColor() const { return firstColor_; }
  void setBackgroundColor(const Ref<UIColor>& color) override { setBackgroundFirstColor(color); }
  // 0 no fill, 1 one colour, 2 and above two colours (kept, not drawn).
  // Reading settles the type from the colours set, and stores it.
  int32_t backgroundColorType();
  void setBackgroundColorType(int32_t type);
  const Ref<UIImage>& backgroundImage() const { return image_; }
  void setBackgroundImage(const Ref<UIImage>& image);

  const Ref<UIColor>& borderMainColor() const { return mainBorderColor_; }
  void setBorderMainColor(const Ref<UIColor>& color);
  double borderMainWidth() const { return mainWidth_; }
  void setBorderMainWidth(double width);
  const Ref<UIColor>& borderSecondColor() const { return secondBorderColor_; }
  void setBorderSecondColor(const Ref<UIColor>& color);
  double borderSecondWidth() const { return secondWidth_; }
  void setBorderSecondWidth(double width);
  // 0 none; 1 main line; 2 main, second inset by the main width; 3 main,
  // second moved up by the main width; 4 main shortened at the bottom by
  // the second width, second moved down by the main width.
  int32_t borderType() const { return borderType_; }
  void setBorderType(int32_t type);

  // Stored only: they show at the next redraw.
  const Ref<UIColor>& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Ref<UIColor>& color) {
    shadowColor_ = color;
    styleChanged_ = true;
  }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize offset) {
    shadowOffset_ = offset;
    styleChanged_ = true;
  }
  const QVPopoverPointer& pointer() const { return pointer_; }
  void setPointer(const QVPopoverPointer& pointer) {
    pointer_ = pointer;
    styleChanged_ = true;
  }

  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  const QVRoundInfo& round() const { return round_; }
  void setRound(const QVRoundInfo& round);
  // Keeps a corner mask set before, else all four corners (15).
  void setRoundRadius(double radius);
  double roundRadius() const { return round_.radius; }
  bool maskRound() const { return maskRound_; }
  void setMaskRound(bool mask);

  const Ref<UIImageView>& drawLayer() const { return drawLayer_; }
  // The image view at (-30, -30, width + 60, height + 60).
  void setDrawLayerFrame();
  // Redraws only when the width or the height changed by more than 0.01.
  void setFrame(CGRect frame) override;

  // The template's bounds: as small as the corners allow, but spanning the
  // whole edge that carries the arrow.
  CGRect drawBounds() const;
  // Appends the outline of rect, inset by half the line width, with the
  // arrow of `pointer`.
  void addPath_withRect_andBorderWidth(const CGMutablePathRef& path, CGRect rect, double lineWidth) const;
  // Builds the template and hands it to drawLayer.
  void displayLayer(const Ref<CALayer>& layer) override;
  // How many templates have been drawn (tests and the benchmark); a size
  // change that leaves the template's size and look as they were reuses it.
  uint64_t templateDraws() const { return draws_; }
  // Off: a template spanning an arrow edge is drawn whole instead of narrow
  // with its straight runs repeated (the two give the same pixels; tests).
  static void setNarrowsWideTemplates(bool on);

 protected:
  virtual void doInit();

 private:
  void redraw();
  void applyMask();
  // The template of outline rect b (arrow at pointer_.location), at the
  // screen's scale.
  Ref<UIImage> drawTemplate(CGRect b);

  Ref<UIColor> firstColor_;
  Ref<UIColor> secondColor_;
  int32_t colorType_ = 0;
  Ref<UIImage> image_;
  Ref<UIColor> mainBorderColor_;
  double mainWidth_ = 0;
  Ref<UIColor> secondBorderColor_;
  double secondWidth_ = 0;
  Ref<UIColor> shadowColor_;
  QVPopoverPointer pointer_;
  QVRoundInfo round_;
  bool maskRound_ = false;
  int32_t borderType_ = 0;
  Ref<UIImageView> drawLayer_;
  double shadowRadius_ = 20;
  CGSize shadowOffset_{0, 5};
  uint64_t draws_ = 0;
  // What the shown template was drawn for.
  bool styleChanged_ = true;
  CGSize drawnSize_{};
  // The last narrow template's pixels and what it was drawn for.
  struct Narrow {
    Ref<NSData> pixels;
    size_t w = 0, h = 0, stride = 0;
    uint32_t info = 0;
    double width = 0, location = 0, scale = 0;
  } narrow_;
};

// A frame view with simple border and fill properties.
class QVRoundView : public QVBackgroundView {
  NS_CLASS(QVRoundView, QVBackgroundView)
 public:
  Ref<QVRoundView> init() { return initWithFrame(CGRectZero); }
  Ref<QVRoundView> initWithFrame(CGRect frame) {
    QVBackgroundView::initWithFrame(frame);
    return self();
  }
  double borderWidth() const { return borderMainWidth(); }
  // Also border type 1.
  void setBorderWidth(double width);
  Ref<UIColor> borderColor() const { return borderMainColor(); }
  // Also border type 1 and width 1.
  void setBorderColor(const Ref<UIColor>& color);
  Ref<UIColor> backgroundColor() const { return backgroundFirstColor(); }
  // Also colour type 1.
  void setBackgroundColor(const Ref<UIColor>& color) override;
  // The orange compass look of the menu bar's badges.
  void setDefaultStyle();
};

namespace UIView_QVExtend {
// Inserts behind every subview a frame view with the receiver's bounds
// (resizing with it) that draws only the shadow; every call adds one more.
void addShadowWithColor_radius_offset_cornerRadius(const Ref<UIView>& view, const Ref<UIColor>& color, double radius,
                                                   CGSize offset, double cornerRadius);
void addBlackShadowWithOpacity_radius_offset_cornerRadius(const Ref<UIView>& view, double opacity, double radius,
                                                          CGSize offset, double cornerRadius);
}  // namespace UIView_QVExtend
