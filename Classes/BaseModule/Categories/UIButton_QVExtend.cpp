#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace UIButton_QVExtend {
namespace {

constexpr UIControlState kNormal = UIControlStateNormal;
constexpr UIControlState kHighlighted = UIControlStateHighlighted;
constexpr UIControlState kDisabled = UIControlStateDisabled;
constexpr UIControlState kSelected = UIControlStateSelected;
constexpr UIControlState kSelectedHighlighted = UIControlStateSelected | UIControlStateHighlighted;

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}
Ref<UIColor> White(double a = 1) { return UIColor::colorWithWhite_alpha(1, a); }
Ref<UIColor> Black(double a = 1) { return UIColor::colorWithWhite_alpha(0, a); }
Ref<UIColor> Clear() { return UIColor::clearColor(); }
Ref<QVResourceObjects> Res() { return QVResourceObjects::shareObject(); }

// No name, or an empty one, is no picture.
Ref<UIImage> Named(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  return UIImage::imageNamed(name);
}
Ref<UIImage> Named(const char* name) { return name ? Named(NSString::fromUTF8(name)) : nullptr; }

Ref<UIImage> Stretch(const Ref<UIImage>& image, NSInteger left, NSInteger top) {
  return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(left, top) : nullptr;
}

// Half the height rounded half away from zero, in single precision.
CGFloat RoundedHalfHeight(const Ref<UIButton>& b) {
  return std::round(static_cast<float>(b->bounds().size.height * 0.5f));
}
CGFloat HalfHeight(const Ref<UIButton>& b) { return b->bounds().size.height * 0.5; }

Ref<UIImage> Disc(const Ref<UIColor>& c, CGFloat r) { return Res()->makeRoundButtonBackgroundWithFillColor_radius(c, r); }
Ref<UIImage> Ring(const Ref<UIColor>& f, const Ref<UIColor>& s, CGFloat r) {
  return Res()->makeRoundButtonBackgroundWithFillColor_andStrokeColor_radius(f, s, r);
}
Ref<UIImage> CommonFill(const Ref<UIColor>& c) { return Res()->makeCommonButtonBackgroundWithFillColor(c); }
Ref<UIImage> CommonStroke(const Ref<UIColor>& c) { return Res()->makeCommonButtonBackgroundWithStrokeColor(c); }
Ref<UIImage> CommonFillStroke(const Ref<UIColor>& f, const Ref<UIColor>& s) {
  return Res()->makeCommonButtonBackgroundWithFillColor_andStrokeColor(f, s);
}

void Backgrounds(const Ref<UIButton>& b, const Ref<UIImage>& normal, const Ref<UIImage>& pressed) {
  b->setBackgroundImage_forState(normal, kNormal);
  b->setBackgroundImage_forState(pressed, kHighlighted);
}
void Titles(const Ref<UIButton>& b, const Ref<UIColor>& normal, const Ref<UIColor>& pressed) {
  b->setTitleColor_forState(normal, kNormal);
  b->setTitleColor_forState(pressed, kHighlighted);
}

// Stretched round pictures: left cap half the normal picture's width, for
// every picture of the row.
NSInteger HalfWidthCap(const Ref<UIImage>& image) {
  return image ? static_cast<NSInteger>(image->size().width * 0.5) : 0;
}

void Menu(const Ref<UIButton>& b, int32_t theme, const char* position, NSInteger left, NSInteger top) {
  std::string family;
  bool night = false;
  switch (theme) {
    case 0: family = "menubutton"; break;
    case 1: family = "nightbutton", night = true; break;
    case 2: night = true; break;
    case 3: family = "themebutton"; break;
    default: break;
  }
  Ref<NSString> normal, pressed;
  if (!family.empty()) {
    const std::string stem = family + (*position ? std::string("_") + position : "");
    normal = NSString::fromUTF8((stem + "_normal").c_str());
    pressed = NSString::fromUTF8((stem + "_pressed").c_str());
  }
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, normal, pressed, left, top);
  _qvMenuButtonSetTitleColor(b, night);
}

}  // namespace

void setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(const Ref<UIButton>& button,
                                                                         const Ref<NSString>& normal,
                                                                         const Ref<NSString>& pressed,
                                                                         NSInteger leftCap, NSInteger topCap) {
  if (!button) return;
  button->setBackgroundColor(Clear());
  Backgrounds(button, Stretch(Named(normal), leftCap, topCap), Stretch(Named(pressed), leftCap, topCap));
}

