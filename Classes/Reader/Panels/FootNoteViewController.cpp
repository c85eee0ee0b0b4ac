#include "Classes/Reader/Panels/Header/FootNoteViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIWebView_QVCustom.h"
#include "Classes/BaseModule/Header/QVMenubar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
constexpr double kMargin = 20;
constexpr double kFeedbackDelay = 0.2;
constexpr const char* kUrlPattern =
    "((http|https):\\/\\/[-a-zA-Z0-9]+(\\.[-a-zA-Z0-9]+)+([-A-Z0-9a-z_\\$\\.\\+\\!\\*\\(\\)\\/\\,\\:;@&=\\?~#%]*)+)";

Ref<NSRegularExpression> UrlExpression() {
  static auto& re = *new Ref<NSRegularExpression>(NSRegularExpression::regularExpressionWithPattern_options_error(
      nsstr(kUrlPattern), NSRegularExpressionCaseInsensitive, nullptr));
  return re;
}

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

Ref<CharacterInfo> BoxAt(const Ref<NSArray>& chars, NSUInteger i) { return as<CharacterInfo>(chars->objectAtIndex(i)); }
bool IsHyphen(const Ref<NSArray>& chars, NSUInteger i) {
  auto c = BoxAt(chars, i);
  return c && c->hyphen();
}
}  // namespace

// ------------------------------------------------------------ links in text

FootNoteTextLinks FootNoteFindLinks(const Ref<NSString>& text, const Ref<NSArray>& characters, double pageWidth) {
  FootNoteTextLinks out;
  out.links = NSMutableArray::array();
  if (!text || !characters || characters->count() == 0) return out;
  const NSUInteger n = characters->count();
  auto matches = UrlExpression()->matchesInString_options_range(text, 0, NSMakeRange(0, text->length()));
  NSUInteger hyphens = 0;  // hyphen boxes before the text index being mapped
  NSUInteger scanned = 0;  // boxes already looked at for hyphens
  auto add = [&](const Ref<NSString>& url, double x, double width, const Ref<CharacterInfo>& box) {
    const CGRect b = box->characterBounds();
    out.underlines.push_back(CGRectMake(std::floor(x + 5), std::floor(box->baseLine() + 6), std::floor(width), 1));
    auto link = FootNoteLinkInfo::new_();
    link->setUrl(url);
    link->setRect(CGRectMake(x + 5, b.origin.y + 5, width, b.size.height));
    out.links->addObject(link);
  };
  for (NSUInteger m = 0; m < matches->count(); ++m) {
    auto match = as<NSTextCheckingResult>(matches->objectAtIndex(m));
    const NSRange r = match ? match->range() : NSRange{NSNotFound, 0};
    if (r.location == NSNotFound || r.length == 0) continue;
    while (scanned < n && scanned < r.location + hyphens) {
      if (IsHyphen(characters, scanned)) ++hyphens;
      ++scanned;
    }
    auto url = text->substringWithRange(r);
    Ref<CharacterInfo> first;
    double startX = 0;
    bool firstSegment = true;
    for (NSUInteger k = 0; k < r.length; ++k) {
      NSUInteger bi = r.location + k + hyphens;
      if (bi < n && IsHyphen(characters, bi)) {
        ++hyphens;
        ++bi;
      }
      if (bi >= n) break;
      scanned = std::max(scanned, bi + 1);
      auto box = BoxAt(characters, bi);
      if (!box) break;
      const bool last = k + 1 == r.length;
      if (!first) {
        first = box;
        startX = firstSegment ? box->characterBounds().origin.x : 0;
        firstSegment = false;
        if (!last) continue;
      }
      const bool lower = box->characterBounds().origin.y > first->characterBounds().origin.y + 0.5;
      if (!lower && !last) continue;
      const double end = lower ? pageWidth - 10 : CGRectGetMaxX(box->characterBounds());
      add(url, startX, end - startX, first);
      if (lower && last) {
        const double e = CGRectGetMaxX(box->characterBounds());
        add(url, 0, e, box);
      }
      first = nullptr;
    }
  }
  return out;
}

