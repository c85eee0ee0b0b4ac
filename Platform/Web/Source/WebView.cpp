#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIResponder.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/Web/Header/UIWebView.h"
#include "Platform/Web/Source/WebPage.h"

namespace web {
namespace {

// A touch that moves no further than this and lifts within the time is a tap.
constexpr double kTapSlop = 10;
constexpr double kTapSeconds = 0.75;

std::string U(const Ref<NSString>& s) { return s ? std::string(s->UTF8String()) : std::string(); }
Ref<NSString> NS(const std::string& s) { return NSString::stringWithUTF8String(s.c_str()); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string SchemeOf(const Ref<NSURL>& url) { return url ? Lower(U(url->scheme())) : std::string(); }

Ref<NSError> Error(NSInteger code, const char* why, const Ref<NSURL>& url) {
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey(NSString::stringWithUTF8String(why), NSLocalizedDescriptionKey);
  if (url) info->setObject_forKey(url, "NSErrorFailingURLKey"_ns);
  return NSError::errorWithDomain_code_userInfo(UIWebViewErrorDomain, code, info);
}

std::string JsonText(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

}  // namespace

WebPage::WebPage(UIWebView* view) : view_(view) { freshPage(); }

WebPage::~WebPage() {
  stop();
  for (auto& [id, token] : timers_) RunLoop::main().cancel(token);
  script_.reset();  // its wrappers hold nodes of the document
  doc_.reset();
}

void WebPage::freshPage() {
  for (auto& [id, token] : timers_) RunLoop::main().cancel(token);
  timers_.clear();
  touches_.clear();
  layoutIds_.clear();
  idNodes_.clear();
  // A view loads right after it is made: the blank page it was made with
  // serves as long as nothing has run in it and its size is the one its
  // script read, sparing a second script engine per load.
  const CGSize size = view_->bounds().size;
  const bool blank = script_ && script_->context() && !script_->touched() && doc_ &&
                     doc_->version() == blankVersion_ && size.width == blankSize_.width &&
                     size.height == blankSize_.height;
  if (!blank) {
    script_.reset();
    doc_ = std::make_unique<Document>();
    doc_->parse("");
    script_ = std::make_unique<Script>(doc_.get(), this);
    Script* s = script_.get();
    doc_->onDisconnect = [s](Node* n) { s->forget(n); };
    doc_->onFrameSource = [this](Node* n) { frameSource(n); };
    for (auto& [name, object] : bridges_) script_->defineBridge(name);
    blankVersion_ = doc_->version();
    blankSize_ = size;
  }
  laidOut_ = ~uint64_t{0};
  scrollY_ = 0;
}

void WebPage::stop() {
  for (uint64_t t : loads_) NSURLConnection::cancelLoad(t);
  loads_.clear();
  ++generation_;
  loading_ = false;
}

// ---------------------------------------------------------------- loading

bool WebPage::fileAllowed(const Ref<NSURL>& url, std::string* path) const {
  const std::string p = U(url->path());
  if (baseFolder_.empty() || p.size() <= baseFolder_.size() || p.compare(0, baseFolder_.size(), baseFolder_) != 0 ||
      p[baseFolder_.size()] != '/')
    return false;
  auto confined = Sandbox::confinedPath(NS(baseFolder_), NS(p.substr(baseFolder_.size() + 1)));
  if (!confined) return false;
  *path = U(confined);
  return true;
}

void WebPage::fetch(const Ref<NSURL>& url, std::function<void(const Ref<NSData>&, const Ref<NSError>&)> done) {
  const std::string scheme = SchemeOf(url);
  const uint64_t gen = generation_;
  auto later = [this, gen, done](const Ref<NSData>& d, const Ref<NSError>& e) {
    RunLoop::main().post([this, gen, done, d, e] {
      if (gen == generation_) done(d, e);
    });
  };
  if (scheme == "file") {
    std::string path;
    if (!fileAllowed(url, &path)) {
      later(nullptr, Error(UIWebViewErrorFileOutsideBase, "the file lies outside the page's folder", url));
      return;
    }
    auto data = NSData::dataWithContentsOfFile(NS(path));
    if (!data) later(nullptr, NSError::posixError(ENOENT, NS(path)));
    else later(data, nullptr);
    return;
  }
  if (scheme == "about") {
    later(NSData::data(), nullptr);
    return;
  }
  if (scheme != "http" && scheme != "https") {
    later(nullptr, Error(UIWebViewErrorCannotShowURL, "the view does not load this kind of address", url));
    return;
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  if (url_) request->setMainDocumentURL(url_);
  loads_.push_back(NSURLConnection::load(
      request, [this, gen, done](const Ref<NSURLResponse>&, const Ref<NSData>& d, const Ref<NSError>& e) {
        if (gen == generation_) done(d, e);
      }));
}

bool WebPage::navigate(const Ref<NSURLRequest>& request, NSInteger type) {
  if (!request || !request->URL()) return false;
  auto me = view_->self();
  auto d = view_->delegate().lock();
  if (d && d->respondsTo(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType) &&
      !d->webView_shouldStartLoadWithRequest_navigationType(me, request, type))
    return false;
  const Ref<NSURL> url = request->URL();
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "about") {
    // Nothing starts for other schemes: the load fails.
    fail(Error(UIWebViewErrorCannotShowURL, "the view does not load this kind of address", url));
    return false;
  }
  stop();
  if (scheme == "file" && type == UIWebViewNavigationTypeOther && !loading_ && request == view_->request_) {
    // The app's own file: its folder becomes the page's.
    const std::string p = U(url->path());
    baseFolder_ = p.substr(0, p.rfind('/'));
  }
  view_->request_ = request;
  url_ = url;
  loading_ = true;
  freshPage();
  sendOptional(view_->delegate(), &UIWebViewDelegate::webViewDidStartLoad, me);
  fetch(url, [this, url](const Ref<NSData>& data, const Ref<NSError>& error) {
    if (error || !data) {
      fail(error ? error : Error(UIWebViewErrorCannotShowURL, "nothing came back", url));
      return;
    }
    if (data->length() > kMaxHtmlBytes) {
      fail(Error(UIWebViewErrorTooLarge, "the page is larger than 8 MB", url));
      return;
    }
    install(std::string(static_cast<const char*>(data->bytes()), data->length()), url);
  });
  return true;
}

void WebPage::loadString(const std::string& html, const Ref<NSURL>& base) {
  Ref<NSURL> url = base ? base : NSURL::URLWithString("about:blank"_ns);
  auto request = NSURLRequest::requestWithURL(url);
  auto me = view_->self();
  auto d = view_->delegate().lock();
  if (d && d->respondsTo(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType) &&
      !d->webView_shouldStartLoadWithRequest_navigationType(me, request, UIWebViewNavigationTypeOther))
    return;
  stop();
  baseFolder_.clear();
  if (base && base->isFileURL()) {
    std::string p = U(base->path());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    baseFolder_ = p;
  }
  view_->request_ = request;
  url_ = url;
  loading_ = true;
  freshPage();
  sendOptional(view_->delegate(), &UIWebViewDelegate::webViewDidStartLoad, me);
  const uint64_t gen = generation_;
  if (html.size() > kMaxHtmlBytes) {
    RunLoop::main().post([this, gen, url] {
      if (gen == generation_) fail(Error(UIWebViewErrorTooLarge, "the page is larger than 8 MB", url));
    });
    return;
  }
  RunLoop::main().post([this, gen, html, url] {
    if (gen == generation_) install(html, url);
  });
}

Ref<NSURL> WebPage::resolve(const std::string& ref) const {
  auto s = NS(ref);
  Ref<NSURL> u = url_ && SchemeOf(url_) != "about" ? NSURL::URLWithString_relativeToURL(s, url_) : nullptr;
  if (!u) u = NSURL::URLWithString(s);
  if (!u) {
    // Not a valid address as written: escaped so it can still be asked about.
    std::string esc;
    for (unsigned char c : ref) {
      if (std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c)) esc += static_cast<char>(c);
      else {
        char b[4];
        std::snprintf(b, sizeof b, "%%%02X", c);
        esc += b;
      }
    }
    u = NSURL::URLWithString(NS(esc));
  }
  return u ? u->absoluteURL() : nullptr;
}

void WebPage::install(const std::string& html, const Ref<NSURL>& url) {
  (void)url;
  doc_->parse(html);
  loadResources();
}

void WebPage::loadResources() {
  // Style sheets, pictures and scripts the page names, fetched before its
  // scripts run and it is laid out.
  std::vector<std::pair<std::string, bool>> wanted;  // absolute URL, is a script
  std::vector<Node*> nodes;
  doc_->querySelectorAll(doc_->root().get(), "link, img, script", &nodes, false);
  for (Node* n : nodes) {
    const bool script = n->name() == "script";
    const std::string* ref = n->attribute(n->name() == "link" ? "href" : "src");
    if (!ref || ref->empty()) continue;
    if (n->name() == "link") {
      const std::string* rel = n->attribute("rel");
      if (!rel || Lower(*rel).find("stylesheet") == std::string::npos) continue;
    }
    if (ref->rfind("data:", 0) == 0) continue;
    auto u = resolve(*ref);
    if (!u) continue;
    wanted.emplace_back(U(u->absoluteString()), script);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  resources_.clear();
  resourceNames_.clear();
  scriptSources_.clear();
  pendingResources_ = wanted.size();
  if (wanted.empty()) {
    runScripts();
    return;
  }
  size_t index = 0;
  for (auto& [abs, isScript] : wanted) {
    const std::string name = "r/" + std::to_string(index++);
    const std::string absCopy = abs;
    const bool scriptCopy = isScript;
    fetch(NSURL::URLWithString(NS(abs)), [this, name, absCopy, scriptCopy](const Ref<NSData>& d, const Ref<NSError>& e) {
      if (!e && d) {
        std::string bytes(static_cast<const char*>(d->bytes()), d->length());
        if (scriptCopy) scriptSources_[absCopy] = std::move(bytes);
        else {
          std::string entry = name;
          const size_t dot = absCopy.rfind('.');
          if (dot != std::string::npos && absCopy.size() - dot <= 5) entry += absCopy.substr(dot);
          resourceNames_[absCopy] = entry;
          resources_[entry] = std::move(bytes);
        }
      }
      if (--pendingResources_ == 0) runScripts();
    });
  }
}

void WebPage::runScripts() {
  const uint64_t gen = generation_;
  std::vector<Node*> scripts;
  doc_->elementsByTag(doc_->root().get(), "script", &scripts);
  std::vector<std::shared_ptr<Node>> keep;
  for (Node* s : scripts) keep.push_back(s->ref());
  for (auto& s : keep) {
    if (gen != generation_) return;  // a script navigated away
    const std::string* type = s->attribute("type");
    if (type && !type->empty() && Lower(*type).find("javascript") == std::string::npos) continue;
    const std::string* src = s->attribute("src");
    if (src && !src->empty()) {
      auto u = resolve(*src);
      auto it = u ? scriptSources_.find(U(u->absoluteString())) : scriptSources_.end();
      if (it != scriptSources_.end()) script_->evaluate(it->second, "script");
      continue;
    }
    script_->evaluate(s->textContent(), "script");
  }
  if (gen != generation_) return;
  script_->dispatch(doc_->root().get(), "DOMContentLoaded", "");
  script_->dispatch(nullptr, "load", "");
  if (gen != generation_) return;
  finish();
}

void WebPage::finish() {
  loading_ = false;
  relayoutIfNeeded();
  sendOptional(view_->delegate(), &UIWebViewDelegate::webViewDidFinishLoad, view_->self());
}

void WebPage::fail(const Ref<NSError>& error) {
  loading_ = false;
  sendOptional(view_->delegate(), &UIWebViewDelegate::webView_didFailLoadWithError, view_->self(), error);
}

void WebPage::frameSource(Node* frame) {
  const std::string* src = frame->attribute("src");
  if (!src || src->empty()) return;
  auto url = resolve(*src);
  if (!url) return;
  // Frames are asked about, on the next turn as the page's loads are; their
  // content is not shown.
  const uint64_t gen = generation_;
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  RunLoop::main().post([weak, gen, url] {
    auto v = weak.lock();
    if (!v || !v->page() || gen != v->page()->generation_) return;
    auto request = NSURLRequest::requestWithURL(url);
    sendOptional(v->delegate(), &UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType, v,
                 request, UIWebViewNavigationTypeOther);
  });
}

// ---------------------------------------------------------------- layout

std::string WebPage::serializeForLayout() {
  layoutIds_.clear();
  idNodes_.clear();
  std::string out;
  out.reserve(4096);
  std::function<void(const Node*)> put = [&](const Node* n) {
    switch (n->kind()) {
      case Node::kText:
        Serialize(*n, true, &out);
        return;
      case Node::kComment:
        return;
      case Node::kDocument:
        for (auto& c : n->children()) put(c.get());
        return;
      case Node::kElement:
        break;
    }
    if (n->name() == "script" || n->name() == "iframe") return;
    out += '<';
    out += n->name();
    std::string id;
    if (const std::string* real = n->attribute("id"); real && !real->empty() && !idNodes_.count(*real)) id = *real;
    else id = "qv-" + std::to_string(n->serial());
    layoutIds_[n] = id;
    idNodes_[id] = const_cast<Node*>(n);
    for (auto& [k, v] : n->attributes()) {
      if (k == "id" || k.rfind("on", 0) == 0) continue;
      std::string value = v;
      if ((k == "src" && n->name() == "img") || (k == "href" && n->name() == "link")) {
        auto u = resolve(v);
        auto it = u ? resourceNames_.find(U(u->absoluteString())) : resourceNames_.end();
        if (it != resourceNames_.end()) value = it->second;
      }
      out += ' ';
      out += k;
      out += "=\"";
      for (char c : value) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else out += c;
      }
      out += '"';
    }
    out += " id=\"" + id + "\">";
    static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                        "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : kVoid)
      if (n->name() == v) return;
    for (auto& c : n->children()) put(c.get());
    out += "</" + n->name() + ">";
  };
  out += "<!DOCTYPE html>";
  put(doc_->root().get());
  return out;
}

void WebPage::relayoutIfNeeded() {
  const double width = view_->bounds().size.width;
  if (doc_->version() == laidOut_ && width == laidWidth_) return;
  laidOut_ = doc_->version();
  laidWidth_ = width;
  const std::string html = serializeForLayout();
  std::vector<std::string> ids;
  ids.reserve(layoutIds_.size());
  for (auto& [id, n] : idNodes_) ids.push_back(id);
  layout_.layout(html, resources_, ids, width > 0 ? width : 320);
  setScroll(scrollY_);
  redraw();
}

void WebPage::scheduleRelayout() {
  if (relayoutPosted_) return;
  relayoutPosted_ = true;
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  RunLoop::main().post([weak] {
    auto v = weak.lock();
    if (!v || !v->page()) return;
    v->page()->relayoutPosted_ = false;
    v->page()->relayoutIfNeeded();
  });
}

void WebPage::redraw() {
  const CGRect b = view_->bounds();
  auto content = view_->contentView();
  content->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
  content->layer()->setNeedsDisplay();
}

void WebPage::paint() {
  const CGRect b = view_->bounds();
  const double scale = UIScreen::mainScreen()->scale();
  const int pw = static_cast<int>(b.size.width * scale + 0.5), ph = static_cast<int>(b.size.height * scale + 0.5);
  auto content = view_->contentView();
  if (pw <= 0 || ph <= 0) return;
  const size_t stride = static_cast<size_t>(pw) * 4;
  void* pixels = std::malloc(stride * static_cast<size_t>(ph));
  if (!pixels) return;
  const bool opaque = view_->isOpaque();
  layout_.render(0, scrollY_, b.size.width, b.size.height, scale, static_cast<uint8_t*>(pixels),
                 static_cast<int>(stride), opaque);
  auto image = CGImageCreateByAdoptingPixels(pixels, static_cast<size_t>(pw), static_cast<size_t>(ph), stride, 0x2002,
                                             [](void* p) { std::free(p); });
  if (!image) {
    std::free(pixels);
    return;
  }
  content->layer()->setContents(image);
}

double WebPage::contentHeight() {
  relayoutIfNeeded();
  return layout_.contentHeight();
}

void WebPage::setScroll(double y) {
  const double maxY = std::max(0.0, layout_.contentHeight() - view_->bounds().size.height);
  scrollY_ = std::clamp(y, 0.0, maxY);
}

bool WebPage::boxOf(Node* node, ElementBox* out) {
  relayoutIfNeeded();
  if (node == doc_->body() || node == doc_->documentElement()) {
    const double w = view_->bounds().size.width;
    out->border = out->padding = Rect{0, 0, w, layout_.contentHeight()};
    ElementBox own;
    auto it = layoutIds_.find(node);
    if (it != layoutIds_.end() && layout_.box(it->second, &own)) *out = own;
    return true;
  }
  auto it = layoutIds_.find(node);
  return it != layoutIds_.end() && layout_.box(it->second, out);
}

void WebPage::documentSize(double* w, double* h) {
  relayoutIfNeeded();
  *w = layout_.contentWidth();
  *h = layout_.contentHeight();
}

void WebPage::viewportSize(double* w, double* h) {
  *w = view_->bounds().size.width;
  *h = view_->bounds().size.height;
}

void WebPage::scrollTo(double, double y) {
  relayoutIfNeeded();
  setScroll(y);
  redraw();
}

Node* WebPage::elementAt(double x, double y) {
  relayoutIfNeeded();
  Node* best = doc_->body();
  size_t bestDepth = 0;
  std::function<void(Node*, size_t)> walk = [&](Node* n, size_t depth) {
    for (auto& c : n->children()) {
      if (c->kind() != Node::kElement) continue;
      auto it = layoutIds_.find(c.get());
      ElementBox b;
      if (it != layoutIds_.end() && layout_.box(it->second, &b) && b.border.contains(x, y) && depth >= bestDepth) {
        best = c.get();
        bestDepth = depth;
      }
      walk(c.get(), depth + 1);
    }
  };
  walk(doc_->root().get(), 0);
  return best;
}

// ---------------------------------------------------------------- script host

std::string WebPage::evaluate(const std::string& source) {
  const std::string r = script_->evaluate(source, "evaluate");
  if (doc_->version() != laidOut_) scheduleRelayout();
  return r;
}

void WebPage::setTimer(uint32_t id, double seconds, bool repeat) {
  clearTimer(id);
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  Script* owner = script_.get();
  // Nested timers of a page fire no sooner than 4 ms apart, as browsers do.
  seconds = std::max(seconds, repeat ? 0.004 : 0.0);
  timers_[id] = RunLoop::main().schedule(seconds, [weak, id, seconds, repeat, owner] {
    auto v = weak.lock();
    if (!v || !v->page() || v->page()->script() != owner) return;
    WebPage* p = v->page();
    p->timers_.erase(id);
    if (repeat) p->setTimer(id, seconds, true);
    owner->fireTimer(id);
    if (v->page() && v->page()->document()->version() != v->page()->laidOut_) v->page()->scheduleRelayout();
  });
}

void WebPage::clearTimer(uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  RunLoop::main().cancel(it->second);
  timers_.erase(it);
}

void WebPage::navigate(const std::string& target) {
  auto url = resolve(target);
  if (!url) return;
  if (SchemeOf(url) == "javascript") return;  // a page's own code runs as code, not as a load
  // As the phone does, the navigation happens after the script returns.
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  const uint64_t gen = generation_;
  RunLoop::main().post([weak, url, gen] {
    auto v = weak.lock();
    if (!v || !v->page() || v->page()->generation_ != gen) return;
    v->page()->navigate(NSURLRequest::requestWithURL(url), UIWebViewNavigationTypeOther);
  });
}

std::string WebPage::href() { return url_ ? U(url_->absoluteString()) : "about:blank"; }

std::string WebPage::cookie() {
  const std::string scheme = SchemeOf(url_);
  if (scheme != "http" && scheme != "https") return "";
  std::string out;
  auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url_);
  if (!cookies) return out;
  for (const id& o : *cookies) {
    auto c = as<NSHTTPCookie>(o);
    if (!c || c->isHTTPOnly()) continue;
    if (!out.empty()) out += "; ";
    out += U(c->name()) + "=" + U(c->value());
  }
  return out;
}

void WebPage::setCookie(const std::string& line) {
  const std::string scheme = SchemeOf(url_);
  if ((scheme != "http" && scheme != "https") || line.size() > 4096) return;
  auto cookies = NSHTTPCookie::cookiesWithSetCookieLines_forURL({line}, url_);
  if (!cookies) return;
  for (const id& o : *cookies)
    if (auto c = as<NSHTTPCookie>(o); c && !c->isHTTPOnly())
      NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(c);
}

void WebPage::log(const std::string&) {}

void WebPage::addBridge(const id& object, const std::string& name) {
  if (!object || name.empty()) return;
  for (auto& [n, o] : bridges_)
    if (n == name) {
      o = object;
      return;
    }
  bridges_.emplace_back(name, object);
  script_->defineBridge(name);
}

SEL WebPage::selectorFor(const id& object, const std::string& member, size_t arity) const {
  if (member.empty() || member.find(':') != std::string::npos) return SEL();
  std::string sel = member;
  if (arity > 0) {
    // "a_b" with two arguments is "a:b:"; one argument is "member:".
    size_t parts = 1 + static_cast<size_t>(std::count(member.begin(), member.end(), '_'));
    if (parts == arity && arity > 1) {
      std::replace(sel.begin(), sel.end(), '_', ':');
      sel += ':';
    } else {
      sel += ':';
    }
  }
  SEL s(sel);
  return object->respondsToSelector(s) ? s : SEL();
}

bool WebPage::bridgeHas(const std::string& object, const std::string& member) {
  for (auto& [n, o] : bridges_) {
    if (n != object) continue;
    for (size_t arity = 0; arity <= 4; ++arity)
      if (selectorFor(o, member, arity)) return true;
  }
  return false;
}

std::string WebPage::bridgeCall(const std::string& object, const std::string& member,
                                const std::vector<std::string>& jsonArgs, bool* isJson) {
  *isJson = true;
  for (auto& [n, o] : bridges_) {
    if (n != object) continue;
    SEL sel = selectorFor(o, member, jsonArgs.size());
    if (!sel) return "";
    std::vector<std::any> args;
    for (const std::string& a : jsonArgs) {
      auto data = NSData::dataWithBytes_length(a.data(), a.size());
      id v = NSJSONSerialization::JSONObjectWithData_options_error(data, 4 /* fragments */, nullptr);
      if (as<NSArray>(v) || as<NSDictionary>(v)) v = NS(a);  // containers go in as their JSON text
      if (isKind<NSNull>(v)) v = nullptr;
      args.emplace_back(v);
    }
    id keep = o;
    bool found = false;
    std::any r = keep->invokeSelector(sel, args, &found);
    if (!found || !r.has_value()) return "";
    id result;
    if (auto* p = std::any_cast<id>(&r)) result = *p;
    else if (auto* b = std::any_cast<bool>(&r)) return *b ? "true" : "false";
    else if (auto* i = std::any_cast<long long>(&r)) return std::to_string(*i);
    else if (auto* l = std::any_cast<long>(&r)) return std::to_string(*l);
    else if (auto* n = std::any_cast<int>(&r)) return std::to_string(*n);
    else if (auto* u = std::any_cast<unsigned long>(&r)) return std::to_string(*u);
    else if (auto* d = std::any_cast<double>(&r)) return JsonText(*d);
    if (auto s = as<NSString>(result)) {
      *isJson = false;
      return U(s);
    }
    if (auto num = as<NSNumber>(result)) return U(num->stringValue());
    return "";
  }
  return "";
}

// ---------------------------------------------------------------- touches

namespace {
std::string TouchList(const std::map<uintptr_t, CGPoint>& pts, double scrollY) {
  std::string s = "[";
  bool first = true;
  for (auto& [id, p] : pts) {
    if (!first) s += ",";
    first = false;
    s += "{\"identifier\":" + std::to_string(id % 1000000) + ",\"pageX\":" + JsonText(p.x) +
         ",\"pageY\":" + JsonText(p.y + scrollY) + ",\"clientX\":" + JsonText(p.x) + ",\"clientY\":" + JsonText(p.y) +
         ",\"screenX\":" + JsonText(p.x) + ",\"screenY\":" + JsonText(p.y) + "}";
  }
  return s + "]";
}
}  // namespace

void WebPage::touchesBegan(const std::vector<std::pair<uintptr_t, CGPoint>>& touches) {
  std::map<uintptr_t, CGPoint> changed;
  for (auto& [id, p] : touches) {
    Node* target = elementAt(p.x, p.y + scrollY_);
    touches_[id] = TouchState{p, p, RunLoop::main().now(), false, target};
    changed[id] = p;
  }
  std::map<uintptr_t, CGPoint> all;
  for (auto& [id, t] : touches_) all[id] = t.last;
  const std::string json = "{\"touches\":" + TouchList(all, scrollY_) + ",\"targetTouches\":" + TouchList(all, scrollY_) +
                           ",\"changedTouches\":" + TouchList(changed, scrollY_) + "}";
  auto keep = touches_.begin()->second.target ? touches_.begin()->second.target->ref() : nullptr;
  for (auto& [id, p] : touches) script_->dispatch(touches_[id].target, "touchstart", json);
  if (doc_->version() != laidOut_) scheduleRelayout();
}

void WebPage::touchesMoved(const std::vector<std::pair<uintptr_t, CGPoint>>& touches) {
  std::map<uintptr_t, CGPoint> changed;
  Node* target = nullptr;
  double dy = 0;
  for (auto& [id, p] : touches) {
    auto it = touches_.find(id);
    if (it == touches_.end()) continue;
    if (std::hypot(p.x - it->second.start.x, p.y - it->second.start.y) > kTapSlop) it->second.moved = true;
    if (touches.size() == 1) dy = it->second.last.y - p.y;
    it->second.last = p;
    changed[id] = p;
    target = it->second.target;
  }
  if (changed.empty()) return;
  std::map<uintptr_t, CGPoint> all;
  for (auto& [id, t] : touches_) all[id] = t.last;
  const std::string json = "{\"touches\":" + TouchList(all, scrollY_) + ",\"targetTouches\":" + TouchList(all, scrollY_) +
                           ",\"changedTouches\":" + TouchList(changed, scrollY_) + "}";
  auto keep = target ? target->ref() : nullptr;
  const bool prevented = script_->dispatch(target, "touchmove", json);
  if (!prevented && dy != 0) {
    setScroll(scrollY_ + dy);
    redraw();
  }
  if (doc_->version() != laidOut_) scheduleRelayout();
}

void WebPage::touchesEnded(const std::vector<std::pair<uintptr_t, CGPoint>>& touches, bool cancelled) {
  for (auto& [id, p] : touches) {
    auto it = touches_.find(id);
    if (it == touches_.end()) continue;
    TouchState t = it->second;
    touches_.erase(it);
    std::map<uintptr_t, CGPoint> changed{{id, p}};
    std::map<uintptr_t, CGPoint> rest;
    for (auto& [oid, ot] : touches_) rest[oid] = ot.last;
    const std::string json = "{\"touches\":" + TouchList(rest, scrollY_) + ",\"targetTouches\":" +
                             TouchList(rest, scrollY_) + ",\"changedTouches\":" + TouchList(changed, scrollY_) + "}";
    auto keep = t.target ? t.target->ref() : nullptr;
    const uint64_t gen = generation_;
    const bool prevented = script_->dispatch(t.target, cancelled ? "touchcancel" : "touchend", json);
    if (gen != generation_ || cancelled || prevented || t.moved || !touches_.empty() ||
        RunLoop::main().now() - t.startTime > kTapSeconds)
      continue;
    // A tap: a click, then the link it fell on.
    const std::string at = "{\"clientX\":" + JsonText(p.x) + ",\"clientY\":" + JsonText(p.y) +
                           ",\"pageX\":" + JsonText(p.x) + ",\"pageY\":" + JsonText(p.y + scrollY_) + "}";
    if (script_->dispatch(t.target, "click", at) || gen != generation_) continue;
    for (Node* n = t.target; n; n = n->parent()) {
      if (n->kind() != Node::kElement || n->name() != "a") continue;
      const std::string* h = n->attribute("href");
      if (!h || h->empty()) break;
      if (h->rfind("javascript:", 0) == 0) {
        evaluate(h->substr(11));
        break;
      }
      if ((*h)[0] == '#') break;  // a place on the same page
      if (auto url = resolve(*h)) navigate(NSURLRequest::requestWithURL(url), UIWebViewNavigationTypeLinkClicked);
      break;
    }
  }
  if (doc_ && doc_->version() != laidOut_) scheduleRelayout();
}

// The view showing the page: it paints when it is displayed, so a page
// laid out and never shown is never drawn.
class PageView : public UIView {
  NS_CLASS(PageView, UIView)
 public:
  PageView() { implements(&CALayerDelegate::displayLayer); }
  Weak<UIWebView> web;
  void displayLayer(const Ref<CALayer>&) override {
    auto v = web.lock();
    if (v && v->page()) v->page()->paint();
  }
};

}  // namespace web

