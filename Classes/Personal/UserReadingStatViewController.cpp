#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Classes/SNS/Header/SNSShareFlow.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Personal/Header/NSDictionary_ReadingStat.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

namespace Stat = NSDictionary_ReadingStat;
namespace Fetch = UIScrollView_FetchDataViews;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> RGB(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
Ref<UIColor> NightBlue() { return RGB(28, 49, 73); }
Ref<UIColor> BorderGrey() { return RGB(194, 194, 194); }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
Ref<UIFont> AppFont(CGFloat s) { return QVResourceObjects::createFontNamedFzlthWithSize(s); }
Ref<UIFont> NumberFont(CGFloat s) { return QVResourceObjects::createFontNamedHelveticaNeueWithSize(s); }

// A picture of the bundle, or the drawn stand-in of the same name.
Ref<UIImage> Picture(const char* name, CGSize size, const std::function<void(const CGContextRef&, CGSize)>& draw) {
  if (auto image = UIImage::imageNamed(NSString::fromUTF8(name))) return image;
  static std::map<std::string, Ref<UIImage>> drawn;
  auto& image = drawn[name];
  if (!image) {
    UIGraphicsBeginImageContextWithOptions(size, false, 2);
    draw(UIGraphicsGetCurrentContext(), size);
    image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
  }
  return image;
}

Ref<UIImage> BookPicture() {
  return Picture("reading_stat_book", CGSizeMake(375, 225), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 28 / 255.0, 49 / 255.0, 73 / 255.0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.7);
    for (int i = 0; i < 40; ++i) {
      const double x = std::fmod(i * 97.3, s.width), y = std::fmod(i * 53.7, s.height * 0.8);
      CGContextFillEllipseInRect(c, CGRectMake(x, y, 1.6 + (i % 3), 1.6 + (i % 3)));
    }
  });
}

Ref<UIImage> RockPicture() {
  return Picture("reading_stat_rock", CGSizeMake(375, 225), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 46 / 255.0, 74 / 255.0, 104 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(-s.width * 0.2, s.height * 0.78, s.width * 1.4, s.height * 0.6));
  });
}

Ref<UIImage> EarthPicture() {
  return Picture("v4_readingstat_earth", CGSizeMake(375, 90), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 219 / 255.0, 240 / 255.0, 213 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(-s.width * 0.3, s.height * 0.35, s.width * 1.6, s.height * 1.4));
    CGContextSetRGBFillColor(c, 143 / 255.0, 190 / 255.0, 128 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(s.width * 0.15, s.height * 0.55, s.width * 0.2, s.height * 0.2));
  });
}

Ref<UIImage> CirclePicture() {
  return Picture("v4_readingstat_circle", CGSizeMake(90, 90), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 28 / 255.0, 49 / 255.0, 73 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(2, 2, s.width - 4, s.height - 4));
  });
}

Ref<UIImage> CloudPicture() {
  return Picture("v4_readingstat_cloud", CGSizeMake(320, 40), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    for (int i = 0; i < 7; ++i) CGContextFillEllipseInRect(c, CGRectMake(i * s.width / 6 - 30, 6 + (i % 2) * 8, 90, 60));
  });
}

Ref<UIImage> RocketPicture() {
  return Picture("v4_readingstat_rocket", CGSizeMake(60, 100), [](const CGContextRef& c, CGSize) {
    CGContextSetRGBFillColor(c, 249 / 255.0, 107 / 255.0, 36 / 255.0, 1);
    // Nose and body, then the fins and the flame.
    CGContextMoveToPoint(c, 30, 4);
    CGContextAddLineToPoint(c, 40, 24);
    CGContextAddLineToPoint(c, 40, 70);
    CGContextAddLineToPoint(c, 20, 70);
    CGContextAddLineToPoint(c, 20, 24);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextMoveToPoint(c, 20, 50);
    CGContextAddLineToPoint(c, 10, 76);
    CGContextAddLineToPoint(c, 20, 70);
    CGContextClosePath(c);
    CGContextMoveToPoint(c, 40, 50);
    CGContextAddLineToPoint(c, 50, 76);
    CGContextAddLineToPoint(c, 40, 70);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillEllipseInRect(c, CGRectMake(25, 30, 10, 10));
    CGContextSetRGBFillColor(c, 1, 200 / 255.0, 60 / 255.0, 1);
    CGContextMoveToPoint(c, 24, 72);
    CGContextAddLineToPoint(c, 36, 72);
    CGContextAddLineToPoint(c, 30, 96);
    CGContextClosePath(c);
    CGContextFillPath(c);
  });
}

