#include "Classes/SNS/Header/SNSShareDigestView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSMutableAttributedString_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<UIColor> Rgb(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
Ref<UIColor> Ink() { return Rgb(141, 103, 82); }

bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }

// A picture in a stretched cover frame: the frame reaches 8 points past the
// picture at the sides, 2 above and 12 below.
void AddFramedPicture(const Ref<UIView>& into, const Ref<UIImage>& image, double x, double y, double w, double h) {
  auto frameImage = UIImage::imageNamed("bookcover_normal"_ns);
  auto frame = UIImageView::alloc()->initWithFrame(CGRectMake(x - 8, y - 12, w + 16, h + 24));
  frame->setImage(frameImage ? frameImage->stretchableImageWithLeftCapWidth_topCapHeight(17, 21) : nullptr);
  frame->setContentMode(UIViewContentModeScaleToFill);
  into->addSubview(frame);
  auto picture = UIImageView::alloc()->initWithFrame(CGRectMake(x, y, w, h));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  picture->setImage(image);
  into->addSubview(picture);
}

// Phones whose screen mode is at least 1136 pixels high.
bool TallPhone() { return UIScreen::mainScreen()->nativeBounds().size.height >= 1136; }

}  // namespace

Ref<SNSShareDigestView> SNSShareDigestView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  maxHeight_ = frame.size.height;
  return self();
}

void SNSShareDigestView::updateView() {
  const CGRect b = bounds();
  const double w = b.size.width, h = b.size.height;
  maxHeight_ = h;
  const auto views = subviewList();
  for (const auto& v : views) v->removeFromSuperview();
  switch (NSDictionary_SNSExtend::shareType(dictShareInfo_)) {
    case 4:
    case 5:
    case 6: buildImageCard(w, h); break;
    case 3: buildBookCard(w, h); break;
    case 1: buildDigestCard(w, h); break;
    default: break;
  }
}

void SNSShareDigestView::buildImageCard(double w, double h) {
  auto image = NSDictionary_SNSExtend::imageToShare(dictShareInfo_);
  if (!image) return;
  const CGSize is = image->size();
  if (is.width <= 0 || is.height <= 0) return;
  const double ph = h - 20;
  const double pw = std::round(ph * is.width / is.height);
  const double x = std::round((w - pw) / 2);
  AddFramedPicture(self(), image, x, 10, pw, ph);
}

void SNSShareDigestView::buildBookCard(double w, double h) {
  auto panel = UIView::alloc()->initWithFrame(CGRectMake(10, 10, w - 20, h - 20));
  panel->setBackgroundColor(UIColor::colorWithWhite_alpha(238 / 255.0, 1));
  panel->layer()->setCornerRadius(4);
  panel->setClipsToBounds(true);
  addSubview(panel);

  double x = 10;
  auto image = NSDictionary_SNSExtend::imageToShare(dictShareInfo_);
  if (image && image->size().width > 0 && image->size().height > 0) {
    const double ph = h - 40;
    const double pw = std::round(ph * image->size().width / image->size().height);
    AddFramedPicture(panel, image, 10, 10, pw, ph);
    x = pw + 20;
  }

  auto title = NSDictionary_SNSExtend::bookTitleToShare(dictShareInfo_);
  auto author = NSDictionary_SNSExtend::bookAuthorToShare(dictShareInfo_);
  auto res = QVResourceObjects::shareObject();
  auto text = NSMutableAttributedString::alloc()->init();
  auto add = [&](const Ref<NSString>& s, double size, const Ref<UIColor>& colour) {
    auto font = QVResourceObjects::createFontNamedFzlthWithSize(size);
    auto attrs = NSMutableDictionary::dictionary();
    if (font) attrs->setObject_forKey(font, NSFontAttributeName);
    attrs->setObject_forKey(colour, NSForegroundColorAttributeName);
    text->appendAttributedString(NSAttributedString::alloc()->initWithString_attributes(s, attrs));
  };
  if (!Empty(title)) add(title, 16, res->generalColorB());
  if (!Empty(title) && !Empty(author)) add("\n"_ns, 16, res->generalColorB());
  if (!Empty(author)) add(author, 14, res->generalColorC());
  if (text->length() == 0) return;
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setAlignment(NSTextAlignmentJustified);
  style->setLineSpacing(0.8);
  text->addAttribute_value_range(NSParagraphStyleAttributeName, style, NSMakeRange(0, text->length()));

  // Truncation is the label's: in the paragraph style it would keep the
  // text to one line.
  auto label = UILabel::alloc()->initWithFrame(CGRectZero);
  label->setNumberOfLines(0);
  label->setBackgroundColor(UIColor::clearColor());
  label->setLineBreakMode(NSLineBreakByTruncatingTail);
  label->setAttributedText(text);
  const double lw = (w - 20) - x - 10;
  const CGRect fit = label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, lw, h - 40), 0);
  label->setFrame(CGRectMake(x, 10, lw, std::ceil(fit.size.height)));
  panel->addSubview(label);
}

