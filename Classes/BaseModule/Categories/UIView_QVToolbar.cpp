#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Controls/Header/QVCustomToolBar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

constexpr UIViewAutoresizing kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

Ref<UIView> PictureGround(const Ref<UIView>& bar, const char* name, bool stretch) {
  auto image = UIImage::imageNamed(NSString::fromUTF8(name));
  if (image && stretch) image = image->stretchableImageWithLeftCapWidth_topCapHeight(5, 5);
  auto view = UIImageView::alloc()->initWithImage(image);
  view->setFrame(bar->bounds());
  view->setContentMode(UIViewContentModeScaleToFill);
  return view;
}

Ref<UIView> PlainGround(const Ref<UIView>& bar, const Ref<UIColor>& color) {
  auto view = UIView::alloc()->initWithFrame(bar->bounds());
  view->setBackgroundColor(color);
  return view;
}

// The bar's bounds with its top corners rounded.
Ref<UIView> TopRoundedGround(const Ref<UIView>& bar, const Ref<UIColor>& color, CGFloat radius) {
  auto view = as<QVCustomBackgroundView>(QVCustomBackgroundView::alloc()->initWithFrame(bar->bounds()));
  view->setBackgroundColor(UIColor::clearColor());
  view->setDrawingBlock([color, radius](CGRect bounds, CGRect) {
    if (!color) return;
    auto path = UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
        bounds, UIRectCornerTopLeft | UIRectCornerTopRight, CGSizeMake(radius, radius));
    color->setFill();
    path->fill();
  });
  return view;
}

void StyleBarTitle(const Ref<UILabel>& title) {
  UILabel_QVExtend::changeFontFzlth(title);
  UILabel_QVExtend::changeFontSize(title, QVLayoutBase::getValuebyIPhone_iPad(16, 18));
  title->setShadowOffset(CGSizeZero);
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

void GreyBottomLine(const Ref<UIView>& bar) {
  bar->setBackgroundColor(UIColor::whiteColor());
  UIView_QVExtend::setBorderWithColor_style(bar, Rgb(194, 194, 194), 4);
}

void TextButtonColours(const Ref<UIButton>& b) {
  b->setTitleColor_forState(Rgb(51, 51, 51), UIControlStateNormal);
  b->setTitleColor_forState(Rgb(102, 102, 102), UIControlStateHighlighted);
}

Ref<UIFont> ButtonFont() {
  return QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16));
}

}  // namespace

namespace UIView_QVExtend {

void makeGeneralToolbar_title_backButton(const Ref<UIView>& bar, int32_t style, const Ref<UILabel>& title,
                                         const Ref<UIButton>& back) {
  if (!bar) return;
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  if (title) StyleBarTitle(title);
  if (back) back->setTitle_forState(NSString::string(), UIControlStateNormal);
  const bool dark = style == 1;
  if (dark) {
    bar->setBackgroundColor(Rgb(28, 49, 73));
  } else {
    GreyBottomLine(bar);
  }
  if (title) title->setTextColor(dark ? UIColor::whiteColor() : Rgb(102, 102, 102));
  if (back) {
    UIButton_QVExtend::setImage_pressedImage(back, dark ? "v3_arrow_back"_ns : "v4_toolbar_back"_ns,
                                             dark ? "v3_arrow_back_pressed"_ns : "v4_toolbar_back_pressed"_ns);
  }
}

void makeGeneralToolbar(const Ref<UIView>& bar, int32_t style) {
  makeGeneralToolbar_title_backButton(bar, style, nullptr, nullptr);
}

void makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(const Ref<UIView>& bar,
                                                                       const Ref<UILabel>& title,
                                                                       const Ref<UIButton>& back, bool backWithClose,
                                                                       const Ref<UIButton>& right) {
  if (!bar) return;
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  GreyBottomLine(bar);
  if (title) {
    title->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(16, 18)));
    title->setTextColor(Rgb(102, 102, 102));
    title->setShadowOffset(CGSizeZero);
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  if (back) {
    if (backWithClose) {
      if (auto font = ButtonFont()) back->titleLabel()->setFont(font);
      back->setTitle_forState(qv_detail::Localized("STRING_CLOSE"_ns), UIControlStateNormal);
      TextButtonColours(back);
    } else {
      UIButton_QVExtend::setImage_pressedImage(back, "v4_toolbar_back"_ns, "v4_toolbar_back_pressed"_ns);
      back->setTitle_forState(NSString::string(), UIControlStateNormal);
    }
    back->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 0});
    back->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    back->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  }
  if (right) {
    if (auto font = ButtonFont()) right->titleLabel()->setFont(font);
    right->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 15});
    right->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    TextButtonColours(right);
    right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  }
}

