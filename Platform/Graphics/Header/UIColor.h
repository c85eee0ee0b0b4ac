// UIColor: an RGB colour (4 components), a white colour (2 components: the
// named greys, black, white and clear are white colours, as on the phone),
// or a pattern colour that tiles an image.
#pragma once

#include "Platform/Graphics/Header/CGColor.h"

class UIImage;

class UIColor : public NSObject {
  NS_CLASS(UIColor, NSObject)

 public:
  static Ref<UIColor> colorWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static Ref<UIColor> colorWithWhite_alpha(CGFloat white, CGFloat alpha);
  static Ref<UIColor> colorWithHue_saturation_brightness_alpha(CGFloat hue, CGFloat saturation,
                                                               CGFloat brightness, CGFloat alpha);
  static Ref<UIColor> colorWithCGColor(const CGColorRef& color);
  // The image tiled at its point size; nil for a nil image.
  static Ref<UIColor> colorWithPatternImage(const Ref<UIImage>& image);

  Ref<UIColor> initWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  Ref<UIColor> initWithWhite_alpha(CGFloat white, CGFloat alpha);
  Ref<UIColor> initWithHue_saturation_brightness_alpha(CGFloat hue, CGFloat saturation, CGFloat brightness,
                                                       CGFloat alpha);
  Ref<UIColor> initWithCGColor(const CGColorRef& color);
  Ref<UIColor> initWithPatternImage(const Ref<UIImage>& image);

  static Ref<UIColor> blackColor();
  static Ref<UIColor> darkGrayColor();
  static Ref<UIColor> lightGrayColor();
  static Ref<UIColor> whiteColor();
  static Ref<UIColor> grayColor();
  static Ref<UIColor> redColor();
  static Ref<UIColor> greenColor();
  static Ref<UIColor> blueColor();
  static Ref<UIColor> cyanColor();
  static Ref<UIColor> yellowColor();
  static Ref<UIColor> magentaColor();
  static Ref<UIColor> orangeColor();
  static Ref<UIColor> purpleColor();
  static Ref<UIColor> brownColor();
  static Ref<UIColor> clearColor();

  CGColorRef CGColor() const { return color_; }
  Ref<UIColor> colorWithAlphaComponent(CGFloat alpha) const;
  // False (outputs untouched) for a pattern colour; a white colour gives
  // equal red, green and blue.
  bool getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  // False for an RGB or pattern colour.
  bool getWhite_alpha(CGFloat* white, CGFloat* alpha) const;
  bool getHue_saturation_brightness_alpha(CGFloat* hue, CGFloat* saturation, CGFloat* brightness,
                                          CGFloat* alpha) const;

  // Fill and stroke colour of the current drawing context.
  void set() const;
  void setFill() const;
  void setStroke() const;

  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  Ref<NSString> description() const override;
  id copy() const override { return std::const_pointer_cast<UIColor>(self()); }

 private:
  CGColorRef color_;
  Ref<UIImage> patternImage_;
};