void FootNoteColorLinks(uint8_t* pixels, uint64_t width, uint64_t height, double scale, const Ref<NSArray>& links) {
  if (!pixels || width == 0 || height == 0 || !links) return;
  const double s = std::floor(scale);
  const uint64_t total = width * height;
  for (NSUInteger i = 0; i < links->count(); ++i) {
    auto link = as<FootNoteLinkInfo>(links->objectAtIndex(i));
    if (!link) continue;
    const CGRect r = link->rect();
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
      continue;
    const double c0 = std::max(1.0, std::floor(s * r.origin.x));
    const double r0 = std::max(1.0, std::floor(s * r.origin.y));
    const double c1 = std::min(s * (r.origin.x + r.size.width), static_cast<double>(width));
    const double r1 = std::min(s * (r.origin.y + r.size.height), static_cast<double>(height));
    for (double c = c0; c <= c1; ++c)
      for (double row = r0; row <= r1; ++row) {
        const uint64_t index = (static_cast<uint64_t>(row) - 1) * width + static_cast<uint64_t>(c) - 1;
        if (index >= total) break;
        uint8_t* p = pixels + index * 4;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) continue;
        // Full blue at the pixel's own coverage (the words are premultiplied).
        p[0] = p[3];
        p[1] = 0;
        p[2] = 0;
      }
  }
}

// ------------------------------------------------------------ creation

void FootNoteViewController::registerMethods(NSMethodTable& t) {
  t.add("onTap:", &FootNoteViewController::onTap);
  t.add("onLongPress:", &FootNoteViewController::onLongPress);
  t.add("menuBarCopyClick", &FootNoteViewController::menuBarCopyClick);
}

Ref<FootNoteViewController> FootNoteViewController::initWithString_footNoteType(const Ref<NSString>& text,
                                                                                int32_t type) {
  if (!QVViewController::init()) return nullptr;
  footNoteString_ = text ? NSString::stringWithString(text) : nullptr;
  footNoteType_ = type;
  lines_ = NSMutableArray::array();
  linksInfo_ = NSMutableArray::array();
  implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
             &UIWebViewDelegate::webViewDidFinishLoad, &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch,
             &UIScrollViewDelegate::scrollViewWillBeginDragging);
  return me();
}

Ref<FootNoteViewController> FootNoteViewController::initWithDigestModel(const Ref<DigestModel>& digest) {
  if (!initWithString_footNoteType(digest ? digest->notes() : nullptr, 1)) return nullptr;
  digestModel_ = digest;
  return me();
}

Ref<FootNoteViewController> FootNoteViewController::initWithFlexPage(const Ref<QVEFlexPageWrapper>& page) {
  if (!initWithString_footNoteType(nullptr, -1)) return nullptr;
  flexPage_ = page;
  return me();
}

Ref<FootNoteViewController> FootNoteViewController::initWithHtmlString(const Ref<NSString>& text) {
  if (!initWithString_footNoteType(text, -1)) return nullptr;
  webView_ = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, maxContenWidth(), 50));
  webView_->setOpaque(false);
  webView_->setBackgroundColor(UIColor::clearColor());
  UIWebView_QVCustom::qvSetBounceEnabled(webView_, false);
  webView_->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(me()));
  contentView_ = webView_;
  ownPageLoading_ = true;
  webView_->loadHTMLString_baseURL(footNoteToHtmlString(footNoteString_), nullptr);
  ownPageLoading_ = false;
  return me();
}

Ref<FootNoteViewController> FootNoteViewController::initWithContentView(const Ref<UIView>& view) {
  if (!initWithString_footNoteType(nullptr, 0)) return nullptr;
  contentView_ = view;
  return me();
}