Ref<UIImage> PlaceholderAvatar() {
  return Picture("v4_account_placeholder", CGSizeMake(66, 66), [](const CGContextRef& c, CGSize s) {
    CGContextSetRGBFillColor(c, 216 / 255.0, 217 / 255.0, 221 / 255.0, 1);
    CGContextFillEllipseInRect(c, CGRectMake(0, 0, s.width, s.height));
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillEllipseInRect(c, CGRectMake(s.width * 0.33, s.height * 0.2, s.width * 0.34, s.height * 0.34));
    CGContextFillEllipseInRect(c, CGRectMake(s.width * 0.2, s.height * 0.58, s.width * 0.6, s.height * 0.5));
  });
}

// The whole text in one font and colour, its first (or last) occurrence of
// part in another.
Ref<NSAttributedString> Styled(const Ref<NSString>& text, const Ref<UIFont>& font, const Ref<UIColor>& colour,
                               const Ref<NSString>& part, const Ref<UIFont>& partFont, const Ref<UIColor>& partColour,
                               CGFloat lineSpacing = 0, bool last = false) {
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setAlignment(NSTextAlignmentCenter);
  style->setLineSpacing(lineSpacing);
  auto s = NSMutableAttributedString::alloc()->initWithString_attributes(
      text, NSDictionary::of({{NSFontAttributeName, font}, {NSForegroundColorAttributeName, colour},
                              {NSParagraphStyleAttributeName, style}}));
  if (part && part->length()) {
    NSRange r = last ? text->rangeOfString_options(part, NSBackwardsSearch) : text->rangeOfString(part);
    if (r.location != NSNotFound)
      s->addAttributes_range(NSDictionary::of({{NSFontAttributeName, partFont}, {NSForegroundColorAttributeName, partColour}}), r);
  }
  return s;
}

// The localized format with one "%d" or "%@" filled.
Ref<NSString> Filled(const char* key, const Ref<NSString>& value) {
  auto format = L(key)->utf8();
  for (const char* mark : {"%d", "%ld", "%@"}) {
    const auto at = format.find(mark);
    if (at != std::string::npos) return NSString::fromUTF8(format.substr(0, at) + value->utf8() + format.substr(at + strlen(mark)));
  }
  return NSString::fromUTF8(format);
}

std::vector<double> Doubles(const Ref<NSArray>& a) {
  std::vector<double> out;
  if (!a) return out;
  for (const id& o : *a) {
    auto n = as<NSNumber>(o);
    const double v = n ? n->doubleValue() : 0;
    out.push_back(std::isfinite(v) ? v : 0);
  }
  return out;
}

}  // namespace

// ----------------------------------------------------------------- avatar

Ref<QVUserIcon> QVUserIcon::iconWithFrame(CGRect frame) {
  auto icon = std::static_pointer_cast<QVUserIcon>(alloc()->initWithFrame(frame));
  icon->picture_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
  icon->picture_->setClipsToBounds(true);
  icon->picture_->setContentMode(UIViewContentModeScaleAspectFill);
  icon->addSubview(icon->picture_);
  icon->resetIcon();
  return icon;
}

void QVUserIcon::setIconType(NSInteger type) {
  if (type == iconType_) return;
  iconType_ = type;
  resetIcon();
}

void QVUserIcon::resetIcon() { picture_->setImage(PlaceholderAvatar()); }

void QVUserIcon::setImageURLString(const Ref<NSString>& url) {
  auto u = url && url->length() ? NSURL::URLWithString(url) : nullptr;
  if (u) UIImageView_URLImage::setImageWithURL_placeholderImage(picture_, u, PlaceholderAvatar());
  else resetIcon();
}

void QVUserIcon::setImageInset(CGFloat inset) {
  inset_ = inset;
  setNeedsLayout();
}

void QVUserIcon::layoutSubviews() {
  UIButton::layoutSubviews();
  CGRect b = bounds();
  picture_->setFrame(CGRectInset(b, inset_, inset_));
  picture_->layer()->setCornerRadius(picture_->frame().size.width / 2);
  setBackgroundColor(UIColor::whiteColor());
  layer()->setCornerRadius(b.size.width / 2);
}

// ------------------------------------------------------------------ chart

Ref<ReadingStatLineGraphView> ReadingStatLineGraphView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  return self();
}

void ReadingStatLineGraphView::setupTheView() {
  drawXLabels();
  drawPlot();
}

