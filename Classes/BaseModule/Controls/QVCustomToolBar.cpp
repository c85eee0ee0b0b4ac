#include "Classes/BaseModule/Controls/Header/QVCustomToolBar.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

constexpr UIControlState kNormal = UIControlStateNormal;
constexpr UIControlState kHighlighted = UIControlStateHighlighted;

Ref<UIImage> Named(const char* name) { return name ? UIImage::imageNamed(NSString::fromUTF8(name)) : nullptr; }

void SetBackTitle(const Ref<UIButton>& b, const Ref<NSString>& text) {
  b->setTitle_forState(text, kNormal);
  b->setTitle_forState(text, kHighlighted);
}

}  // namespace

struct QVCustomToolBar::Row {
  Ref<UIColor> text, highlighted;
  const char *back = nullptr, *backPressed = nullptr, *close = nullptr, *closePressed = nullptr;
};

Ref<QVCustomToolBar> QVCustomToolBar::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  initControls();
  return self();
}

void QVCustomToolBar::initControls() {
  const CGFloat w = frame().size.width, h = frame().size.height;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  delegate_.reset();
  statusBarAffect_ = false;
  const float f = QVLayoutBase::getValuebyIPhone6plus_other(18, 16);
  defaultHeight_ = h;

  containerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, defaultHeight_));
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  containerView_->setBackgroundColor(UIColor::clearColor());
  addSubview(containerView_);

  leftBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
  leftBtn_->setFrame(CGRectMake(10, 10, 90, std::round(h - 20)));
  UIButton_QVExtend::setImage_pressedImage(leftBtn_, "v3_arrow_back"_ns, "v3_arrow_back_pressed"_ns);
  leftBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(f)) leftBtn_->titleLabel()->setFont(font);
  leftBtn_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  // Chinese faces sit high in the line; Western ones do not.
  leftBtn_->setTitleEdgeInsets(UIEdgeInsets{QVUtility::currentLocaleIsWesternLanguage() ? 0.0 : 3.0, 0, 0, 0});
  containerView_->addSubview(leftBtn_);
  leftBtn_->addTarget_action_forControlEvents(self(), "onBackTouchUpInside:", UIControlEventTouchUpInside);

  closeBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeBtn_->setFrame(CGRectMake(w - 90, 0, 90, h));
  auto cross = Named("v3_search_clear");
  closeBtn_->setImage_forState(cross, kNormal);
  const CGSize icon = cross ? cross->size() : CGSizeZero;
  const CGFloat v = (h - icon.height) * 0.5;
  closeBtn_->setImageEdgeInsets(UIEdgeInsets{v, 90 - icon.width - 10, v, 10});
  closeBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  containerView_->addSubview(closeBtn_);
  closeBtn_->addTarget_action_forControlEvents(self(), "onCloseTouchUpInside:", UIControlEventTouchUpInside);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(10, 0, w - 20, h));
  if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(f)) titleLabel_->setFont(font);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  titleLabel_->setShadowColor(UIColor::clearColor());
  titleLabel_->setShadowOffset(CGSizeZero);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  containerView_->addSubview(titleLabel_);

  makeDefaultToolBarShow(QVLayoutBase::isPadIdiom() ? 7 : 14);
}

void QVCustomToolBar::setTitle(const Ref<NSString>& text) {
  if (titleLabel_) titleLabel_->setText(text);
}

void QVCustomToolBar::setTitleAlign(NSTextAlignment alignment) {
  if (titleLabel_) titleLabel_->setTextAlignment(alignment);
}

void QVCustomToolBar::makeDefaultToolBarShow(int32_t flags) {
  if (!leftBtn_) return;
  leftBtn_->setHidden(!(flags & (kShowBackText | kShowBackArrow)));
  titleLabel_->setHidden(!(flags & kShowTitle));
  closeBtn_->setHidden(!(flags & kShowClose));
  UIEdgeInsets insets = leftBtn_->titleEdgeInsets();
  switch (flags & 3) {
    case 3:
      SetBackTitle(leftBtn_, qv_detail::Localized("STRING_BACK"_ns));
      insets.left = 0;
      break;
    case 2: SetBackTitle(leftBtn_, nullptr); break;
    case 1:
      leftBtn_->setImage_forState(nullptr, kNormal);
      leftBtn_->setImage_forState(nullptr, kHighlighted);
      SetBackTitle(leftBtn_, qv_detail::Localized("STRING_BACK"_ns));
      insets.left = 5;
      break;
    default: break;
  }
  leftBtn_->setTitleEdgeInsets(insets);
  leftBtn_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
}