// ---------------------------------------------------------------- view

UIWebView::UIWebView() = default;
UIWebView::~UIWebView() = default;

Ref<UIWebView> UIWebView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setBackgroundColor(UIColor::whiteColor());
  auto content = web::PageView::alloc();
  content->web = std::static_pointer_cast<UIWebView>(self());
  content_ = content->initWithFrame(bounds());
  content_->setUserInteractionEnabled(false);
  addSubview(content_);
  setMultipleTouchEnabled(true);
  page_ = std::make_unique<web::WebPage>(this);
  return self();
}

void UIWebView::loadRequest(const Ref<NSURLRequest>& request) {
  if (!request) return;
  request_ = request;  // the app's own request: a file's folder becomes the base
  page_->navigate(request, UIWebViewNavigationTypeOther);
}

void UIWebView::loadHTMLString_baseURL(const Ref<NSString>& html, const Ref<NSURL>& baseURL) {
  page_->loadString(html ? html->UTF8String() : "", baseURL);
}

void UIWebView::loadData_MIMEType_textEncodingName_baseURL(const Ref<NSData>& data, const Ref<NSString>&,
                                                           const Ref<NSString>&, const Ref<NSURL>& baseURL) {
  page_->loadString(data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : "", baseURL);
}

void UIWebView::stopLoading() { page_->stop(); }