void ReadingStatLineGraphView::drawXLabels() {
  for (auto& l : arrXLabels_) l->removeFromSuperview();
  arrXLabels_.clear();
  const NSUInteger n = xAxisValues_ ? xAxisValues_->count() : 0;
  if (n == 0) return;
  const CGSize size = bounds().size;
  const double step = n >= 2 ? std::round(size.width / (n - 1)) : size.width;
  const double c = std::max(step, 40.0);
  for (NSUInteger i = 0; i < n; ++i) {
    const double x = i == 0 ? 0 : i == n - 1 ? size.width - c : std::round(step * i - c / 2);
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(x, size.height - 30, c, 30));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(NumberFont(12));
    label->setTextColor(RGB(170, 178, 188));
    label->setTextAlignment(i == 0 ? NSTextAlignmentLeft : i == n - 1 ? NSTextAlignmentRight : NSTextAlignmentCenter);
    auto value = xAxisValues_->objectAtIndex(i);
    label->setText(value ? value->description() : NSString::string());
    addSubview(label);
    arrXLabels_.push_back(label);
  }
}

std::vector<CGPoint> ReadingStatLineGraphView::pointsFor(const std::vector<double>& values, double max, CGSize size) {
  std::vector<CGPoint> points;
  const double base = size.height - 30;
  const bool flat = !(max > 0.0001);
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) {
    const double x = std::round((n < 2 ? size.width : size.width / (n - 1)) * i);
    const double y = flat ? std::round(base - 10) : std::round(base - ((base - 10) / (max + max / 9) * values[i] + 10));
    points.push_back(CGPointMake(x, y));
  }
  return points;
}

ReadingStatLineGraphView::Plot ReadingStatLineGraphView::plotFor(const std::vector<double>& values, double max,
                                                                 CGSize size, const std::vector<NSInteger>& dotted) {
  Plot plot{UIBezierPath::bezierPath(), UIBezierPath::bezierPath(), UIBezierPath::bezierPath(), 0, {}};
  if (values.empty()) return plot;
  const auto p = pointsFor(values, max, size);
  const bool flat = !(max > 0.0001);
  const size_t n = p.size();
  const double base = size.height - 30;
  plot.line->moveToPoint(p[0]);
  if (!flat && n >= 4) {
    for (size_t k = 1; k + 2 < n; ++k) {
      const CGPoint a = p[k - 1], b = p[k], c = p[k + 1], d = p[k + 2];
      for (int step = 1; step <= 19; ++step) {
        const double t = step * 0.05, t2 = t * t, t3 = t2 * t;
        auto f = [&](double pa, double pb, double pc, double pd) {
          return 0.5 * (2 * pb + (pc - pa) * t + (2 * pa - 5 * pb + 4 * pc - pd) * t2 + (3 * pb - pa - 3 * pc + pd) * t3);
        };
        plot.line->addLineToPoint(CGPointMake(f(a.x, b.x, c.x, d.x), f(a.y, b.y, c.y, d.y)));
      }
      plot.line->addLineToPoint(c);
      ++plot.curves;
      if (std::find(dotted.begin(), dotted.end(), static_cast<NSInteger>(k)) != dotted.end()) {
        plot.dots->appendPath(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(b.x - 4, b.y - 4, 8, 8)));
        plot.dotted.push_back(static_cast<NSInteger>(k));
      }
    }
  }
  plot.line->addLineToPoint(p[n - 1]);
  plot.fill->appendPath(plot.line);
  plot.fill->addLineToPoint(CGPointMake(size.width, base));
  plot.fill->addLineToPoint(CGPointMake(0, base));
  plot.fill->closePath();
  return plot;
}

void ReadingStatLineGraphView::drawPlot() {
  const auto values = Doubles(plottingValues_);
  if (values.empty()) return;
  const CGSize size = bounds().size;
  auto plot = plotFor(values, yAxisRange_, size, xPointValues_);
  for (auto& l : arrLayers_) l->removeFromSuperlayer();
  arrLayers_.clear();
  auto shape = [&](const Ref<UIBezierPath>& path, const Ref<UIColor>& fill, const Ref<UIColor>& stroke, CGFloat width,
                   CGFloat z) {
    auto l = CAShapeLayer::layer();
    l->setFrame(bounds());
    l->setPath(path->CGPath());
    l->setFillColor(fill ? fill->CGColor() : UIColor::clearColor()->CGColor());
    l->setStrokeColor(stroke ? stroke->CGColor() : UIColor::clearColor()->CGColor());
    l->setLineWidth(width);
    l->setZPosition(z);
    return l;
  };
  auto fill = shape(plot.fill, RGB(219, 240, 213), nullptr, 0, 0);
  auto line = shape(plot.line, nullptr, RGB(143, 190, 128), 2, 1);
  auto dots = shape(plot.dots, RGB(143, 190, 128), UIColor::whiteColor(), 2, 2);
  auto grow = CABasicAnimation::animationWithKeyPath("strokeEnd"_ns);
  grow->setDuration(1);
  grow->setFromValue(NSNumber::numberWithDouble(0));
  grow->setToValue(NSNumber::numberWithDouble(1));
  line->addAnimation_forKey(grow, "strokeEnd"_ns);
  arrLayers_ = {line, dots, fill};
  for (auto& l : arrLayers_) layer()->addSublayer(l);
}

