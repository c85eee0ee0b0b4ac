#include "Classes/Reader/Viewer/Header/QVImageTitleView.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

constexpr double kSide = 20;       // text inset from the left and right
constexpr double kButtons = 55;    // the button column
constexpr double kBottom = 16;     // below the collapse button and the text

Ref<UIImage> Named(const char* name) { return QVResourceObjects::imageForName(NSString::fromUTF8(name)); }

CGSize SizeOf(const Ref<UIImage>& image) { return image ? image->size() : CGSizeZero; }

}  // namespace

void QVImageTitleView::registerMethods(NSMethodTable& t) {
  t.add("shareButtonClick:", &QVImageTitleView::shareButtonClick);
  t.add("collapseButtonClick:", &QVImageTitleView::collapseButtonClick);
}

Ref<QVImageTitleView> QVImageTitleView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  const double W = frame.size.width, H = frame.size.height;
  setMinHeight(0);
  constexpr UIViewAutoresizing kRightBottom = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin;

  auto shareImage = Named("button_picview_share");
  const CGSize s = SizeOf(shareImage);
  auto share = UIButton::alloc()->initWithFrame(
      CGRectMake(W - kButtons + (kButtons - s.width) / 2, H - 2 * s.height - 8 - kBottom, s.width, s.height));
  share->setImage_forState(shareImage, UIControlStateNormal);
  share->setImage_forState(Named("button_picview_share_pressed"), UIControlStateHighlighted);
  share->setAutoresizingMask(kRightBottom);
  share->addTarget_action_forControlEvents(self(), "shareButtonClick:", UIControlEventTouchUpInside);
  addSubview(share);
  setShareButton(share);

  CGRect below = share->frame();
  below.origin.y += below.size.height + 8;
  auto collapse = UIButton::alloc()->initWithFrame(below);
  collapse->setImage_forState(Named("button_picview_close"), UIControlStateNormal);
  collapse->setImage_forState(Named("button_picview_close_pressed"), UIControlStateHighlighted);
  collapse->setAutoresizingMask(kRightBottom);
  collapse->addTarget_action_forControlEvents(self(), "collapseButtonClick:", UIControlEventTouchUpInside);
  addSubview(collapse);
  setCollapseButton(collapse);

  auto line = UIView::alloc()->initWithFrame(CGRectMake(W - kButtons - 1, 6, 1, std::max(H - 6, 0.0)));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.2));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  addSubview(line);
  setLineView(line);

  const double width = std::max(W - 2 * kSide - kButtons, 1.0);
  auto title = QVMultiFontLabel::alloc()->initWithFrame(CGRectMake(kSide, 0, width, 18));
  title->setBackgroundColor(UIColor::clearColor());
  InitQVMultiFontLabel_fontsize(title, 15);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addSubview(title);
  setMainTitleLabel(title);

  auto caption = QVMultiFontLabel::alloc()->initWithFrame(CGRectMake(kSide, 0, width, 50));
  caption->setBackgroundColor(UIColor::clearColor());
  InitQVMultiFontLabel_fontsize(caption, 14);
  caption->textRenderer()->setMaxLineCount(3);
  caption->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addSubview(caption);
  setSubTitleLabel(caption);
  return self();
}

void QVImageTitleView::InitQVMultiFontLabel_fontsize(const Ref<QVMultiFontLabel>& label, double fontSize) {
  if (!label) return;
  auto r = label->textRenderer();
  r->setFontFilenameLatin(app_fonts::FontManager::fontFilePathPalatino());
  r->setFontFilenameAsian(app_fonts::FontManager::fontFilePathFzlth());
  r->setFontSize(fontSize);
  r->setLineGap(1.1);
  r->setParaSpacing(0);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setTextColor(UIColor::whiteColor());
  r->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0));
  r->setMargins(UIEdgeInsetsMake(1, 0, 1, 0));
  r->setPageWidth(label->frame().size.width);
}

void QVImageTitleView::addShadowView() {
  const CGRect b = bounds();
  auto background = UIImageView::alloc()->initWithFrame(b);
  background->setContentMode(UIViewContentModeScaleToFill);
  background->setImage(Named("pic_viewbg_text"));
  background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  auto shadowImage = Named("pic_viewbg_text_shadow");
  const double sh = SizeOf(shadowImage).height;
  auto shadow = UIImageView::alloc()->initWithFrame(CGRectMake(0, -sh, b.size.width, sh));
  shadow->setImage(shadowImage);
  shadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  insertSubview_belowSubview(background, shareButton());
  insertSubview_belowSubview(shadow, shareButton());
}

void QVImageTitleView::layoutTitleViews() {
  auto ds = datasource();
  if (!ds) return;
  const bool share = ds->enableShare();
  Ref<NSString> title = ds->mainTitle(), caption = ds->subTitle();
  auto empty = [](const Ref<NSString>& s) { return !s || s->length() == 0; };
  // A lone text always shows in the caption label.
  if (empty(caption)) {
    caption = title;
    title = nullptr;
  }
  const bool hasTitle = !empty(title), hasCaption = !empty(caption);
  double height = 12;
  const double tw = std::max(bounds().size.width - 2 * kSide - (share ? kButtons : 0), 1.0);

  auto titleLabel = mainTitleLabel();
  if (hasTitle) {
    titleLabel->textRenderer()->setMaxLineCount(1);
    titleLabel->setText(title);
    titleLabel->setFrame(CGRectMake(kSide, height, tw, 24));
    titleLabel->measureText();
    height += 24;
    titleLabel->setHidden(false);
  } else {
    titleLabel->setHidden(true);
  }

  auto captionLabel = subTitleLabel();
  if (hasCaption) {
    if (hasTitle) height += 4;
    captionLabel->setFrame(CGRectMake(kSide, height, tw, 200));
    captionLabel->textRenderer()->setMaxLineCount(5);
    captionLabel->setText(caption);
    const double h = captionLabel->measureText().height;
    captionLabel->setFrame(CGRectMake(kSide, height, tw, h));
    height += h;
    captionLabel->setHidden(false);
  } else {
    captionLabel->setHidden(true);
  }

  if (share) {
    const CGRect c = collapseButton()->frame();
    const double sh = shareButton()->frame().size.height;
    const bool noText = !hasTitle && !hasCaption;
    if (noText) {
      height = std::max(height, sh + 8);
      shareButton()->setFrame(c);
    } else {
      height = std::max(height, 2 * sh + 16);
      shareButton()->setFrame(CGRectMake(c.origin.x, c.origin.y - c.size.height - 8, c.size.width, c.size.height));
    }
    shareButton()->setHidden(false);
    collapseButton()->setHidden(false);
    lineView()->setHidden(false);
    if (!titleCollapsed()) {
      for (const auto& v : subviewList())
        if (v != shareButton()) v->setAlpha(noText ? 0 : 1);
    }
  } else {
    shareButton()->setHidden(true);
    collapseButton()->setHidden(true);
    lineView()->setHidden(true);
  }
  setMinHeight(height + kBottom);
}

void QVImageTitleView::shareButtonClick(const id&) {
  if (auto d = delegate()) d->shareButtonClicked();
}

void QVImageTitleView::collapseButtonClick(const id&) {
  if (auto d = delegate()) d->collapseButtonClicked();
}