void QVCustomToolBar::makeDefaultToolBarShow_leftBtnStyle(int32_t flags, int32_t style) {
  makeDefaultToolBarShow(flags);
  if (!leftBtn_) return;
  const int32_t kind = style & 15;
  auto key = kind == kLeftCancel ? "STRING_CANCEL"_ns : kind == kLeftClose ? "STRING_CLOSE"_ns : "STRING_BACK"_ns;
  SetBackTitle(leftBtn_, qv_detail::Localized(key));
  float size = QVLayoutBase::isPadIdiom() ? QVLayoutBase::getValuebyIPhone6plus_other(16, 14)
                                          : QVLayoutBase::getValuebyIPhone6plus_other(18, 16);
  if (style & kLeftFramed) {
    size = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
    UIEdgeInsets insets = leftBtn_->titleEdgeInsets();
    insets.left = 0;
    leftBtn_->setTitleEdgeInsets(insets);
    UIButton_QVExtend::makeFlatButtonWithStyle(leftBtn_, 10);
    leftBtn_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    CGRect r = leftBtn_->frame();
    r.size.width = 60;
    leftBtn_->setFrame(r);
  } else {
    leftBtn_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  }
  if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(size)) leftBtn_->titleLabel()->setFont(font);
}

void QVCustomToolBar::makeToolbarWithStyle_colorStyle(int32_t style, int32_t colorStyle) {
  toolBarStyle_ = style;
  UIView_QVExtend::paintToolbarBackgroundWithStyle(self(), style);
  updateChildStyle_colorStyle(style, colorStyle);
}

void QVCustomToolBar::updateChildStyle_colorStyle(int32_t style, int32_t colorStyle) {
  auto res = QVResourceObjects::shareObject();
  switch (style) {
    case 15:
    case 23:
    case 24: makeFontColorStyle(colorStyle); break;
    case 16:
    case 17:
      applyRow({res->grayToolBarTextColor(), res->grayToolBarTextHighlightColor(), "v3_arrow_back",
                "v3_arrow_back_pressed", "v3_search_clear", "v3_search_clear_pressed"});
      break;
    case 18:
    case 19:
      applyRow({res->lightTextColor(), res->lightTextHighlightColor(), "v3_back", "v3_back_pressed", "v3_search_clear2",
                "v3_search_clear2_pressed"});
      break;
    case 20:
    case 21:
      applyRow({UIColor::whiteColor(), UIColor::colorWithWhite_alpha(1, 0.5), "v3_arrow_back", "v3_arrow_back_pressed",
                "v3_search_clear", "v3_search_clear_pressed"});
      break;
    default: break;
  }
}

void QVCustomToolBar::makeFontColorStyle(int32_t colorStyle) {
  switch (colorStyle) {
    case 0: updateChildStyle_colorStyle(20, colorStyle); break;
    case 1: updateChildStyle_colorStyle(16, colorStyle); break;
    case 2: updateChildStyle_colorStyle(18, colorStyle); break;
    default: break;
  }
}

void QVCustomToolBar::applyRow(const Row& row) {
  if (!leftBtn_) return;
  if (row.text) {
    titleLabel_->setTextColor(row.text);
    leftBtn_->setTitleColor_forState(row.text, kNormal);
    leftBtn_->setTitleColor_forState(row.text, kHighlighted);
  }
  if (row.highlighted) leftBtn_->setTitleColor_forState(row.highlighted, kHighlighted);
  auto images = [](const Ref<UIButton>& b, const char* normal, const char* pressed) {
    if (auto n = Named(normal)) {
      b->setImage_forState(n, kNormal);
      b->setImage_forState(n, kHighlighted);
    }
    if (auto p = Named(pressed)) b->setImage_forState(p, kHighlighted);
  };
  images(leftBtn_, row.back, row.backPressed);
  images(closeBtn_, row.close, row.closePressed);
}

void QVCustomToolBar::setStatusBarAffect(bool affect) {
  statusBarAffect_ = affect;
  CGRect r = frame();
  r.size.height = defaultHeight_ + (affect ? 20 : 0);
  setFrame(r);
  if (containerView_) {
    CGRect c = containerView_->frame();
    c.origin.y = affect ? 20 : 0;
    c.size.height = defaultHeight_;
    containerView_->setFrame(c);
  }
}

void QVCustomToolBar::onBackTouchUpInside(const id&) {
  sendOptional(delegate_, &QVCustomToolBarDelegate::onBackClick);
}

void QVCustomToolBar::onCloseTouchUpInside(const id&) {
  sendOptional(delegate_, &QVCustomToolBarDelegate::onCloseClick);
}

void QVCustomToolBar::registerMethods(NSMethodTable& t) {
  t.add("onBackTouchUpInside:", &QVCustomToolBar::onBackTouchUpInside);
  t.add("onCloseTouchUpInside:", &QVCustomToolBar::onCloseTouchUpInside);
}
