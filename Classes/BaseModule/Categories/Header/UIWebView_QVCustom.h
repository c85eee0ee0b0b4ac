// Small operations on a web view's page (short scripts evaluated in it) and
// on its inner scroll view, and a picture of the whole page. Main thread.
#pragma once

#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/Web/Header/UIWebView.h"

namespace UIWebView_QVCustom {

// Pages taller than this give no full-page picture: the picture is one
// bitmap of the whole page.
inline constexpr int kMaxFullPageHeight = 16384;

// The inner scroll view: the view's last subview when that is a scroll
// view (the web view's own, unless a view was added above it), else none.
// The scrolling operations below do nothing without one.
Ref<UIScrollView> qvScrollView(const Ref<UIWebView>& webView);
// Empties the page's body and head.
void clearContent(const Ref<UIWebView>& webView);
// Asks the page's own qvIsWebContentEmpty(); only the answer "true" counts.
bool isWebContentEmpty(const Ref<UIWebView>& webView);
// The text goes into the page as a string literal, never as script; none
// changes nothing.
void setBodyBgColor(const Ref<UIWebView>& webView, const Ref<NSString>& color);
// Takes the focus from the page's focused element.
void blur(const Ref<UIWebView>& webView);
void makeFastScroll(const Ref<UIWebView>& webView);
void lockScrollDirection(const Ref<UIWebView>& webView);
void qvSetBounceEnabled(const Ref<UIWebView>& webView, bool enabled);
// The scroll view's shadow images: hidden, or shown at 0.3.
void removeShadow(const Ref<UIWebView>& webView, bool remove);
// The page laid out at its whole height, at scale 1; the view's frame and
// offset come back afterwards. None for an empty page or one past
// kMaxFullPageHeight.
Ref<UIImage> fullPageScreenShot(const Ref<UIWebView>& webView);

// A JavaScript string literal of the text, safe inside a script element too.
std::string javaScriptStringLiteral(const std::string& utf8);

}  // namespace UIWebView_QVCustom