void makeSeperateToolbarWithTitle_backButton_backWithClose(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                           const Ref<UIButton>& back, bool backWithClose) {
  makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(bar, title, back, backWithClose, nullptr);
}
void makeSeperateToolbarWithTitle_leftBackButton(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                 const Ref<UIButton>& back) {
  makeSeperateToolbarWithTitle_backButton_backWithClose(bar, title, back, false);
}
void makeSeperateToolbarWithTitle_leftCloseButton(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                  const Ref<UIButton>& back) {
  makeSeperateToolbarWithTitle_backButton_backWithClose(bar, title, back, true);
}

void paintToolbarBackgroundWithStyle(const Ref<UIView>& bar, int32_t style) {
  if (!bar) return;
  if (style == 7 || style == 15) {
    bar->setBackgroundColor(UIColor::clearColor());
    return;
  }
  auto res = QVResourceObjects::shareObject();
  Ref<UIView> ground;
  switch (style) {
    case 3: ground = PictureGround(bar, "titlebar_store2", true); break;
    case 4: ground = PlainGround(bar, Rgb(50, 84, 139)); break;
    case 5: ground = PictureGround(bar, "titlebar_green", true); break;
    case 6: ground = PictureGround(bar, "title_bar", true); break;
    case 9: ground = PictureGround(bar, "titlebar_highlight", false); break;
    case 10: ground = PictureGround(bar, "titlebar_shadow", false); break;
    case 16: ground = PlainGround(bar, res->grayToolBarBGColor()); break;
    case 17: ground = TopRoundedGround(bar, res->grayToolBarBGColor(), 10); break;
    case 18: ground = PlainGround(bar, res->lightBGColor()); break;
    case 19: ground = TopRoundedGround(bar, res->lightBGColor(), 10); break;
    case 20: ground = PlainGround(bar, UIColor::blackColor()); break;
    case 21: ground = TopRoundedGround(bar, UIColor::blackColor(), 10); break;
    case 22: ground = TopRoundedGround(bar, Rgb(21, 39, 65, 0.8), 5); break;
    default: return;
  }
  ground->setFrame(bar->bounds());
  ground->setAutoresizingMask(kFlexibleSize);
  if (auto old = viewWithTag_recursively(bar, kToolbarBackgroundTag, true)) old->removeFromSuperview();
  bar->setBackgroundColor(UIColor::clearColor());
  ground->setTag(kToolbarBackgroundTag);
  bar->insertSubview_atIndex(ground, 0);
}

void makeToolbarWithStyle(const Ref<UIView>& bar, int32_t style) {
  if (auto custom = as<QVCustomToolBar>(bar)) {
    custom->makeToolbarWithStyle(style);
    return;
  }
  paintToolbarBackgroundWithStyle(bar, style);
}

void makeToolbarWithStyle_titleLabel(const Ref<UIView>& bar, int32_t style, const Ref<UILabel>& title) {
  makeToolbarWithStyle(bar, style);
  UILabel_QVExtend::makeToolbarTitle(title, style);
}

}  // namespace UIView_QVExtend

namespace UILabel_QVExtend {

void makeToolbarTitle(const Ref<UILabel>& label, int32_t style) {
  if (!label) return;
  changeFontFzlth(label);
  auto res = QVResourceObjects::shareObject();
  Ref<UIColor> text, shadow;
  switch (style) {
    case 16:
    case 17: text = shadow = res->grayToolBarTextColor(); break;
    case 18:
    case 19: text = shadow = res->lightTextColor(); break;
    case 7: text = res->generalColorA(), shadow = UIColor::clearColor(); break;
    default: break;
  }
  if (text) {
    label->setTextColor(text);
    label->setShadowColor(shadow);
    if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)))
      label->setFont(font);
  } else {
    label->setTextColor(UIColor::whiteColor());
    label->setShadowColor(UIColor::clearColor());
  }
  label->setShadowOffset(CGSizeZero);
}

}  // namespace UILabel_QVExtend
