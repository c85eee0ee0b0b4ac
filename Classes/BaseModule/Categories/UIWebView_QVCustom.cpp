#include "Classes/BaseModule/Categories/Header/UIWebView_QVCustom.h"

#include <cstdio>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace UIWebView_QVCustom {

namespace {

Ref<NSString> Run(const Ref<UIWebView>& webView, const std::string& script) {
  if (!webView) return nullptr;
  return webView->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script));
}

}  // namespace

std::string javaScriptStringLiteral(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/':
        // "</script>" must not close the element the script may sit in.
        out += (i > 0 && s[i - 1] == '<') ? "\\/" : "/";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
          // Line and paragraph separators end a line in older scripts.
          out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

Ref<UIScrollView> qvScrollView(const Ref<UIWebView>& webView) {
  if (!webView || webView->subviewList().empty()) return nullptr;
  return as<UIScrollView>(webView->subviewList().back());
}

void clearContent(const Ref<UIWebView>& webView) {
  Run(webView, "document.body.innerHTML='';document.head.innerHTML='';");
}

bool isWebContentEmpty(const Ref<UIWebView>& webView) {
  auto answer = Run(webView, "qvIsWebContentEmpty()");
  return answer && answer->isEqualToString("true"_ns);
}

void setBodyBgColor(const Ref<UIWebView>& webView, const Ref<NSString>& color) {
  if (!webView || !color) return;
  Run(webView, "document.body.style.background=" + javaScriptStringLiteral(color->UTF8String()));
}

void blur(const Ref<UIWebView>& webView) { Run(webView, "document.activeElement.blur()"); }

void makeFastScroll(const Ref<UIWebView>& webView) {
  if (auto s = qvScrollView(webView)) s->setDecelerationRate(UIScrollViewDecelerationRateNormal);
}

void lockScrollDirection(const Ref<UIWebView>& webView) {
  if (auto s = qvScrollView(webView)) s->setDirectionalLockEnabled(true);
}

void qvSetBounceEnabled(const Ref<UIWebView>& webView, bool enabled) {
  if (auto s = qvScrollView(webView)) s->setBounces(enabled);
}

void removeShadow(const Ref<UIWebView>& webView, bool remove) {
  auto s = qvScrollView(webView);
  if (!s) return;
  for (const auto& v : s->subviewList()) {
    if (!as<UIImageView>(v)) continue;
    if (remove)
      v->setHidden(true);
    else
      v->setAlpha(0.3);
  }
}

Ref<UIImage> fullPageScreenShot(const Ref<UIWebView>& webView) {
  auto answer = Run(webView, "document.body.scrollHeight");
  if (!answer) return nullptr;
  const int h = answer->intValue();
  if (h < 1 || h > kMaxFullPageHeight) return nullptr;
  const CGRect frame = webView->frame();
  const CGPoint offset = webView->contentOffset();
  webView->setFrame(CGRectMake(0, 0, webView->bounds().size.width, h));
  webView->setContentOffset(CGPointZero);
  webView->layoutIfNeeded();
  auto image = UIView_QVExtend::qvScreenShotWithRect_offset_useDefaultScale(webView, webView->bounds(), CGPointZero,
                                                                           false);
  webView->setFrame(frame);
  webView->setContentOffset(offset);
  return image;
}

}  // namespace UIWebView_QVCustom