void setStretchableBackgroundImage_pressedImage_disabledImage_leftCapWidth_topCapWidth(
    const Ref<UIButton>& button, const Ref<NSString>& normal, const Ref<NSString>& pressed,
    const Ref<NSString>& disabled, NSInteger leftCap, NSInteger topCap) {
  if (!button) return;
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(button, normal, pressed, leftCap, topCap);
  button->setBackgroundImage_forState(Stretch(Named(disabled), leftCap, topCap), kDisabled);
}

void setImage_pressedImage(const Ref<UIButton>& button, const Ref<NSString>& normal, const Ref<NSString>& pressed) {
  if (!button) return;
  button->setImage_forState(Named(normal), kNormal);
  button->setImage_forState(Named(pressed), kHighlighted);
}

void makeToolbarBackButton(const Ref<UIButton>& button, int32_t style) {
  if (!button) return;
  if (style == 18 || style == 19) {
    button->setImage_forState(QVResourceObjects::imageForName("v3_back_nomargin"_ns), kNormal);
    if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(16)) button->titleLabel()->setFont(font);
  } else {
    auto arrow = Named("v3_sc_arrow_back");
    button->setImage_forState(arrow, kNormal);
    button->setImage_forState(arrow, kHighlighted);
    button->setBackgroundColor(Clear());
  }
  Titles(button, Clear(), Clear());
  button->setTitle_forState(nullptr, kNormal);
  button->titleLabel()->setShadowOffset(CGSizeZero);
}

void makeNormalGrayButton(const Ref<UIButton>& b) {
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "bg_button_updown_gray_normal"_ns,
                                                                      "bg_button_updown_gray_pressed"_ns, 8, 8);
}
void makeUpperGrayButton(const Ref<UIButton>& b) {
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "bg_button_up_gray_normal"_ns,
                                                                      "bg_button_up_gray_pressed"_ns, 8, 8);
}
void makeLowerGrayButton(const Ref<UIButton>& b) {
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "bg_button_down_gray_normal"_ns,
                                                                      "bg_button_down_gray_pressed"_ns, 8, 1);
}
void makeMiddleGrayButton(const Ref<UIButton>& b) {
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "bg_button_gray_normal"_ns,
                                                                      "bg_button_gray_pressed"_ns, 0, 0);
}

void makeNormalMenuButtonWithTheme(const Ref<UIButton>& b, int32_t theme) { Menu(b, theme, "", 8, 20); }
void makeLeftMenuButtonWithTheme(const Ref<UIButton>& b, int32_t theme) { Menu(b, theme, "left", 5, 20); }
void makeRightMenuButtonWithTheme(const Ref<UIButton>& b, int32_t theme) { Menu(b, theme, "right", 2, 20); }
void makeMiddleMenuButtonWithTheme(const Ref<UIButton>& b, int32_t theme) { Menu(b, theme, "middle", 2, 20); }
void makeNormalMenuButton(const Ref<UIButton>& b) { makeNormalMenuButtonNightTheme(b, false); }
void makeLeftMenuButton(const Ref<UIButton>& b) { makeLeftMenuButtonWithTheme(b, 0); }
void makeRightMenuButton(const Ref<UIButton>& b) { makeRightMenuButtonWithTheme(b, 0); }
void makeMiddleMenuButton(const Ref<UIButton>& b) { makeMiddleMenuButtonWithTheme(b, 0); }
void makeNormalMenuButtonNightTheme(const Ref<UIButton>& b, bool night) {
  makeNormalMenuButtonWithTheme(b, night ? 1 : 0);
}
void makePlaceholderMenuButtonNightTheme(const Ref<UIButton>& b, bool night) {
  if (!b) return;
  makeNormalMenuButtonNightTheme(b, night);
  Backgrounds(b, nullptr, nullptr);
}

void _qvMenuButtonSetTitleColor(const Ref<UIButton>& b, bool night) {
  if (!b) return;
  b->setBackgroundColor(Clear());
  auto color = night ? Res()->textColor_NightButton() : Res()->textColor_Button();
  Titles(b, color, color);
  b->setTitleColor_forState(color ? color->colorWithAlphaComponent(0.5) : nullptr, kDisabled);
}

void makeGrayButton2(const Ref<UIButton>& b) {
  if (!b) return;
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "button_gray"_ns, "button_gray_pressed"_ns,
                                                                      8, 8);
  b->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 0});
  Titles(b, Rgb(51, 51, 51), Rgb(51, 51, 51));
  b->setTitleShadowColor_forState(White(), kNormal);
  b->setTitleShadowColor_forState(White(), kHighlighted);
}

void makeBlueButton2(const Ref<UIButton>& b) {
  if (!b) return;
  setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(b, "button2_blue"_ns,
                                                                      "button2_blue_pressed"_ns, 8, 8);
  b->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 0});
  Titles(b, White(), White());
  b->setTitleShadowColor_forState(Rgb(76, 130, 166), kNormal);
  b->setTitleShadowColor_forState(Rgb(76, 130, 166), kHighlighted);
}