void SNSShareDigestView::buildDigestCard(double w, double h) {
  auto panel = UIView::alloc()->initWithFrame(CGRectMake(10, 10, w - 20, h - 20));
  panel->setBackgroundColor(Rgb(247, 239, 230));
  panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(panel);

  auto content = NSDictionary_SNSExtend::digestContentToShare(dictShareInfo_);
  if (!Empty(content)) {
    auto text = NSMutableAttributedString_QvExtend::attributedStringWithString_chFont_enFont(
        content, QVResourceObjects::createFontNamedFzlthWithSize(14), QVResourceObjects::createFontNamedPalatinoWithSize(14));
    if (text && text->length() > 0) {
      auto style = NSMutableParagraphStyle::alloc()->init();
      style->setAlignment(NSTextAlignmentJustified);
      style->setLineSpacing(1.3);
      const NSRange all = NSMakeRange(0, text->length());
      text->addAttribute_value_range(NSParagraphStyleAttributeName, style, all);
      text->addAttribute_value_range(NSForegroundColorAttributeName, Ink(), all);
      auto label = UILabel::alloc()->initWithFrame(CGRectZero);
      label->setNumberOfLines(4);
      label->setBackgroundColor(UIColor::clearColor());
      label->setLineBreakMode(NSLineBreakByTruncatingTail);
      label->setAttributedText(text);
      const double lw = panel->frame().size.width - 20;
      const double th = std::ceil(label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, lw, 10000), 4).size.height);
      label->setFrame(CGRectMake(10, 10, lw, th));
      label->setAutoresizingMask(UIViewAutoresizingFlexibleBottomMargin);
      panel->addSubview(label);
      maxHeight_ = th + 40;
    }
  }
  if (auto corner = UIImage::imageNamed("shuzhai_bg"_ns)) {
    const CGSize s = corner->size();
    const CGRect p = panel->bounds();
    auto v = UIImageView::alloc()->initWithFrame(CGRectMake(p.size.width - s.width, p.size.height - s.height, s.width, s.height));
    v->setImage(corner);
    v->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    panel->addSubview(v);
  }
  if (auto clip = UIImage::imageNamed("shuzhai_qubiezhen"_ns)) {
    auto v = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, clip->size().width, clip->size().height));
    v->setImage(clip);
    v->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(v);
  }
}

Ref<UIImage> SNSShareDigestView::renderDigestContent_withFrameSize(const Ref<NSString>& text, CGSize size) {
  if (Empty(text)) return nullptr;
  const auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
  const bool pad = idiom == UIUserInterfaceIdiomPad;
  const bool phone = idiom == UIUserInterfaceIdiomPhone;
  auto r = QVTextRenderer::new_();
  r->setFontFilenameLatin(app_fonts::FontManager::fontFilePathPalatino());
  r->setFontFilenameAsian(app_fonts::FontManager::fontFilePathFzlth());
  r->setFontSize(16);
  r->setLineGap(1.3);
  r->setParaSpacing(0);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setMaxLineCount(pad || (phone && TallPhone()) ? 4 : 2);
  r->setTextColor(Ink());
  r->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0));
  r->setPageWidth(size.width);
  r->setMaxPageHeight(size.height);
  const double m = pad || (phone && TallPhone()) ? 12 : 8;
  r->setMargins(UIEdgeInsetsMake(m, m, m, m));
  return r->drawText_fitToSize_scale(text, true, UIScreen::mainScreen()->scale());
}