FootNoteViewController::~FootNoteViewController() {
  if (webView_) webView_->setDelegate(Weak<UIWebViewDelegate>());
  if (flexPage_) flexPage_->freePages();
}

void FootNoteViewController::loadView() {
  setView(QVTouchesOutsideView::alloc()->initWithFrame(CGRectMake(0, 0, 40, 40)));
}

// ------------------------------------------------------------ metrics

double FootNoteViewController::maxContenWidth() { return QVLayoutBase::getValuebyIPhone_iPad(300, 380) - 40; }
double FootNoteViewController::maxContentHeight() { return QVLayoutBase::getValuebyIPhone_iPad(180, 250); }

double FootNoteViewController::footNoteFontSize() {
  struct Step {
    float phone, plus, pad, mini;
    double size;
  };
  static const Step steps[] = {{14, 14, 14, 16, 14}, {16, 16, 16, 18, 16}, {18, 18, 18, 20, 16},
                               {20, 20, 20, 22, 18}, {22, 22, 22, 24, 18}, {24, 23, 23, 26, 20},
                               {26, 25, 24, 28, 24}, {28, 27, 26, 30, 28}, {30, 29, 28, 32, 30},
                               {32, 31, 30, 34, 30}, {34, 33, 32, 36, 32}, {36, 35, 34, 38, 32}};
  auto settings = Settings();
  const double font = settings ? settings->fontSize() : 0;
  for (const auto& st : steps) {
    const double v = QVLayoutBase::getValueWithScaleByIPhone_iphone6_iphone6plus_ipad_ipadMini(st.phone, st.phone,
                                                                                             st.plus, st.pad, st.mini);
    if (font <= v + 0.1) return st.size;
  }
  return 16;
}

bool FootNoteViewController::isNightTheme() {
  auto settings = Settings();
  return settings && settings->isNightTheme();
}

// ------------------------------------------------------------ content

Ref<UIImageView> FootNoteViewController::getImageByText_andWidth(const Ref<NSString>& text, double width) {
  auto r = QVTextRenderer::new_();
  r->setFontFilenameLatin(app_fonts::FontManager::fontFilePathPalatino());
  r->setFontFilenameAsian(app_fonts::FontManager::fontFilePathFzlth());
  r->setFontSize(footNoteFontSize());
  r->setLineGap(1.2);
  r->setParaSpacing(0.5);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setTextColor(isNightTheme() ? UIColor::colorWithWhite_alpha(1, 0.5) : UIColor::colorWithWhite_alpha(0, 0.75));
  r->setBackgroundColor(UIColor::clearColor());
  r->setPageWidth(width);
  r->setMargins(UIEdgeInsetsMake(5, 5, 5, 5));
  r->setDelegate(std::static_pointer_cast<QVTextRendererDelegate>(me()));
  drawScale_ = UIScreen::mainScreen()->scale();
  drawWidth_ = width;
  auto image = r->drawText_fitToSize_scale(text, true, drawScale_);
  auto view = UIImageView::alloc()->initWithImage(image);
  for (NSUInteger i = 0; i < lines_->count(); ++i) view->addSubview(as<UIView>(lines_->objectAtIndex(i)));
  return view;
}

void FootNoteViewController::textRenderer_didDrawText_charactersInfo_width_height(const Ref<QVTextRenderer>&,
                                                                                  const uint8_t* pixels,
                                                                                  const Ref<NSArray>& characters,
                                                                                  uint64_t width, uint64_t height) {
  charactersInfo_ = characters;
  lines_ = NSMutableArray::array();
  auto found = FootNoteFindLinks(footNoteString_, characters, drawWidth_);
  for (const CGRect& u : found.underlines) {
    auto line = UIView::alloc()->initWithFrame(u);
    line->setBackgroundColor(UIColor::blueColor());
    lines_->addObject(line);
  }
  linksInfo_ = found.links;
  // The renderer hands out its own buffer, which becomes the image after
  // this call: colouring it here is what shows the addresses blue.
  FootNoteColorLinks(const_cast<uint8_t*>(pixels), width, height, drawScale_, linksInfo_);
}