void makeOrangeButton2(const Ref<UIButton>& b) {
  if (!b) return;
  Backgrounds(b, CommonFill(Rgb(255, 101, 24)), CommonFill(Rgb(171, 68, 16)));
  b->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 0});
  Titles(b, White(), White());
  b->setTitleShadowColor_forState(White(), kNormal);
  b->setTitleShadowColor_forState(White(), kHighlighted);
  UILabel_QVExtend::changeFontFzlth(b->titleLabel());
}

void makeMigrateButton(const Ref<UIButton>& b) {
  if (!b) return;
  b->setBackgroundColor(Rgb(250, 221, 196));
  Backgrounds(b, CommonStroke(Rgb(237, 190, 151)), CommonFill(Rgb(237, 190, 151)));
  b->layer()->setCornerRadius(5);
  UILabel_QVExtend::changeFontFzlth(b->titleLabel());
  const CGRect f = b->frame();
  auto icon = UIImageView::alloc()->initWithImage(Named("v3_grzx_information_push_vk_icon"));
  CGRect r = icon->frame();
  r.origin = CGPointMake(10, (f.size.height - r.size.height) * 0.5);
  icon->setFrame(r);
  icon->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  b->addSubview(icon);
  auto arrow = UIImageView::alloc()->initWithImage(Named("v3_grzx_information_push_arrow"));
  CGRect a = arrow->frame();
  a.origin = CGPointMake(f.size.width - a.size.width - 10, (f.size.height - a.size.height) * 0.5);
  arrow->setFrame(a);
  arrow->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  b->addSubview(arrow);
  b->setContentEdgeInsets(UIEdgeInsets{2, r.size.width + 20, 0, a.size.width + 10});
}

void makeRoundButtonWithStyle(const Ref<UIButton>& b, int32_t style) {
  if (!b) return;
  b->setBackgroundColor(Clear());
  if (static_cast<uint32_t>(style) > 12) return;
  const CGFloat r = RoundedHalfHeight(b);
  auto res = Res();
  auto stretchedRow = [&](const char* normal, const char* pressed, const char* selected) {
    auto n = Named(normal);
    const NSInteger cap = HalfWidthCap(n);
    Backgrounds(b, Stretch(n, cap, 0), Stretch(Named(pressed), cap, 0));
    if (selected) b->setBackgroundImage_forState(Stretch(Named(selected), cap, 0), kSelected);
  };
  switch (style) {
    case 0:
      Backgrounds(b, Ring(Clear(), Rgb(201, 201, 201), r), Disc(Rgb(201, 201, 201), r));
      Titles(b, Rgb(201, 201, 201), Black());
      break;
    case 1:
      b->setBackgroundImage_forState(Ring(Clear(), White(), HalfHeight(b)), kNormal);
      b->setBackgroundImage_forState(Ring(White(0.2), Clear(), HalfHeight(b)), kHighlighted);
      Titles(b, White(), White());
      break;
    case 2:
      b->setBackgroundImage_forState(Ring(Clear(), Rgb(255, 101, 24), r), kNormal);
      b->setBackgroundImage_forState(Ring(Clear(), Rgb(255, 101, 24), r), kSelectedHighlighted);
      b->setTitleColor_forState(Rgb(255, 101, 24), kNormal);
      break;
    case 3:
    case 4: {
      const bool orange = style == 3;
      Backgrounds(b, Disc(orange ? Rgb(243, 93, 2) : Rgb(123, 195, 95), r),
                  Disc(orange ? Rgb(223, 74, 0) : Rgb(96, 167, 69), r));
      b->setBackgroundImage_forState(Disc(orange ? Rgb(255, 207, 169) : Rgb(192, 240, 173), r), kDisabled);
      Titles(b, White(), White());
      b->setTitleColor_forState(White(0.5), kDisabled);
      break;
    }
    case 5:
    case 6: {
      auto stroke = style == 5 ? res->generalColorC() : Rgb(221, 221, 221);
      Backgrounds(b, Ring(White(), stroke, r), Ring(res->generalColorD(), stroke, r));
      Titles(b, res->generalColorC(), res->generalColorC());
      break;
    }
    case 7: Backgrounds(b, Named("v3_circle"), Named("v3_circle_selected")); break;
    case 8: stretchedRow("v3_circle2", "v3_circle2_selected", nullptr); break;
    case 9: stretchedRow("v3_circle2_white_normal", "v3_circle2_white_pressed", nullptr); break;
    case 10:
      Backgrounds(b, Named("v3_circle_with_margin"), Named("v3_circle_with_margin_selected"));
      b->setBackgroundImage_forState(Named("v3_circle_with_margin_selected"), kSelected);
      break;
    case 11:
      stretchedRow("v3_circle2_with_margin", "v3_circle2_with_margin_selected", "v3_circle2_with_margin_selected");
      b->setTitleColor_forState(White(), kNormal);
      b->setTitleColor_forState(White(0.5), kDisabled);
      break;
    case 12:
      Backgrounds(b, Disc(Rgb(20, 134, 199), r), Disc(Rgb(13, 103, 153), r));
      Titles(b, White(), White());
      break;
    default: break;
  }
}