// ------------------------------------------------------------------- page

void QVUserReadingStatView::registerMethods(NSMethodTable& t) {
  t.add("onShareClicked:", &QVUserReadingStatView::onShareClicked);
}

Ref<QVUserReadingStatView> QVUserReadingStatView::initWithFrame(CGRect frame) {
  if (!UIScrollView::initWithFrame(frame)) return nullptr;
  maskView_ = UIView::alloc()->initWithFrame(CGRectZero);
  maskView_->setBackgroundColor(NightBlue());
  addSubview(maskView_);
  imageViewBook_ = UIImageView::alloc()->initWithImage(BookPicture());
  imageViewBook_->setContentMode(UIViewContentModeScaleAspectFill);
  imageViewBook_->setClipsToBounds(true);
  imageViewBook_->setBackgroundColor(NightBlue());
  addSubview(imageViewBook_);
  imageViewRock_ = UIImageView::alloc()->initWithImage(RockPicture());
  imageViewRock_->setContentMode(UIViewContentModeScaleAspectFill);
  imageViewRock_->setClipsToBounds(true);
  addSubview(imageViewRock_);
  const CGFloat side = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(50, 60, 66, 66, 66);
  userIcon_ = QVUserIcon::iconWithFrame(CGRectMake(0, 0, side, side));
  userIcon_->setImageInset(3);
  userIcon_->setIconType(0);
  imageViewRock_->addSubview(userIcon_);

  itemViews_ = UIView::alloc()->initWithFrame(CGRectZero);
  itemViews_->setBackgroundColor(UIColor::whiteColor());
  addSubview(itemViews_);
  for (auto* label : {&labelReading_, &labelReaded_, &labelTime_}) {
    auto circle = UIImageView::alloc()->initWithImage(CirclePicture());
    circle->setFrame(CGRectMake(0, 15, 90, 90));
    itemViews_->addSubview(circle);
    circles_.push_back(circle);
    *label = UILabel::alloc()->initWithFrame(CGRectMake(0, 10, 90, 80));
    (*label)->setNumberOfLines(0);
    (*label)->setBackgroundColor(UIColor::clearColor());
    circle->addSubview(*label);
  }
  labelPercent_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelPercent_->setBackgroundColor(UIColor::clearColor());
  labelPercent_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(labelPercent_);

  distributionViews_ = UIView::alloc()->initWithFrame(CGRectZero);
  distributionViews_->setBackgroundColor(UIColor::whiteColor());
  addSubview(distributionViews_);
  labelInterval_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelInterval_->setTextAlignment(NSTextAlignmentCenter);
  distributionViews_->addSubview(labelInterval_);
  lineGraph_ = ReadingStatLineGraphView::alloc()->initWithFrame(CGRectMake(30, 50, frame.size.width - 60, 120));
  lineGraph_->setXAxisValues(NSArray::of({"0:00"_ns, "6:00"_ns, "12:00"_ns, "18:00"_ns, "24:00"_ns}));
  lineGraph_->setXPointValues({6, 12, 18});
  distributionViews_->addSubview(lineGraph_);

  viewBottom_ = UIView::alloc()->initWithFrame(CGRectZero);
  viewBottom_->setBackgroundColor(UIColor::whiteColor());
  addSubview(viewBottom_);
  labelDays_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelDays_->setTextAlignment(NSTextAlignmentCenter);
  viewBottom_->addSubview(labelDays_);
  btnShare_ = UIButton::buttonWithType(UIButtonTypeCustom);
  // The style's pictures are made for the button's size.
  btnShare_->setFrame(CGRectMake(0, 0, 130, 34));
  UIButton_QVExtend::makeRoundButtonWithStyle(btnShare_, 12);
  btnShare_->setTitle_forState(L("STRING_PERSONAL_SHARE_BUTTON_TITLE"), UIControlStateNormal);
  btnShare_->titleLabel()->setFont(AppFont(V(14, 16)));
  btnShare_->addTarget_action_forControlEvents(self(), "onShareClicked:", UIControlEventTouchUpInside);
  viewBottom_->addSubview(btnShare_);

  imageViewEarth_ = UIImageView::alloc()->initWithImage(EarthPicture());
  imageViewEarth_->setBackgroundColor(UIColor::whiteColor());
  imageViewEarth_->setContentMode(UIViewContentModeScaleToFill);
  addSubview(imageViewEarth_);
  rebuildInfo(nullptr);
  return self();
}