Ref<UIImageView> FootNoteViewController::getImageByFlexPageAndWidth(double width) {
  if (!flexPage_) return nullptr;
  flexPage_->setFontSize(footNoteFontSize());
  flexPage_->setLineGap(1.2);
  flexPage_->setParaSpacing(0.5);
  flexPage_->setTabStop(0);
  flexPage_->setFirstLineIndent(0);
  flexPage_->setMargins(UIEdgeInsetsZero);
  flexPage_->setPageWidth(width);
  flexPage_->setIsNightTheme(isNightTheme());
  auto image = flexPage_->renderPageWithScale(static_cast<int64_t>(UIScreen::mainScreen()->scale()));
  return UIImageView::alloc()->initWithImage(image);
}

Ref<NSString> FootNoteViewController::footNoteToHtmlString(const Ref<NSString>& text) {
  // The text is plain text: escaped before its addresses become links, so
  // markup in it shows as written and runs nothing.
  Ref<NSString> escaped = NSString_QvExtend::qvPlainText2HTML(text ? text : ""_ns);
  if (!escaped) escaped = ""_ns;
  auto linked = UrlExpression()->stringByReplacingMatchesInString_options_range_withTemplate(
      escaped, 0, NSMakeRange(0, escaped->length()), "<a href=\"$1\">$1</a>"_ns);
  const int size = static_cast<int>(footNoteFontSize());
  std::string page;
  page += "<!DOCTYPE html><html><head>";
  page += "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">";
  page += "<meta name=\"apple-mobile-web-app-capable\" content=\"yes\">";
  page += "<meta name=\"viewport\" content=\"initial-scale=1, maximum-scale=1.0, user-scalable = no\">";
  page += "<script type=\"text/javascript\"></script>";
  page += "<style>";
  page += "body { margin:0px; padding:0px;font-size:" + std::to_string(size) +
          "px;font-family:\"Palatino\",\"FZLTHK--GBK1-0\";word-break:break-all; "
          "text-align:justify;text-justify:inter-ideograph;-webkit-user-modify: read-only; -webkit-user-select: "
          "none; -webkit-touch-callout:none; overflow-x:hidden;}";
  page += "a { color:#00f; text-decoration: underline; }";
  page += "#container { float:left }";
  page += "</style></head><body><div id='container'>";
  page += linked ? linked->utf8() : std::string();
  page += "</div><script type=\"text/javascript\">";
  page += "var container = document.getElementById('container');";
  page += "var pressTimer;";
  page += "container.addEventListener('touchend', function() {";
  page += "    clearTimeout(pressTimer);";
  page += "    return false;";
  page += "});";
  page += "container.addEventListener('touchmove', function(event) {";
  page += "    clearTimeout(pressTimer);";
  page += "    if (event.targetTouches.length > 1) return;";
  page += "    var touch = event.targetTouches[0];";
  page += "    var x = touch.pageX;";
  page += "    var y = touch.pageY;";
  page += "    pressTimer = window.setTimeout(function() { location='__longpress_' + x + '_' + y + '__'},1000);";
  page += "    return false;";
  page += "});";
  page += "container.addEventListener('touchstart', function(event) {";
  page += "    if (event.targetTouches.length > 1) return;";
  page += "    var touch = event.targetTouches[0];";
  page += "    var x = touch.pageX;";
  page += "    var y = touch.pageY;";
  page += "    pressTimer = window.setTimeout(function() { location='__longpress_' + x + '_' + y + '__'},1000);";
  page += "    return false; ";
  page += "});";
  page += "function getContainerWith() { ";
  page += "    return container.clientWidth;";
  page += "}";
  page += "</script>";
  page += "</body></html>";
  return nsstr(page);
}

