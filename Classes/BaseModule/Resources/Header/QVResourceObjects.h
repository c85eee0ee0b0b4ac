// The process-wide resources object: the app's named colours and stock
// pictures (set once at creation, never changed after), its UI font
// factories and the bundle-picture loader. The palette does not follow the
// reading theme: night variants are entries of their own. Created safely
// from any thread; read from any thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIImage.h"

class QVResourceObjects : public NSObject {
  NS_CLASS(QVResourceObjects, NSObject)
 public:
  static Ref<QVResourceObjects> shareObject();
  Ref<QVResourceObjects> init();

  // The bundle's picture "name.png" (its variant for the screen's scale
  // when there is one), read from the file without the image cache; nil
  // when there is no such file.
  static Ref<UIImage> imageForName(const Ref<NSString>& name);

  // The app's main UI face and its song-style face (HelveticaNeue-Light
  // when the app speaks a Western language), and four Latin faces; nil
  // when the face is not installed.
  static Ref<UIFont> createFontNamedFzlthWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedFzssWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedPalatinoWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedFuturaWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedHelveticaNeueWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedHelveticaNeueLightWithSize(CGFloat size);

  // ------------------------------------------------ drawn images
  // Small stretchable backgrounds drawn at the screen's scale, so screens
  // need no artwork for them. Each call draws anew unless said otherwise.
  // Fill and stroke of a 30 x 30 rectangle or 4-point rounded rectangle,
  // caps 15.
  Ref<UIImage> makeRectBackgroundWithFillColor(const Ref<UIColor>& fill) const;
  Ref<UIImage> makeRectBackgroundWithStrokeColor(const Ref<UIColor>& stroke) const;
  Ref<UIImage> makeCommonButtonBackgroundWithFillColor(const Ref<UIColor>& fill) const;
  Ref<UIImage> makeCommonButtonBackgroundWithStrokeColor(const Ref<UIColor>& stroke) const;
  Ref<UIImage> makeCommonButtonBackgroundWithFillColor_andStrokeColor(const Ref<UIColor>& fill,
                                                                     const Ref<UIColor>& stroke) const;
  // 2r x 2r round buttons, caps r (truncated); strokes are one device pixel.
  Ref<UIImage> makeRoundButtonBackgroundWithFillColor_radius(const Ref<UIColor>& fill, CGFloat radius) const;
  Ref<UIImage> makeRoundButtonBackgroundWithStrokeColor_radius(const Ref<UIColor>& stroke, CGFloat radius) const;
  Ref<UIImage> makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(const Ref<UIColor>& fill,
                                                                           const Ref<UIColor>& stroke,
                                                                           CGFloat radius) const;
  Ref<UIImage> textFieldImageWithFillColor_strokeColor_radius(const Ref<UIColor>& fill, const Ref<UIColor>& stroke,
                                                              CGFloat radius) const;
  // A round digest button: 22 points across when selected (state 4), else 26.
  Ref<UIImage> buttonImageForDigest_andState(const Ref<UIColor>& color, NSUInteger state) const;
  // A one-point image with a hairline along its bottom edge.
  Ref<UIImage> separatorImageWithColor(const Ref<UIColor>& color) const;
  // A 5 x 5 image (caps 3) with a hairline on each edge whose bit is set in
  // type (1 top, 2 left, 4 bottom, 8 right). Cached by the colour to three
  // decimals and the type; main thread.
  Ref<UIImage> borderImageForColor_type(const Ref<UIColor>& color, NSInteger type) const;
  // A two-stop linear gradient at scale 1, across the width when horizontal,
  // else down the height; nil when either colour has no RGB components.
  Ref<UIImage> createCompassWithSize_color_andSecondColor_andIsHorizontal(CGSize size, const Ref<UIColor>& first,
                                                                         const Ref<UIColor>& second,
                                                                         bool horizontal) const;
  // The segmented control's pieces: left and right ends, middles, their
  // white shelf variants and the close cross; each drawn once per process.
  Ref<UIImage> leftButtonImageNormalState() const;
  Ref<UIImage> leftButtonImagehighlightedState() const;
  Ref<UIImage> leftShelfButtonImageNormalState() const;
  Ref<UIImage> leftShelfButtonImageHighlightedState() const;
  Ref<UIImage> middleButtonImageNormalState() const;
  Ref<UIImage> middleButtonImagehighlightedState() const;
  Ref<UIImage> middleShelfButtonImageNormalState() const;
  Ref<UIImage> middleShelfButtonImageHighlightedState() const;
  Ref<UIImage> rightButtonImageNormalState() const;
  Ref<UIImage> rightButtonImagehighlightedState() const;
  Ref<UIImage> rightShelfButtonImageNormalState() const;
  Ref<UIImage> rightShelfButtonImageHighlightedState() const;
  Ref<UIImage> closeButtonImageNormalState() const;
  Ref<UIImage> closeButtonImagelinehightedState() const;