void QVUserReadingStatView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const CGFloat offset = contentOffset().y;
  maskView_->setFrame(CGRectMake(0, 10 - H, W, H));
  const CGFloat headH = std::round(W * 0.6);
  imageViewBook_->setFrame(CGRectMake(0, std::max<CGFloat>(0, std::min<CGFloat>(headH, offset / 2)), W, headH));
  imageViewRock_->setFrame(CGRectMake(0, 0, W, headH));
  CGRect icon = userIcon_->frame();
  userIcon_->setFrame(CGRectMake(std::round((W - icon.size.width) / 2), std::round(headH * 0.24), icon.size.width,
                                 icon.size.height));
  itemViews_->setFrame(CGRectMake(0, headH, W, 120));
  UIView_QVExtend::setBorderWithColor_style(itemViews_, BorderGrey(), 4);
  const CGFloat x = std::round((W - 270) / 4);
  const CGFloat xs[3] = {x, 2 * x + 90, W - x - 90};
  for (size_t i = 0; i < circles_.size(); ++i) circles_[i]->setFrame(CGRectMake(xs[i], 15, 90, 90));
  labelPercent_->setFrame(CGRectMake(0, headH - 10 - 30, W, 30));
  distributionViews_->setFrame(CGRectMake(0, headH + 120, W, 190));
  UIView_QVExtend::setBorderWithColor_style(distributionViews_, BorderGrey(), 4);
  labelInterval_->setFrame(CGRectMake(0, 20, W, 30));
  CGRect chart = CGRectMake(30, 50, W - 60, 120);
  if (!CGRectEqualToRect(lineGraph_->frame(), chart)) {
    lineGraph_->setFrame(chart);
    lineGraph_->setupTheView();
  }
  viewBottom_->setFrame(CGRectMake(0, headH + 310, W, 106));
  labelDays_->setFrame(CGRectMake(0, 25, W, 34));
  btnShare_->setFrame(CGRectMake(std::round((W - 130) / 2), 25 + 34 + 13, 130, 34));
  const CGSize earth = imageViewEarth_->image() ? imageViewEarth_->image()->size() : CGSizeMake(W, 0);
  const CGFloat earthH = earth.width > 0 ? std::round(earth.height * W / earth.width) : 0;
  const CGFloat bottom = headH + 310 + 106;
  imageViewEarth_->setFrame(CGRectMake(0, std::max(bottom, offset + H - earthH), W, earthH));
  setContentSize(CGSizeMake(W, bottom + earthH));
}

void QVUserReadingStatView::setTotalReadingBooks(NSInteger n) {
  auto number = NSString::stringWithFormat("%d", static_cast<int>(n));
  labelReading_->setAttributedText(Styled(Filled("STRING_PERSONAL_READSTATS_READING", number), AppFont(V(12, 14)),
                                          RGB(216, 217, 221), number, NumberFont(V(22, 24)), RGB(252, 103, 34),
                                          0.2 * V(12, 14)));
}

void QVUserReadingStatView::setTotalReadedBooks(NSInteger n) {
  auto number = NSString::stringWithFormat("%d", static_cast<int>(n));
  labelReaded_->setAttributedText(Styled(Filled("STRING_PERSONAL_READSTATS_READED", number), AppFont(V(12, 14)),
                                         RGB(216, 217, 221), number, NumberFont(V(22, 24)), RGB(252, 103, 34),
                                         0.2 * V(12, 14)));
}

void QVUserReadingStatView::setTotalHours(NSInteger n) {
  auto number = NSString::stringWithFormat("%d", static_cast<int>(n));
  labelTime_->setAttributedText(Styled(Filled("STRING_PERSONAL_READSTATS_TIME_READED", number), AppFont(V(12, 14)),
                                       RGB(216, 217, 221), number, NumberFont(V(22, 24)), RGB(252, 103, 34),
                                       0.2 * V(12, 14)));
}

void QVUserReadingStatView::setTotalDays(NSInteger n) {
  auto number = NSString::stringWithFormat("%d", static_cast<int>(n));
  labelDays_->setAttributedText(Styled(Filled("STRING_PERSONAL_SHARE_DAY", number), AppFont(V(12, 14)),
                                       RGB(102, 102, 102), number, NumberFont(V(22, 24)), RGB(252, 103, 34)));
}