// ------------------------------------------------------------ building

void FootNoteViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (!contentView_) {
    if (flexPage_)
      contentView_ = getImageByFlexPageAndWidth(maxContenWidth());
    else if (footNoteString_)
      contentView_ = getImageByText_andWidth(footNoteString_, maxContenWidth());
  }
  auto bg = backgroundView();
  if (isNightTheme()) {
    bg->setBackgroundImage(QVResourceObjects::shareObject()->popoverBgImageNight());
  } else if (footNoteType_ == 1) {
    bg->setBackgroundImage(QVResourceObjects::imageForName("bg_notes"_ns));
    bg->setBorderMainColor(UIColor::colorWithRed_green_blue_alpha(158 / 255.0, 126 / 255.0, 88 / 255.0, 1));
  } else {
    bg->setBackgroundImage(QVResourceObjects::shareObject()->popoverBgImage());
  }
  if (!contentView_) {
    view()->setFrame(CGRectMake(0, 0, 40, 40));
    return;
  }
  UIView_QVExtend::qvSetLocation(contentView_, CGPointMake(kMargin, kMargin));
  const CGSize content = contentView_->frame().size;
  const double maxHeight = maxContentHeight();
  shownView_ = contentView_;
  if (content.height > maxHeight) {
    const CGRect box = CGRectMake(kMargin, kMargin, content.width + 8, maxHeight);
    scrollView_ = UIScrollView::alloc()->initWithFrame(box);
    auto container = UIView::alloc()->initWithFrame(box);
    scrollView_->setContentMode(UIViewContentModeTopLeft);
    scrollView_->setUserInteractionEnabled(true);
    scrollView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(me()));
    scrollView_->setContentSize(CGSizeMake(content.width + 8, content.height));
    Weak<UIScrollView> weakScroll = scrollView_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(), [weakScroll] { if (auto s = weakScroll.lock()) s->flashScrollIndicators(); }, 0.00001);
    UIView_QVExtend::qvSetLocation(contentView_, CGPointZero);
    scrollView_->addSubview(contentView_);
    scrollView_->setFrame(container->bounds());
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->addSubview(scrollView_);
    UIView_QVExtend::gradientMaskTopBottom(container, 5);
    shownView_ = container;
  }
  view()->setFrame(CGRectMake(0, 0, content.width + 2 * kMargin, shownView_->frame().size.height + 2 * kMargin));
  view()->addSubview(shownView_);
  auto press = UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onLongPress:"));
  press->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me()));
  view()->addGestureRecognizer(press);
  auto tap = UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onTap:"));
  tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me()));
  view()->addGestureRecognizer(tap);
}

// ------------------------------------------------------------ HTML content

bool FootNoteViewController::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& webView,
                                                                               const Ref<NSURLRequest>& request,
                                                                               UIWebViewNavigationType type) {
  auto url = request && request->URL() ? request->URL()->absoluteString() : nullptr;
  if (!url) return false;
  if (type == UIWebViewNavigationTypeLinkClicked) {
    if (!copyMenuShown())
      if (auto d = delegate_.lock()) d->footNoteViewController_linkDidClickWithUrl(me(), url);
    return false;
  }
  if (url->rangeOfString("__longpress"_ns).location != NSNotFound) {
    static auto& press = *new Ref<NSRegularExpression>(NSRegularExpression::regularExpressionWithPattern_options_error(
        "__longpress_(\\d+)_(\\d+)__"_ns, NSRegularExpressionCaseInsensitive, nullptr));
    auto m = press->firstMatchInString_options_range(url, 0, NSMakeRange(0, url->length()));
    if (m && m->numberOfRanges() >= 3 && isViewLoaded()) {
      const double x = url->substringWithRange(m->rangeAtIndex(1))->doubleValue();
      const double y = url->substringWithRange(m->rangeAtIndex(2))->doubleValue();
      onLongPressAt(webView->convertPoint_toView(CGPointMake(x, y), view()));
    }
    return false;
  }
  // Only the popup's own page loads: no script, refresh or frame of the
  // text may take the view elsewhere.
  return ownPageLoading_;
}