  // ------------------------------------------------ reading themes
  // Themes run 0..19, 1 being the night theme; any other index answers
  // theme 0. The tables are built once and may be read from any thread.
  static constexpr int32_t kReadingThemeCount = 20;
  static constexpr int32_t kNightReadingTheme = 1;
  static constexpr int32_t kParchmentReadingTheme = 14;
  Ref<UIColor> readingBgColorForTheme(int32_t theme) const;
  Ref<UIImage> readingBgImageForTheme(int32_t theme) const;
  Ref<UIColor> readingTextColorForTheme(int32_t theme) const;
  // Theme 14's background: tiles laid at random over the portrait screen,
  // composed once per installation and kept as "reading_finalparchment.png"
  // in the global user-data folder; a file that does not decode is composed
  // again and rewritten.
  Ref<UIImage> readingParchmentImage() const;
  // The same for the theme the settings hold now.
  Ref<UIColor> currentReadingBgColor() const;
  Ref<UIImage> currentReadingBgImage() const;
  Ref<UIColor> currentReadingTextColor() const;
  Ref<UIImage> currentReadingBgBorderImage() const;  // theme 14 only
  // A round swatch of the theme's background (smaller when selected, 4).
  Ref<UIImage> buttonImageForReadingTheme_andState(int32_t theme, NSUInteger state) const;
  static CGSize readingViewRoundButtonSize();

  // The user's margins (top, left, bottom, right): in device pixels, as the
  // page is laid out; widened for gestures; the title and status bars'.
  UIEdgeInsets currentReadingEdgeInsets() const;
  UIEdgeInsets currentReadingSelectionEdgeInsets() const;
  UIEdgeInsets currentReadingTopBarEdgeInsets() const;
  UIEdgeInsets currentReadingBottomBarEdgeInsets() const;

  // The darkest dimming allowed: 0.6 on the night theme, else 0.8.
  double getMaxBrightLevel() const;
  static double maxBrightLevelForNightTheme(bool night);

  // Automatic page turning: ten speeds in characters a minute, indices 1..10.
  Ref<NSArray> autoPageDownSpeeds() const;
  NSInteger minAutoPageDownSpeedIndex() const { return 1; }
  NSInteger maxAutoPageDownSpeedIndex() const;
  // The seconds a page of that size (points) stays on screen.
  double currentAutoPageDownDurationWithSize_vertical(CGSize size, bool vertical) const;

#define QV_COLOR(getter, Setter, r, g, b, a) QV_ENTRY(UIColor, getter, Setter)
#define QV_IMAGE(getter, Setter, picture) QV_ENTRY(UIImage, getter, Setter)
#define QV_CHOICE(getter, Setter) QV_ENTRY(UIColor, getter, Setter)
#define QV_ENTRY(Type, getter, Setter)                        \
  Ref<Type> getter() const { return getter##_; }              \
  void set##Setter(const Ref<Type>& value) { getter##_ = value; }
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_ENTRY

 private:
#define QV_ENTRY(Type, getter, Setter) Ref<Type> getter##_;
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_ENTRY
#undef QV_COLOR
#undef QV_IMAGE
#undef QV_CHOICE
};