void QVUserReadingStatView::setPercent(const Ref<NSString>& ratio) {
  if (!ratio) return;
  labelPercent_->setAttributedText(Styled(Filled("STRING_PERSONAL_READSTATS_PERCENT", ratio), AppFont(V(12, 14)),
                                          RGB(102, 102, 102), ratio, NumberFont(V(22, 24)), RGB(252, 103, 34)));
}

void QVUserReadingStatView::setInterval(const Ref<NSString>& interval) {
  if (!interval) return;
  labelInterval_->setAttributedText(Styled(Filled("STRING_PERSONAL_DISTRIBUTION_INTERVAL", interval),
                                           AppFont(V(12, 14)), RGB(128, 140, 157), interval, NumberFont(V(14, 16)),
                                           RGB(128, 140, 157)));
}

void QVUserReadingStatView::rebuildInfo(const Ref<NSDictionary>& stats) {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  auto url = settings ? settings->userIconUrl() : nullptr;
  if (url && url->length()) userIcon_->setImageURLString(url);
  setTotalReadingBooks(Stat::totalReadingBooks(stats));
  setTotalReadedBooks(Stat::totalCompletedBooks(stats));
  setTotalHours(Stat::totalHours(stats));
  if (Stat::rankingRatio(stats) != 0) {
    setPercent(as<NSString>(Stat::rankingRatioString(stats)));
  } else {
    labelPercent_->setAttributedText(Styled(L("STRING_PERSONAL_READSTATS_NO_READING"), AppFont(V(12, 14)),
                                            RGB(102, 102, 102), nullptr, nullptr, nullptr));
  }
  auto hours = Stat::timeDistribution(stats);
  auto maxTime = as<NSNumber>(hours->objectForKey("maxTime"_ns));
  const double max = maxTime ? maxTime->doubleValue() : 0;
  lineGraph_->setYAxisRange(max);
  auto list = as<NSArray>(hours->objectForKey("distribution"_ns));
  lineGraph_->setPlottingValues(list ? list : NSArray::array());
  lineGraph_->setupTheView();
  if (max > 0.0001) setInterval(as<NSString>(hours->objectForKey("interval"_ns)));
  setTotalDays(Stat::totalDays(stats));
  btnShare_->setHidden(false);
}

void QVUserReadingStatView::onShareClicked(const id&) {
  btnShare_->setHidden(true);
  if (auto d = shareDelegate_.lock()) d->userReadingStatView_didShareClicked(self(), btnShare_);
  btnShare_->setHidden(false);
}

// ----------------------------------------------------------------- screen

void UserReadingStatViewController::registerMethods(NSMethodTable& t) {
  t.add("asyncReadingStatsHistoryDataFinish:", &UserReadingStatViewController::asyncReadingStatsHistoryDataFinish);
  t.add("onBackButtonClick:", &UserReadingStatViewController::onBackButtonClick);
}

Ref<UserReadingStatViewController> UserReadingStatViewController::init() {
  QVViewController::init();
  return self();
}

UserReadingStatViewController::~UserReadingStatViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
}

void UserReadingStatViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(NightBlue());
  UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyleLightContent);
  const CGFloat W = v->bounds().size.width;
  const CGFloat B = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, B));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(bar);
  const CGFloat S = V(38, 58);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setFrame(CGRectMake(0, std::floor((B - 20 - S) / 2 + 20), S, S));
  back->setImage_forState(UIImage::imageNamed("v3_menu_back_normal"_ns), UIControlStateNormal);
  back->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  bar->addSubview(back);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(S, std::floor((B - 20 - S) / 2 + 20), W - S - V(60, 76), S));
  UILabel_QVExtend::changeFontFzlth(title);
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  title->setText(L("STRING_PERSONAL_READSTATS_TITLE"));
  bar->addSubview(title);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(bar, 0, title, back);

  scrollView_ = QVUserReadingStatView::alloc()->initWithFrame(CGRectMake(0, B, W, v->bounds().size.height - B));
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setBackgroundColor(UIColor::whiteColor());
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setShareDelegate(std::static_pointer_cast<QVUserReadingStatViewDelegate>(self()));
  v->insertSubview_belowSubview(scrollView_, bar);
  Fetch::setRefreshHeader(scrollView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([] {
                            auto hub = AccountManager::sharedManager();
                            if (auto stats = hub ? hub->readingStats() : nullptr) stats->asyncReadingStat();
                          }));
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "asyncReadingStatsHistoryDataFinish:", kAsyncReadingStatsHistoryDataFinishNotification, nullptr);
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(scrollView_))) header->beginRefreshing();
}

void UserReadingStatViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation) {
  if (scrollView_) scrollView_->lineGraph()->setupTheView();
}

void UserReadingStatViewController::asyncReadingStat(std::function<void()> completion) {
  Weak<UserReadingStatViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weak, completion] {
    auto stats = QvAppURLProtocol::getJsonForReadingStats();
    dispatch_async(dispatch_get_main_queue(), [weak, stats, completion] {
      auto me = weak.lock();
      if (!me) return;
      me->dictReadingStat_ = stats;
      if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(me->scrollView_))) header->endRefreshing();
      me->scrollView_->rebuildInfo(stats);
      ++me->rebuilds_;
      UIView_QVExtend::qvHideHUD(me->view());
      if (completion) completion();
    });
  });
}

void UserReadingStatViewController::asyncReadingStatsHistoryDataFinish(const Ref<NSNotification>&) {
  asyncReadingStat(nullptr);
}

void UserReadingStatViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::pair<NSInteger, const char*> UserReadingStatViewController::averagePerDay(NSInteger seconds, NSInteger days) {
  const NSInteger a = days > 0 ? seconds / days : 0;
  if (a <= 60) return {a, "STRING_PERSONAL_READSTATS_SECOND"};
  if (a < 3660) return {a / 60, "STRING_PERSONAL_READSTATS_MINUTE"};
  return {a / 3600, "STRING_PERSONAL_READSTATS_HOUR"};
}

void UserReadingStatViewController::userReadingStatView_didShareClicked(const Ref<QVUserReadingStatView>& page,
                                                                       const Ref<UIButton>&) {
  UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
  const CGRect frame = page->frame();
  const CGPoint offset = page->contentOffset();
  page->setFrame(CGRectMake(frame.origin.x, frame.origin.y - offset.y, frame.size.width, page->contentSize().height));
  auto image = UIView_QVExtend::qvScreenShotWithRect_offset_useDefaultScale(
      page, CGRectMake(0, 0, frame.size.width, page->contentSize().height), CGPointZero, false);
  auto stats = dictReadingStat_;
  auto [average, unit] = averagePerDay(Stat::totalReadingSeconds(stats), Stat::totalDays(stats));
  auto ratio = as<NSString>(Stat::rankingRatioString(stats));
  auto format = L("STRING_PERSONAL_READSTATS_SHARE");
  auto text = NSString::stringWithFormat(format->utf8().c_str(), ratio ? ratio : "0%"_ns,
                                         static_cast<long>(Stat::totalHours(stats)), static_cast<long>(average), L(unit));
  page->setFrame(frame);
  page->setContentOffset(offset);
  UIView_QVExtend::qvHideHUD(view());
  SNSShareFlow::install();
  auto share = SNSShareManager::defaultManager();
  share->setDatasource(std::static_pointer_cast<SNSShareDatasource>(self()));
  share->snsShareReadingStat_andImage(text, image);
}

// ------------------------------------------------------------ summary cell

void UserReadedStatCell::registerMethods(NSMethodTable& t) {
  t.add("didStatClicked:", &UserReadedStatCell::didStatClicked);
  t.add("didSwitchCloudShelfChanged:", &UserReadedStatCell::didSwitchCloudShelfChanged);
}