void FootNoteViewController::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  const double h = std::floor(webView->stringByEvaluatingJavaScriptFromString("container.clientHeight"_ns)->doubleValue());
  const double w = std::floor(webView->stringByEvaluatingJavaScriptFromString("container.clientWidth"_ns)->doubleValue());
  const CGPoint origin = webView->frame().origin;
  webView->setFrame(CGRectMake(origin.x, origin.y, w, h));
  const double maxHeight = maxContentHeight();
  if (h > maxHeight && isViewLoaded()) {
    scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(origin.x, origin.y, w + 8, maxHeight));
    scrollView_->setContentMode(UIViewContentModeTopLeft);
    scrollView_->setContentSize(CGSizeMake(w + 8, h));
    scrollView_->setUserInteractionEnabled(true);
    UIView_QVExtend::qvSetLocation(webView, CGPointZero);
    scrollView_->addSubview(webView);
    Weak<UIScrollView> weakScroll = scrollView_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(), [weakScroll] { if (auto s = weakScroll.lock()) s->flashScrollIndicators(); }, 0.00001);
    view()->addSubview(scrollView_);
  }
  if (auto d = delegate_.lock())
    d->footNoteViewController_needToChangeFootNoteSize(me(), CGSizeMake(w + 40, std::min(h, maxHeight) + 40));
}

// ------------------------------------------------------------ touches

bool FootNoteViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&,
                                                                  const Ref<UITouch>& touch) {
  return !(touch && as<UIButton>(touch->view()));
}

void FootNoteViewController::scrollViewWillBeginDragging(const Ref<UIScrollView>&) {
  if (copyMenuShown()) closeCopyMenu();
}

bool FootNoteViewController::copyMenuShown() const { return copyMenu_ && popController() == copyMenu_; }

void FootNoteViewController::closeCopyMenu() {
  if (contentView_) contentView_->setUserInteractionEnabled(true);
  if (copyMenuShown()) dismissQVPopoverControllerWithAnimated(true);
  copyMenu_ = nullptr;
}

void FootNoteViewController::onTap(const Ref<UIGestureRecognizer>& recognizer) {
  if (copyMenuShown()) {
    closeCopyMenu();
    return;
  }
  if (!contentView_ || !recognizer) return;
  const CGPoint p = recognizer->locationInView(contentView_);
  auto weak = Weak<FootNoteViewController>(me());
  if (flexPage_) {
    const auto scale = static_cast<int64_t>(UIScreen::mainScreen()->scale());
    auto link = flexPage_->hitTestLink_withScale(p, scale);
    if (!link || link->linkType() != 1) return;
    std::vector<CGRect> rects;
    if (link->rects())
      for (NSUInteger i = 0; i < link->rects()->count(); ++i)
        if (auto v = link->rects()->objectAtIndexAs<NSValue>(i)) rects.push_back(v->CGRectValue());
    addHighLightViewWithRects(rects);
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [weak, p, scale] {
          auto m = weak.lock();
          if (!m) return;
          if (m->hightLightView_) m->hightLightView_->removeFromSuperview();
          m->hightLightView_ = nullptr;
          auto again = m->flexPage_ ? m->flexPage_->hitTestLink_withScale(p, scale) : nullptr;
          if (!again || again->linkType() != 1) return;
          if (auto d = m->delegate_.lock()) d->footNoteViewController_linkDidClickWithLinkInfo(m, again);
        },
        kFeedbackDelay);
    return;
  }
  Ref<FootNoteLinkInfo> hit;
  for (NSUInteger i = 0; linksInfo_ && i < linksInfo_->count() && !hit; ++i) {
    auto link = as<FootNoteLinkInfo>(linksInfo_->objectAtIndex(i));
    if (link && CGRectContainsPoint(link->rect(), p)) hit = link;
  }
  if (!hit) {
    if (auto d = delegate_.lock()) d->footNoteViewControllerDidClick(me());
    return;
  }
  addHighLightViewWithUrl(hit->url());
  auto url = hit->url();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak, url] {
        auto m = weak.lock();
        if (!m) return;
        if (m->hightLightView_) m->hightLightView_->removeFromSuperview();
        m->hightLightView_ = nullptr;
        if (auto d = m->delegate_.lock()) d->footNoteViewController_linkDidClickWithUrl(m, url);
      },
      kFeedbackDelay);
}