void makeFlatButtonWithStyle(const Ref<UIButton>& b, int32_t style) {
  if (!b) return;
  b->setBackgroundColor(Clear());
  if (static_cast<uint32_t>(style) > 15) return;
  auto res = Res();
  const CGFloat h2 = HalfHeight(b);
  switch (style) {
    case 0:
      Backgrounds(b, CommonFill(White()), CommonFill(Rgb(201, 201, 201)));
      Titles(b, Rgb(153, 153, 153), Rgb(153, 153, 153));
      break;
    case 1:
      Backgrounds(b, CommonFill(Rgb(74, 194, 77)), CommonFill(Rgb(50, 130, 52)));
      Titles(b, White(), White());
      break;
    case 2:
      Backgrounds(b, CommonFill(Rgb(255, 101, 24)), CommonFill(Rgb(171, 68, 16)));
      Titles(b, White(), White());
      break;
    case 3:
      Backgrounds(b, CommonFill(Rgb(214, 55, 55)), CommonFill(Rgb(144, 37, 37)));
      Titles(b, White(), White());
      break;
    case 4:
      Backgrounds(b, CommonFill(Rgb(228, 228, 228)), CommonFill(Rgb(204, 204, 204)));
      Titles(b, Rgb(153, 153, 153), Rgb(153, 153, 153));
      break;
    case 5:
      Backgrounds(b, CommonStroke(Black(0.33)), CommonFill(Black(0.33)));
      Titles(b, Black(0.33), White());
      break;
    case 6:
      Backgrounds(b, CommonStroke(Rgb(136, 136, 136)), CommonFill(Rgb(136, 136, 136)));
      Titles(b, White(), White());
      break;
    case 7:
      Backgrounds(b, CommonStroke(Rgb(196, 196, 196)), CommonFill(Rgb(196, 196, 196)));
      Titles(b, Rgb(73, 73, 73), Rgb(73, 73, 73));
      break;
    case 8:
      Backgrounds(b, CommonFillStroke(Black(0.4), White(0.22)), CommonFillStroke(Black(0.6), White(0.22)));
      Titles(b, White(), White());
      break;
    case 9:
      Backgrounds(b, CommonFillStroke(White(), Rgb(201, 201, 201)), CommonFill(Rgb(201, 201, 201)));
      Titles(b, Rgb(51, 51, 51), Rgb(51, 51, 51));
      break;
    case 10:
      Backgrounds(b, CommonFillStroke(White(), res->generalLineColorA()), CommonFill(res->generalLineColorA()));
      Titles(b, res->generalColorC(), res->generalColorC());
      break;
    case 11:
      Backgrounds(b, Ring(Black(0.1), White(0.5), 4), Ring(Black(0.2), White(0.3), 4));
      Titles(b, White(), Rgb(204, 204, 204));
      break;
    case 12:
      b->setBackgroundImage_forState(Ring(Rgb(255, 144, 0), Clear(), h2), kNormal);
      b->setTitleColor_forState(White(), kNormal);
      break;
    case 13:
      b->setBackgroundImage_forState(Ring(Clear(), Rgb(255, 101, 24), h2), kNormal);
      b->setTitleColor_forState(Rgb(255, 101, 24), kNormal);
      break;
    case 14:
      b->setBackgroundImage_forState(Ring(Clear(), res->generalButtonBorderColorA(), h2), kNormal);
      b->setTitleColor_forState(res->generalButtonBorderColorA(), kNormal);
      break;
    case 15:
      b->setBackgroundImage_forState(res->makeRectBackgroundWithFillColor(Rgb(114, 173, 216)), kNormal);
      b->setBackgroundImage_forState(res->makeRectBackgroundWithFillColor(Rgb(153, 153, 153)), kDisabled);
      b->setTitleColor_forState(White(), kNormal);
      b->setTitleColor_forState(Rgb(204, 204, 204), kDisabled);
      break;
    default: break;
  }
}
}  // namespace UIButton_QVExtend