Ref<UserReadedStatCell> UserReadedStatCell::initWithFrame(CGRect frame) {
  if (!UICollectionViewCell::initWithFrame(frame)) return nullptr;
  contentView()->setBackgroundColor(NightBlue());
  setBackgroundColor(NightBlue());
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  syncShown_ = !(settings && settings->autoSyncCloudShelf());
  viewSync_ = UIView::alloc()->initWithFrame(CGRectZero);
  contentView()->addSubview(viewSync_);
  labelSync_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelSync_->setTextAlignment(NSTextAlignmentRight);
  labelSync_->setTextColor(UIColor::whiteColor());
  labelSync_->setFont(AppFont(V(12, 14)));
  labelSync_->setText(L("STRING_READED_SYNC_CLOUD_SHELF"));
  viewSync_->addSubview(labelSync_);
  switch_ = UISwitch::alloc()->initWithFrame(CGRectMake(0, 0, 51, 31));
  UISwitch_QVCustom::makeDefaultSwitchButton(switch_);
  switch_->setOn(settings && settings->autoSyncCloudShelf());
  switch_->addTarget_action_forControlEvents(self(), "didSwitchCloudShelfChanged:", UIControlEventValueChanged);
  viewSync_->addSubview(switch_);
  viewSync_->setHidden(!syncShown_);
  viewContent_ = UIView::alloc()->initWithFrame(CGRectZero);
  contentView()->addSubview(viewContent_);
  cloud_ = UIImageView::alloc()->initWithImage(CloudPicture());
  cloud_->setContentMode(UIViewContentModeScaleToFill);
  viewContent_->addSubview(cloud_);
  rocket_ = UIImageView::alloc()->initWithImage(RocketPicture());
  viewContent_->addSubview(rocket_);
  labelPercent_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelPercent_->setNumberOfLines(0);
  labelPercent_->setTextAlignment(NSTextAlignmentCenter);
  viewContent_->addSubview(labelPercent_);
  button_ = UIButton::buttonWithType(UIButtonTypeCustom);
  button_->titleLabel()->setFont(AppFont(V(12, 14)));
  button_->setTitleColor_forState(RGB(102, 102, 102), UIControlStateNormal);
  button_->setTitle_forState(L("STRING_PERSONAL_GOTO_READSTAT"), UIControlStateNormal);
  button_->addTarget_action_forControlEvents(self(), "didStatClicked:", UIControlEventTouchUpInside);
  viewContent_->addSubview(button_);
  return self();
}

void UserReadedStatCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize size = bounds().size;
  const CGFloat top = syncShown_ ? 44 : 0;
  viewSync_->setFrame(CGRectMake(15, 0, size.width - 30, 44));
  switch_->setFrame(CGRectMake(size.width - 30 - 51, std::round((44 - 31) / 2.0), 51, 31));
  labelSync_->setFrame(CGRectMake(0, 0, size.width - 30 - 51 - 10, 44));
  viewContent_->setFrame(CGRectMake(0, top, size.width, size.height - top));
  const CGFloat w = size.width, h = size.height - top;
  const CGSize cloud = cloud_->image()->size();
  const CGFloat c = std::round(cloud.height * w / cloud.width) + 15;
  cloud_->setFrame(CGRectMake(0, h - c, w, c));
  const CGFloat r = std::max<CGFloat>(0, h - c - 40);
  const CGSize rocket = rocket_->image()->size();
  const CGFloat rw = rocket.height > 0 ? std::round(rocket.width * r / rocket.height) : 0;
  rocket_->setFrame(CGRectMake(std::max<CGFloat>(std::round((w - rw) / 2) - 30, 0), 20, rw, r));
  // The text starts right of the rocket, which had covered its first words.
  const CGFloat textX = CGRectGetMaxX(rocket_->frame()) + 8;
  labelPercent_->setFrame(CGRectMake(textX, 20, std::max<CGFloat>(0, w - textX - 15), std::round(r / 2)));
  button_->setFrame(CGRectMake(0, h - (c - 20), w, c - 20));
  button_->setBackgroundColor(UIColor::whiteColor());
  UIView_QVExtend::setBorderWithColor_style(button_, BorderGrey(), 4);
}

Ref<NSString> UserReadedStatCell::percentText(NSInteger p) {
  if (p <= 9900) return NSString::stringWithFormat("%ld%%", static_cast<long>(std::lround(static_cast<float>(p) / 100.0f)));
  return NSString::stringWithFormat("%.02f%%", static_cast<double>(p) / 100.0);
}

void UserReadedStatCell::setPercent(NSInteger p) {
  if (p < 0) return;
  if (p == 0) {
    labelPercent_->setAttributedText(Styled(L("STRING_PERSONAL_READSTATS_NO_READING"), AppFont(V(12, 14)),
                                            RGB(216, 217, 221), nullptr, nullptr, nullptr));
    return;
  }
  auto ratio = percentText(p);
  labelPercent_->setAttributedText(Styled(Filled("STRING_PERSONAL_READED_READSTATS_PERCENT", ratio), AppFont(V(12, 14)),
                                          RGB(216, 217, 221), ratio, NumberFont(V(22, 24)), RGB(249, 107, 36)));
}

void UserReadedStatCell::didStatClicked(const id& sender) {
  if (auto d = delegate_.lock()) d->userReadedStatCell_didGotoStatClicked(self(), sender);
}

void UserReadedStatCell::didSwitchCloudShelfChanged(const id& sender) {
  switch_->setEnabled(false);
  syncShown_ = false;
  viewSync_->setHidden(true);
  setNeedsLayout();
  if (auto d = delegate_.lock()) d->userReadedStatCell_didSyncDataClicked(self(), sender);
}