void FootNoteViewController::addHighLightViewWithUrl(const Ref<NSString>& url) {
  std::vector<CGRect> rects;
  for (NSUInteger i = 0; linksInfo_ && i < linksInfo_->count(); ++i) {
    auto link = as<FootNoteLinkInfo>(linksInfo_->objectAtIndex(i));
    if (link && link->url() && url && link->url()->isEqualToString(url)) rects.push_back(link->rect());
  }
  // Boxes of one address join up across its lines.
  for (size_t i = 0; i + 1 < rects.size(); ++i) {
    const double bottom = rects[i + 1].origin.y;
    if (bottom > rects[i].origin.y) rects[i].size.height = bottom - rects[i].origin.y;
  }
  addHighLightViewWithRects(rects);
}

void FootNoteViewController::addHighLightViewWithRects(const std::vector<CGRect>& rects) {
  if (!contentView_ || !isViewLoaded()) return;
  if (hightLightView_) hightLightView_->removeFromSuperview();
  CGRect frame = contentView_->frame();
  frame.origin = CGPointMake(kMargin, kMargin - (scrollView_ ? scrollView_->contentOffset().y : 0));
  hightLightView_ = UIView::alloc()->initWithFrame(frame);
  hightLightView_->setBackgroundColor(UIColor::clearColor());
  hightLightView_->setUserInteractionEnabled(false);
  for (const CGRect& r : rects) {
    auto box = UIView::alloc()->initWithFrame(CGRectIntegral(r));
    box->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.3));
    box->layer()->setCornerRadius(2);
    hightLightView_->addSubview(box);
  }
  view()->addSubview(hightLightView_);
}

void FootNoteViewController::onLongPress(const Ref<UIGestureRecognizer>& recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateBegan) return;
  const bool hasText = footNoteString_ && footNoteString_->length() > 0;
  if (!hasText && !flexPage_) return;
  onLongPressAt(recognizer->locationInView(view()));
}

void FootNoteViewController::onLongPressAt(CGPoint point) {
  if (contentView_) contentView_->setUserInteractionEnabled(false);
  auto menu = QVMenubar::alloc()->initWithObject_width_rowCount(self(), 100, 1);
  menu->setRowsHeight(NSArray::of({NSNumber::numberWithDouble(25)}));
  menu->addMenuByTitle_target_sel_atRowIndex(
      NSLocalizedString(footNoteType_ == 0 ? "STRING_EXPLANATION_COPY"_ns : "STRING_NOTES_COPY"_ns, ""_ns), self(),
      SEL("menuBarCopyClick"), 0);
  menu->reLayoutViews();
  copyMenu_ = menu;
  auto menuView = menu->view();
  popoverController_withSize_toRect_inView(menu, menuView->bounds().size, CGRectMake(point.x, point.y, 1, 1), view());
}

void FootNoteViewController::menuBarCopyClick(const id&) {
  Ref<NSString> text = footNoteString_;
  if (!text && flexPage_) text = flexPage_->textContent();
  if (text) UIPasteboard::generalPasteboard()->setString(DocUtil::autoCHTString(text));
  closeCopyMenu();
}