void UIWebView::reload() {
  if (request_) page_->navigate(request_, UIWebViewNavigationTypeReload);
}

bool UIWebView::isLoading() const { return page_->loading(); }

Ref<NSString> UIWebView::stringByEvaluatingJavaScriptFromString(const Ref<NSString>& script) {
  if (!script) return ""_ns;
  return NSString::stringWithUTF8String(page_->evaluate(script->UTF8String()).c_str());
}

void UIWebView::addScriptObject_name(const id& object, const Ref<NSString>& name) {
  if (name) page_->addBridge(object, name->UTF8String());
}

CGSize UIWebView::contentSize() const { return CGSizeMake(bounds().size.width, page_->contentHeight()); }
CGPoint UIWebView::contentOffset() const { return CGPointMake(0, page_->scroll()); }
void UIWebView::setContentOffset(CGPoint offset) { page_->scrollTo(0, offset.y); }

void UIWebView::layoutSubviews() {
  UIView::layoutSubviews();
  if (page_) {
    page_->relayoutIfNeeded();
    page_->redraw();
  }
}

namespace {
std::vector<std::pair<uintptr_t, CGPoint>> Points(const Ref<NSSet>& touches, const Ref<UIView>& view) {
  std::vector<std::pair<uintptr_t, CGPoint>> out;
  if (!touches) return out;
  auto all = touches->allObjects();
  for (const id& o : *all)
    if (auto t = as<UITouch>(o)) out.emplace_back(reinterpret_cast<uintptr_t>(t.get()), t->locationInView(view));
  return out;
}
}  // namespace

void UIWebView::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  page_->touchesBegan(Points(touches, self()));
}
void UIWebView::touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  page_->touchesMoved(Points(touches, self()));
}
void UIWebView::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  page_->touchesEnded(Points(touches, self()), false);
}
void UIWebView::touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>&) {
  page_->touchesEnded(Points(touches, self()), true);
}
