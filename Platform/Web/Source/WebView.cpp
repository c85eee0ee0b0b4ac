#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIResponder.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/Web/Header/UIWebView.h"
#include "Platform/Web/Source/WebPage.h"

namespace web {
using NSString_NSStringDrawing::drawAtPoint_withAttributes;
using NSString_NSStringDrawing::drawInRect_withAttributes;
using NSString_NSStringDrawing::sizeWithAttributes;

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

// The page's scheme, host and port (the default port when none is named).
std::string Origin(const Ref<NSURL>& url) {
  if (!url) return "";
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https") return "";
  auto port = url->port();
  const long p = port ? static_cast<long>(port->integerValue()) : (scheme == "https" ? 443 : 80);
  return scheme + "://" + Lower(U(url->host())) + ":" + std::to_string(p);
}

std::string FormEncode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// The page's history keeps this many entries (the oldest go first).
constexpr size_t kMaxHistory = 100;


// What a main-frame answer becomes: only HTML and XHTML are documents;
// plain text is shown as text; anything else (JSON, data, pictures) is
// refused as a browser would, never read as markup.
enum class AnswerKind { kPage, kText, kRefused };

AnswerKind KindOf(const Ref<NSURLResponse>& response) {
  // The app's own files and blank pages, and answers that name no type.
  if (!response || !response->MIMEType() || response->MIMEType()->length() == 0) return AnswerKind::kPage;
  const std::string type = Lower(U(response->MIMEType()));
  if (type == "text/html" || type == "application/xhtml+xml") return AnswerKind::kPage;
  if (type == "text/plain") return AnswerKind::kText;
  return AnswerKind::kRefused;
}

// Plain text as a document of one preformatted block, every byte of
// markup escaped.
std::string TextDocument(const std::string& text, const Ref<NSString>& encoding) {
  std::string charset;
  for (char c : U(encoding))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':') charset += c;
  std::string out = "<!DOCTYPE html><html><head><meta charset=\"" + (charset.empty() ? std::string("utf-8") : charset) +
                    "\"></head><body><pre style=\"white-space: pre-wrap; font-family: monospace\">";
  out.reserve(out.size() + text.size() + text.size() / 8 + 32);
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out + "</pre></body></html>";
}

}  // namespace

// Edits a form's text control in a native field laid over it; what is
// typed goes into the control's value at once.
class FormEditor : public NSObject, public UITextFieldDelegate, public UITextViewDelegate {
  NS_CLASS(FormEditor, NSObject)
 public:
  FormEditor() {
    implements(&UITextFieldDelegate::textField_shouldChangeCharactersInRange_replacementString,
               &UITextFieldDelegate::textFieldShouldReturn, &UITextViewDelegate::textViewDidChange);
  }
  WebPage* page = nullptr;
  bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>& f, NSRange range,
                                                                 const Ref<NSString>& with) override {
    auto now = f->text() ? f->text() : ""_ns;
    if (range.location + range.length > now->length()) return true;
    if (page) page->editorChanged(U(now->stringByReplacingCharactersInRange_withString(range, with ? with : ""_ns)));
    return true;
  }
  bool textFieldShouldReturn(const Ref<UITextField>&) override {
    if (page) page->editorReturned();
    return false;
  }
  void textViewDidChange(const Ref<UITextView>& v) override {
    if (page) page->editorChanged(U(v->text()));
  }
};

WebPage::WebPage(UIWebView* view) : view_(view) {
  editor_ = FormEditor::new_();
  editor_->page = this;
  freshPage();
}

WebPage::~WebPage() {
  editor_->page = nullptr;
  if (field_) field_->setDelegate(Weak<UITextFieldDelegate>());
  if (area_) area_->setDelegate(Weak<UITextViewDelegate>());
  stop();
  for (auto& [id, token] : timers_) RunLoop::main().cancel(token);
  endEditing();
  controls_.clear();  // nodes go before their document
  kept_.reset();
  script_.reset();  // its wrappers hold nodes of the document
  doc_.reset();
}

bool WebPage::untouchedBlank() const {
  const CGSize size = view_->bounds().size;
  return script_ && !script_->touched() && doc_ && doc_->version() == blankVersion_ &&
         size.width == blankSize_.width && size.height == blankSize_.height;
}

void WebPage::keepShownPage(size_t historyIndex) {
  // A load that follows another still pending keeps the page shown before both.
  if (kept_ || !doc_ || untouchedBlank()) return;
  endEditing();
  controls_.clear();
  kept_ = std::make_unique<KeptPage>();
  kept_->script = std::move(script_);
  kept_->doc = std::move(doc_);
  kept_->request = shownRequest_;
  kept_->url = url_;
  kept_->baseFolder = baseFolder_;
  kept_->scrollY = scrollY_;
  kept_->history = history_;
  kept_->historyIndex = historyIndex;
  kept_->blankVersion = blankVersion_;
  kept_->blankSize = blankSize_;
}

void WebPage::restoreShownPage() {
  if (!kept_) return;
  std::unique_ptr<KeptPage> k = std::move(kept_);
  // What the pending page set up goes.
  endEditing();
  requests_.clear();
  scrollPrevented_ = false;
  for (auto& [id, token] : timers_) RunLoop::main().cancel(token);
  timers_.clear();
  touches_.clear();
  controls_.clear();
  layoutIds_.clear();
  idNodes_.clear();
  script_.reset();
  doc_ = std::move(k->doc);
  script_ = std::move(k->script);
  for (auto& [name, object] : bridges_) script_->defineBridge(name);
  view_->request_ = shownRequest_ = k->request;
  url_ = k->url;
  baseFolder_ = k->baseFolder;
  history_ = std::move(k->history);
  historyIndex_ = k->historyIndex;
  blankVersion_ = k->blankVersion;
  blankSize_ = k->blankSize;
  laidOut_ = ~uint64_t{0};
  scrollY_ = k->scrollY;
  relayoutIfNeeded();
}

void WebPage::freshPage() {
  endEditing();
  requests_.clear();
  scrollPrevented_ = false;
  for (auto& [id, token] : timers_) RunLoop::main().cancel(token);
  timers_.clear();
  touches_.clear();
  controls_.clear();
  layoutIds_.clear();
  idNodes_.clear();
  // A view loads right after it is made: the blank page it was made with
  // serves as long as nothing has run in it and its size is the one its
  // script read, sparing a second script engine per load.
  const CGSize size = view_->bounds().size;
  if (!untouchedBlank()) {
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
  if (auto sv = view_->scrollView()) {
    sv->stopMotion();
    sv->setContentOffset(CGPointZero);
  }
}

void WebPage::stop() {
  for (uint64_t t : loads_) NSURLConnection::cancelLoad(t);
  loads_.clear();
  ++generation_;
  loading_ = false;
  hopRefused_ = false;
  redirected_ = nullptr;
}

void WebPage::stopLoading() {
  stop();
  kept_.reset();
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

void WebPage::fetch(const Ref<NSURL>& url, Fetched done, const Ref<NSURLRequest>& asked) {
  const std::string scheme = SchemeOf(url);
  const uint64_t gen = generation_;
  auto later = [this, gen, done](const Ref<NSData>& d, const Ref<NSError>& e) {
    RunLoop::main().post([this, gen, done, d, e] {
      if (gen == generation_) done(d, e, nullptr);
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
  Ref<NSMutableURLRequest> request;
  if (asked) request = std::static_pointer_cast<NSMutableURLRequest>(asked->mutableCopy());
  if (!request) request = NSMutableURLRequest::requestWithURL(url);
  if (url_) request->setMainDocumentURL(url_);
  if (asked) {
    // The main frame's redirects are asked of the delegate before they are followed.
    Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
    request->setRedirectRequestPolicy([this, weak, gen](const Ref<NSURLRequest>& next, NSInteger) {
      auto v = weak.lock();
      if (!v || v->page() != this || gen != generation_) return false;
      const bool go = askDelegate(next, UIWebViewNavigationTypeOther);
      if (gen != generation_) return false;
      if (go) redirected_ = next;
      else hopRefused_ = true;
      return go;
    });
  }
  loads_.push_back(NSURLConnection::load(
      request, [this, gen, done](const Ref<NSURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>& e) {
        if (gen == generation_) done(d, e, r);
      }));
}

bool WebPage::askDelegate(const Ref<NSURLRequest>& request, NSInteger type) {
  auto me = view_->self();
  auto d = view_->delegate().lock();
  return !(d && d->respondsTo(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType) &&
           !d->webView_shouldStartLoadWithRequest_navigationType(me, request, type));
}

bool WebPage::deferIfScripting(std::function<void()> later) {
  if (!script_ || !script_->running()) return false;
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  RunLoop::main().post([weak, later] {
    if (auto v = weak.lock(); v && v->page()) later();
  });
  return true;
}

void WebPage::record(HistoryEntry entry) {
  if (!history_.empty()) history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(historyIndex_) + 1, history_.end());
  history_.push_back(std::move(entry));
  // The app's strings are kept to show again: at most the page cap in all.
  size_t bytes = 0;
  for (auto& e : history_) bytes += e.html.size();
  while (history_.size() > 1 && (history_.size() > kMaxHistory || bytes > kMaxHtmlBytes)) {
    bytes -= history_.front().html.size();
    history_.erase(history_.begin());
  }
  historyIndex_ = history_.size() - 1;
}

bool WebPage::canGo(int steps) const {
  if (history_.empty() || steps == 0) return false;
  const long long at = static_cast<long long>(historyIndex_) + steps;
  return at >= 0 && at < static_cast<long long>(history_.size());
}

void WebPage::go(int steps) {
  if (!canGo(steps)) return;
  if (deferIfScripting([this, steps] { go(steps); })) return;
  const size_t at = static_cast<size_t>(static_cast<long long>(historyIndex_) + steps);
  HistoryEntry entry = history_[at];
  if (!askDelegate(entry.request, UIWebViewNavigationTypeBackForward)) return;
  const size_t shown = historyIndex_;
  historyIndex_ = at;
  if (entry.isString) startString(entry.html, entry.base, false);
  else startLoad(entry.request, UIWebViewNavigationTypeBackForward, false, static_cast<long long>(shown));
}

void WebPage::historyGo(int steps) {
  // As with location, the step happens after the script returns.
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  const uint64_t gen = generation_;
  RunLoop::main().post([weak, steps, gen] {
    auto v = weak.lock();
    if (v && v->page() && v->page()->generation_ == gen) v->page()->go(steps);
  });
}

bool WebPage::navigate(const Ref<NSURLRequest>& request, NSInteger type) { return startLoad(request, type, true); }

bool WebPage::startLoad(const Ref<NSURLRequest>& request, NSInteger type, bool ask, long long shownIndex) {
  if (!request || !request->URL()) return false;
  if (deferIfScripting([this, request, type, ask, shownIndex] { startLoad(request, type, ask, shownIndex); }))
    return true;
  auto me = view_->self();
  if (ask && !askDelegate(request, type)) return false;
  const Ref<NSURL> url = request->URL();
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "about") {
    // Nothing starts for other schemes: the load fails.
    fail(Error(UIWebViewErrorCannotShowURL, "the view does not load this kind of address", url));
    return false;
  }
  stop();
  keepShownPage(shownIndex >= 0 ? static_cast<size_t>(shownIndex) : historyIndex_);
  if (scheme == "file" && type == UIWebViewNavigationTypeOther && !loading_ && request == view_->request_) {
    // The app's own file: its folder becomes the page's.
    const std::string p = U(url->path());
    baseFolder_ = p.substr(0, p.rfind('/'));
  }
  if (ask && type != UIWebViewNavigationTypeReload && type != UIWebViewNavigationTypeBackForward)
    record(HistoryEntry{request, false, {}, nullptr});
  view_->request_ = shownRequest_ = request;
  url_ = url;
  loading_ = true;
  freshPage();
  sendOptional(view_->delegate(), &UIWebViewDelegate::webViewDidStartLoad, me);
  fetch(url, [this, url](const Ref<NSData>& data, const Ref<NSError>& error, const Ref<NSURLResponse>& response) {
    const bool refused = hopRefused_;
    hopRefused_ = false;
    const AnswerKind kind = refused || error || !data ? AnswerKind::kPage : KindOf(response);
    // An answer that is no page leaves the page shown before, as a download would.
    if (refused || kind == AnswerKind::kRefused) restoreShownPage();
    kept_.reset();
    if (auto to = std::exchange(redirected_, nullptr); to && !refused && kind != AnswerKind::kRefused) {
      // The page is where the redirects led: its links resolve from there.
      url_ = to->URL();
      view_->request_ = shownRequest_ = to;
    }
    if (error || !data) {
      fail(error ? error : Error(UIWebViewErrorCannotShowURL, "nothing came back", url));
      return;
    }
    if (kind == AnswerKind::kRefused) {
      fail(Error(UIWebViewErrorCannotShowMIMEType, "the view does not show this kind of answer", url));
      return;
    }
    if (data->length() > kMaxHtmlBytes) {
      fail(Error(UIWebViewErrorTooLarge, "the page is larger than 8 MB", url));
      return;
    }
    std::string bytes(static_cast<const char*>(data->bytes()), data->length());
    if (kind == AnswerKind::kText) bytes = TextDocument(bytes, response->textEncodingName());
    install(bytes, url);
  }, request);
  return true;
}

void WebPage::loadString(const std::string& html, const Ref<NSURL>& base) { startString(html, base, true); }

void WebPage::startString(const std::string& html, const Ref<NSURL>& base, bool ask) {
  if (deferIfScripting([this, html, base, ask] { startString(html, base, ask); })) return;
  Ref<NSURL> url = base ? base : NSURL::URLWithString("about:blank"_ns);
  auto request = NSURLRequest::requestWithURL(url);
  auto me = view_->self();
  if (ask && !askDelegate(request, UIWebViewNavigationTypeOther)) return;
  stop();
  kept_.reset();
  if (ask) record(HistoryEntry{request, true, html.size() <= kMaxHtmlBytes ? html : std::string(), base});
  baseFolder_.clear();
  if (base && base->isFileURL()) {
    std::string p = U(base->path());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    baseFolder_ = p;
  }
  view_->request_ = shownRequest_ = request;
  url_ = url;
  loading_ = true;
  freshPage();
  sendOptional(view_->delegate(), &UIWebViewDelegate::webViewDidStartLoad, me);
  const uint64_t gen = generation_;
  // The view may be gone by the next turn: the page goes with it.
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  if (html.size() > kMaxHtmlBytes) {
    RunLoop::main().post([weak, gen, url] {
      auto v = weak.lock();
      auto* page = v ? v->page() : nullptr;
      if (page && gen == page->generation_)
        page->fail(Error(UIWebViewErrorTooLarge, "the page is larger than 8 MB", url));
    });
    return;
  }
  RunLoop::main().post([weak, gen, html, url] {
    auto v = weak.lock();
    auto* page = v ? v->page() : nullptr;
    if (page && gen == page->generation_) page->install(html, url);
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
    fetch(NSURL::URLWithString(NS(abs)), [this, name, absCopy, scriptCopy](const Ref<NSData>& d, const Ref<NSError>& e,
                                                                         const Ref<NSURLResponse>&) {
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
  // Inside a script the ask is made before the script goes on (the app may
  // answer by evaluating in the page from the delegate); a frame of the
  // page's own markup is asked about on the next turn. Frames' content is
  // not shown.
  // An answer that sets a frame's source again asks again, to a few levels;
  // deeper ones wait for the next turn.
  if (script_ && script_->running() && frameAskDepth_ < kMaxFrameAskDepth) {
    auto keep = frame->ref();
    ++frameAskDepth_;
    askDelegate(NSURLRequest::requestWithURL(url), UIWebViewNavigationTypeOther);
    --frameAskDepth_;
    return;
  }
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
  controls_.clear();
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
    if (n->name() == "input" || n->name() == "select" || n->name() == "textarea" || n->name() == "button") {
      std::string id;
      if (const std::string* real = n->attribute("id"); real && !real->empty() && !idNodes_.count(*real)) id = *real;
      else id = "qv-" + std::to_string(n->serial());
      layoutIds_[n] = id;
      idNodes_[id] = const_cast<Node*>(n);
      serializeControl(n, id, &out);
      if (n->name() != "button") controls_.push_back(const_cast<Node*>(n)->ref());
      if (n->name() == "button") {
        for (auto& c : n->children()) put(c.get());
        out += "</span>";
      }
      return;
    }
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

namespace {
constexpr double kControlFont = 15;

std::string ControlKind(const Node* n) {
  if (n->name() != "input") return n->name();
  const std::string* t = n->attribute("type");
  const std::string type = t ? Lower(*t) : std::string();
  if (type == "hidden" || type == "checkbox" || type == "radio" || type == "password") return type;
  if (type == "submit" || type == "button" || type == "reset" || type == "image") return "submit";
  if (type == "file") return "hidden";  // files are not sent
  return "text";
}

std::string Attr(const Node* n, const char* k) {
  const std::string* v = n->attribute(k);
  return v ? *v : std::string();
}

std::string ButtonLabel(const Node* n) {
  std::string label = Attr(n, "value");
  if (label.empty() && !n->attribute("value")) {
    const std::string type = Lower(Attr(n, "type"));
    label = type == "reset" ? "Reset" : type == "button" ? "" : "Submit";
  }
  return label;
}

Ref<NSDictionary> ControlText(double r, double g, double b) {
  return NSDictionary::of({{NSFontAttributeName, UIFont::systemFontOfSize(kControlFont)},
                           {NSForegroundColorAttributeName, UIColor::colorWithRed_green_blue_alpha(r, g, b, 1)}});
}
}  // namespace

void WebPage::serializeControl(const Node* n, const std::string& id, std::string* out) const {
  const std::string kind = ControlKind(n);
  if (kind == "button") {  // its content is laid out as the page's own
    *out += "<span id=\"" + id +
            "\" style=\"background-color:#e5e5ea;padding:3px 12px;font-family:sans-serif;font-size:15px;color:#000000;" +
            Escaped(Attr(n, "style")) + "\">";
    return;
  }
  if (kind == "hidden") return;
  double w = 160, h = 27;
  if (kind == "text" || kind == "password") {
    const int size = std::clamp(std::atoi(Attr(n, "size").c_str()), 0, 200);
    if (size > 0) w = size * 8 + 12;
  } else if (kind == "checkbox" || kind == "radio") {
    w = h = 16;
  } else if (kind == "submit") {
    w = std::ceil(sizeWithAttributes(NS(ButtonLabel(n)), ControlText(0, 0, 0)).width) + 26;
  } else if (kind == "select") {
    double widest = 40;
    std::vector<Node*> options;
    doc_->querySelectorAll(const_cast<Node*>(n), "option", &options, false);
    for (size_t i = 0; i < options.size() && i < 200; ++i)
      widest = std::max(widest, sizeWithAttributes(NS(options[i]->textContent()), ControlText(0, 0, 0)).width);
    w = std::min(std::ceil(widest) + 34, 300.0);
  } else if (kind == "textarea") {
    const int rows = std::clamp(std::atoi(Attr(n, "rows").c_str()), 1, 50);
    const int cols = std::clamp(std::atoi(Attr(n, "cols").c_str()), 0, 200);
    w = cols > 0 ? cols * 8 + 12 : 240;
    h = rows * 19 + 8;
  }
  // A width the page's style gives wins.
  for (auto& [k, v] : std::vector<std::pair<std::string, double*>>{{"width", &w}, {"height", &h}}) {
    const std::string style = Lower(Attr(n, "style"));
    const size_t at = style.find(k + ":");
    if (at != std::string::npos && (at == 0 || style[at - 1] == ';' || style[at - 1] == ' ')) {
      const double px = std::atof(style.c_str() + at + k.size() + 1);
      if (px >= 4 && px <= 2000) *v = px;
    }
  }
  // A run of unbreakable spaces holds the control's place (the layout has
  // no inline blocks; padding takes no room in a line), in a size that
  // makes the line as tall as the control; the control is drawn over it.
  const double font = std::clamp(std::round(h / 1.25), 8.0, 200.0);
  static const double perPoint = [] {
    const double wide = sizeWithAttributes(NS("\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0"),
                                           NSDictionary::of({{NSFontAttributeName, UIFont::systemFontOfSize(100)}}))
                            .width;
    return wide > 0 ? wide / 1000.0 : 0.28;
  }();
  const int spaces = std::clamp(static_cast<int>(std::lround(w / (font * perPoint))), 1, 400);
  std::string run;
  for (int i = 0; i < spaces; ++i) run += "\u00A0";
  char style[160];
  std::snprintf(style, sizeof style, "font-family:sans-serif;font-size:%dpx;line-height:%dpx;vertical-align:middle",
                static_cast<int>(font), static_cast<int>(std::round(h)));
  *out += "<span id=\"" + id + "\" style=\"" + style + "\">" + run + "</span>";
  if (kind == "checkbox" || kind == "radio") *out += "\u00A0";  // room before its label
  else *out += "\u200B";
}

// The controls drawn over the laid-out page, as the phone's own.
void WebPage::paintControls(const CGContextRef& c) {
  UIGraphicsPushContext(c);
  for (auto& held : controls_) {
    Node* n = held.get();
    if (!n->connected()) continue;
    const std::string kind = ControlKind(n);
    if (kind == "hidden") continue;
    const bool edited = n == editing_.get();  // its editor shows its text
    auto it = layoutIds_.find(n);
    ElementBox box;
    if (it == layoutIds_.end() || !layout_.box(it->second, &box)) continue;
    const CGRect r = CGRectMake(box.border.x, box.border.y, box.border.w, box.border.h);
    if (r.size.width <= 0 || r.size.height <= 0 || r.origin.y > scrollY_ + view_->bounds().size.height ||
        r.origin.y + r.size.height < scrollY_)
      continue;
    const bool disabled = n->attribute("disabled") != nullptr;
    const double ink = disabled ? 0.55 : 0;
    CGContextSetLineWidth(c, 1);
    CGContextSetRGBStrokeColor(c, 0.56, 0.56, 0.58, 1);
    const CGRect inset = CGRectInset(r, 0.5, 0.5);
    if (kind == "checkbox" || kind == "radio") {
      const bool on = n->attribute("checked") != nullptr;
      CGContextSetRGBFillColor(c, 1, 1, 1, 1);
      if (kind == "radio") {
        CGContextFillEllipseInRect(c, inset);
        CGContextStrokeEllipseInRect(c, inset);
        if (on) {
          CGContextSetRGBFillColor(c, 0, 0.48, 1, 1);
          CGContextFillEllipseInRect(c, CGRectInset(r, 4, 4));
        }
      } else {
        if (on) CGContextSetRGBFillColor(c, 0, 0.48, 1, 1);
        CGContextFillRect(c, inset);
        CGContextStrokeRect(c, inset);
        if (on) {
          CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
          CGContextSetLineWidth(c, 2);
          CGContextMoveToPoint(c, r.origin.x + 3.5, r.origin.y + 8);
          CGContextAddLineToPoint(c, r.origin.x + 6.5, r.origin.y + 11.5);
          CGContextAddLineToPoint(c, r.origin.x + 12.5, r.origin.y + 4.5);
          CGContextStrokePath(c);
        }
      }
      continue;
    }
    if (kind == "submit") {
      CGContextSetRGBFillColor(c, 0.9, 0.9, 0.92, 1);
      CGContextFillRect(c, inset);
      CGContextStrokeRect(c, inset);
      auto label = NS(ButtonLabel(n));
      auto attrs = ControlText(ink, ink, ink);
      const CGSize size = sizeWithAttributes(label, attrs);
      drawAtPoint_withAttributes(label, CGPointMake(r.origin.x + (r.size.width - size.width) / 2,
                                                    r.origin.y + (r.size.height - size.height) / 2), attrs);
      continue;
    }
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, inset);
    CGContextStrokeRect(c, inset);
    std::string text;
    if (kind == "textarea") text = n->textContent();
    else if (kind == "select") {
      std::vector<Node*> options;
      doc_->querySelectorAll(n, "option", &options, false);
      Node* chosen = options.empty() ? nullptr : options[0];
      for (Node* o : options)
        if (o->attribute("selected")) {
          chosen = o;
          break;
        }
      if (chosen) text = chosen->textContent();
    } else {
      text = Attr(n, "value");
      if (kind == "password") {
        std::string dots;
        for (unsigned char ch : text)
          if ((ch & 0xC0) != 0x80) dots += "\u2022";
        text = dots;
      }
    }
    auto attrs = ControlText(ink, ink, ink);
    if (text.empty() && kind != "select") {
      text = Attr(n, "placeholder");
      attrs = ControlText(0.63, 0.63, 0.65);
    }
    if (edited) continue;
    CGContextSaveGState(c);
    CGContextClipToRect(c, CGRectInset(r, 1, 1));
    if (kind == "textarea") {
      // Line by line, as typed (long lines are cut at the border).
      double y = r.origin.y + 4;
      size_t from = 0;
      for (int lines = 0; from <= text.size() && y < r.origin.y + r.size.height && lines < 200; ++lines) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        auto line = NS(text.substr(from, end - from));
        drawAtPoint_withAttributes(line, CGPointMake(r.origin.x + 6, y), attrs);
        y += 19;
        from = end + 1;
      }
    } else {
      const CGSize size = sizeWithAttributes(NS(text.empty() ? "x" : text), attrs);
      drawAtPoint_withAttributes(NS(text), CGPointMake(r.origin.x + 6, r.origin.y + (r.size.height - size.height) / 2),
                                 attrs);
    }
    CGContextRestoreGState(c);
    if (kind == "select") {
      CGContextSetRGBFillColor(c, 0.3, 0.3, 0.32, 1);
      const double x = r.origin.x + r.size.width - 16, y = r.origin.y + r.size.height / 2 - 2;
      CGContextMoveToPoint(c, x, y);
      CGContextAddLineToPoint(c, x + 9, y);
      CGContextAddLineToPoint(c, x + 4.5, y + 5);
      CGContextClosePath(c);
      CGContextFillPath(c);
    }
  }
  UIGraphicsPopContext();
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
  if (auto sv = view_->scrollView())
    sv->setContentSize(CGSizeMake(view_->bounds().size.width, layout_.contentHeight()));
  setScroll(scrollY_);
  redraw();
  if (editing_) edit(editing_.get());  // the editor follows its control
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
  // The drawn part follows the scroll view's offset: only what shows is
  // drawn, and past an edge (a bounce) the background shows.
  content->setFrame(CGRectMake(0, scrollY_, b.size.width, b.size.height));
  content->layer()->setNeedsDisplay();
}

namespace {

// A frame is as large as the view (4 MB on a phone) and one is made at every
// scroll step and for every page shown. The last one let go is kept for the
// next of its size, mapped apart from the heap: freed to the heap its pages
// went back to the system and the next frame faulted every one in again,
// and kept in the heap it would hold the heap's top up. Under the address
// sanitizer frames are heap blocks, so that writes past one are caught.
void* MapFrame(size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  return std::malloc(bytes);
#else
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
#endif
}

void UnmapFrame(void* p, size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)bytes;
  std::free(p);
#else
  munmap(p, bytes);
#endif
}

class FrameBuffers {
 public:
  void* take(size_t bytes) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (spare_ && spareBytes_ == bytes) {
        void* p = spare_;
        spare_ = nullptr;
        return p;
      }
    }
    return MapFrame(bytes);
  }
  void give(void* p, size_t bytes) {
    void* drop = p;
    size_t dropBytes = bytes;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (bytes <= kMaxKept) {
        std::swap(drop, spare_);
        std::swap(dropBytes, spareBytes_);
      }
    }
    if (drop) UnmapFrame(drop, dropBytes);
  }
  void trim() {
    void* drop = nullptr;
    size_t dropBytes = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      std::swap(drop, spare_);
      std::swap(dropBytes, spareBytes_);
    }
    if (drop) UnmapFrame(drop, dropBytes);
  }

 private:
  static constexpr size_t kMaxKept = size_t{32} << 20;
  std::mutex lock_;
  void* spare_ = nullptr;
  size_t spareBytes_ = 0;
};

FrameBuffers& Frames() {
  static FrameBuffers* frames = new FrameBuffers;  // outlives the images of views torn down at exit
  return *frames;
}

}  // namespace

void WebPage::paint() {
  const CGRect b = view_->bounds();
  const double scale = UIScreen::mainScreen()->scale();
  const int pw = static_cast<int>(b.size.width * scale + 0.5), ph = static_cast<int>(b.size.height * scale + 0.5);
  auto content = view_->contentView();
  if (pw <= 0 || ph <= 0) return;
  const size_t stride = static_cast<size_t>(pw) * 4;
  const size_t bytes = stride * static_cast<size_t>(ph);
  void* pixels = Frames().take(bytes);
  if (!pixels) return;
  const bool opaque = view_->isOpaque();
  layout_.render(0, scrollY_, b.size.width, b.size.height, scale, static_cast<uint8_t*>(pixels),
                 static_cast<int>(stride), opaque);
  if (!controls_.empty()) {
    if (auto c = CGBitmapContextCreate(pixels, static_cast<size_t>(pw), static_cast<size_t>(ph), 8, stride,
                                       CGColorSpaceCreateDeviceRGB(), 0x2002)) {
      // Top-left origin, y down, in page points.
      CGContextTranslateCTM(c, 0, ph);
      CGContextScaleCTM(c, scale, -scale);
      CGContextTranslateCTM(c, 0, -scrollY_);
      paintControls(c);
    }
  }
  auto image = CGImageCreateByAdoptingPixels(pixels, static_cast<size_t>(pw), static_cast<size_t>(ph), stride, 0x2002,
                                             [bytes](void* p) { Frames().give(p, bytes); });
  if (!image) {
    Frames().give(pixels, bytes);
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
  scrollY_ = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, maxY);
  auto sv = view_->scrollView();
  if (sv && !sv->isDragging() && !sv->isMoving() && sv->contentOffset().y != scrollY_)
    sv->setContentOffset(CGPointMake(0, scrollY_));
}

void WebPage::scrollViewMoved() {
  auto sv = view_->scrollView();
  if (!sv) return;
  const double maxY = std::max(0.0, layout_.contentHeight() - view_->bounds().size.height);
  const double y = std::clamp(sv->contentOffset().y, 0.0, maxY);
  if (y == scrollY_) return;
  scrollY_ = y;
  redraw();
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

// ---------------------------------------------------------------- forms

void WebPage::submitForm(Node* form, Node* submitter) {
  if (!form || !form->connected()) return;
  auto attr = [](const Node* n, const char* k) {
    const std::string* v = n->attribute(k);
    return v ? *v : std::string();
  };
  // The successful controls, in document order.
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<Node*> controls;
  doc_->querySelectorAll(form, "input, select, textarea, button", &controls, false);
  for (Node* c : controls) {
    const std::string name = attr(c, "name");
    if (name.empty() || c->attribute("disabled")) continue;
    const std::string type = Lower(attr(c, "type"));
    if (c->name() == "textarea") {
      fields.emplace_back(name, c->textContent());
    } else if (c->name() == "select") {
      std::vector<Node*> options;
      doc_->querySelectorAll(c, "option", &options, false);
      Node* chosen = nullptr;
      for (Node* o : options)
        if (o->attribute("selected")) {
          chosen = o;
          if (!c->attribute("multiple")) break;
          fields.emplace_back(name, o->attribute("value") ? attr(o, "value") : o->textContent());
        }
      if (c->attribute("multiple")) continue;
      if (!chosen && !options.empty()) chosen = options[0];
      if (chosen) fields.emplace_back(name, chosen->attribute("value") ? attr(chosen, "value") : chosen->textContent());
    } else if (c->name() == "button" || type == "submit" || type == "image" || type == "reset" || type == "button") {
      const bool submits = c->name() == "button" ? (type.empty() || type == "submit") : (type == "submit" || type == "image");
      if (submits && c == submitter) fields.emplace_back(name, attr(c, "value"));
    } else if (type == "checkbox" || type == "radio") {
      if (c->attribute("checked")) fields.emplace_back(name, c->attribute("value") ? attr(c, "value") : "on");
    } else if (type != "file") {  // files need multipart, which forms here do not send
      fields.emplace_back(name, attr(c, "value"));
    }
  }
  std::string encoded;
  for (auto& [k, v] : fields) {
    if (!encoded.empty()) encoded += '&';
    encoded += FormEncode(k) + "=" + FormEncode(v);
  }
  const std::string action = attr(form, "action");
  auto url = resolve(action.empty() ? href() : action);
  if (!url) return;
  const bool post = Lower(attr(form, "method")) == "post";
  Ref<NSMutableURLRequest> request;
  if (post) {
    request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod("POST"_ns);
    request->setValue_forHTTPHeaderField("application/x-www-form-urlencoded"_ns, "Content-Type"_ns);
    request->setHTTPBody(NSData::dataWithBytes_length(encoded.data(), encoded.size()));
  } else {
    std::string target = U(url->absoluteString());
    const size_t hash = target.find('#');
    if (hash != std::string::npos) target.resize(hash);
    const size_t q = target.find('?');
    if (q != std::string::npos) target.resize(q);
    auto withQuery = NSURL::URLWithString(NS(target + "?" + encoded));
    if (!withQuery) return;
    request = NSMutableURLRequest::requestWithURL(withQuery);
  }
  endEditing();
  // As a link does, the load starts after the script or tap returns.
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  const uint64_t gen = generation_;
  Ref<NSURLRequest> asked = request;
  RunLoop::main().post([weak, asked, gen] {
    auto v = weak.lock();
    if (v && v->page() && v->page()->generation_ == gen)
      v->page()->navigate(asked, UIWebViewNavigationTypeFormSubmitted);
  });
}

void WebPage::edit(Node* control) {
  if (!control || !control->connected()) return;
  const bool area = control->name() == "textarea";
  const bool select = control->name() == "select";
  if (select || control->attribute("readonly")) {
    endEditing();
    return;
  }
  ElementBox box;
  auto it = layoutIds_.find(control);
  if (it == layoutIds_.end() || !layout_.box(it->second, &box)) return;
  auto sv = view_->scrollView();
  // Inside the control's border, its text where the control draws it.
  const CGRect frame = CGRectMake(box.border.x + (area ? 1 : 6), box.border.y + 1, std::max(box.border.w - (area ? 2 : 7), 20.0),
                                  std::max(box.border.h - 2, 20.0));
  const bool same = editing_.get() == control;
  if (!same) endEditing();
  editing_ = control->ref();
  if (!same) redraw();
  if (area) {
    if (!area_) {
      area_ = UITextView::alloc()->initWithFrame(frame);
      area_->setDelegate(std::static_pointer_cast<UITextViewDelegate>(editor_));
    }
    area_->setFrame(frame);
    if (!same) {
      area_->setText(NS(control->textContent()));
      sv->addSubview(area_);
      area_->becomeFirstResponder();
    }
    return;
  }
  if (!field_) {
    field_ = UITextField::alloc()->initWithFrame(frame);
    field_->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(editor_));
    field_->setBackgroundColor(UIColor::whiteColor());
  }
  field_->setFrame(frame);
  if (!same) {
    const std::string* value = control->attribute("value");
    const std::string* type = control->attribute("type");
    field_->setSecureTextEntry(type && Lower(*type) == "password");
    field_->setText(NS(value ? *value : std::string()));
    sv->addSubview(field_);
    field_->becomeFirstResponder();
  }
}

void WebPage::editorChanged(const std::string& text) {
  if (!editing_ || !editing_->connected()) return;
  if (text.size() > kMaxHtmlBytes) return;
  if (editing_->name() == "textarea") {
    editing_->removeAllChildren();
    if (!text.empty())
      if (auto t = doc_->createText(text)) editing_->appendChild(t);
  } else {
    editing_->setAttribute("value", text);
  }
  auto keep = editing_;
  script_->dispatch(keep.get(), "input", "");
  if (doc_->version() != laidOut_) scheduleRelayout();
}

void WebPage::editorReturned() {
  // Enter in a field submits its form, as its first submit button would.
  auto control = editing_;
  if (!control || !control->connected()) return;
  Node* form = nullptr;
  for (Node* p = control->parent(); p; p = p->parent())
    if (p->kind() == Node::kElement && p->name() == "form") {
      form = p;
      break;
    }
  if (!form) return;
  std::vector<Node*> buttons;
  doc_->querySelectorAll(form, "input[type=submit], button", &buttons, false);
  Node* submitter = nullptr;
  for (Node* b : buttons) {
    const std::string* t = b->attribute("type");
    if (b->name() == "input" || !t || Lower(*t) == "submit") {
      submitter = b;
      break;
    }
  }
  auto keepForm = form->ref();
  auto keepSubmitter = submitter ? submitter->ref() : nullptr;
  const uint64_t gen = generation_;
  if (script_->dispatch(form, "submit", "") || gen != generation_) return;  // prevented
  submitForm(form, submitter);
}

void WebPage::endEditing() {
  if (editing_ && view_->contentView()) redraw();  // the control shows its own text again
  editing_.reset();
  if (field_ && field_->superview()) {
    field_->resignFirstResponder();
    field_->removeFromSuperview();
  }
  if (area_ && area_->superview()) {
    area_->resignFirstResponder();
    area_->removeFromSuperview();
  }
}

// ---------------------------------------------------------------- requests

void WebPage::sendRequest(uint32_t rid, const std::string& method, const std::string& target,
                          const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  Weak<UIWebView> weak = std::static_pointer_cast<UIWebView>(view_->self());
  const uint64_t gen = generation_;
  Script* owner = script_.get();
  auto answer = [weak, gen, owner, rid](int status, const std::string& text, const std::string& heads,
                                       const std::string& bodyText) {
    auto v = weak.lock();
    if (!v || !v->page() || v->page()->generation_ != gen || v->page()->script() != owner) return;
    WebPage* p = v->page();
    if (auto it = p->requests_.find(rid); it != p->requests_.end()) {
      p->loads_.erase(std::remove(p->loads_.begin(), p->loads_.end(), it->second), p->loads_.end());
      p->requests_.erase(it);
    }
    owner->answerRequest(rid, status, text, heads, bodyText);
    if (p->document()->version() != p->laidOut_) p->scheduleRelayout();
  };
  auto url = resolve(target);
  static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"};
  const bool knownMethod = std::any_of(std::begin(kMethods), std::end(kMethods), [&](const char* m) { return method == m; });
  // Only the page's own origin: another origin fails without a request.
  if (!url || !knownMethod || Origin(url).empty() || Origin(url) != Origin(url_)) {
    RunLoop::main().post([answer] { answer(0, "", "", ""); });
    return;
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setHTTPMethod(NS(method));
  request->setMainDocumentURL(url_);
  for (auto& [k, v] : headers) {
    if (k.empty() || k.size() > 256 || v.size() > 8192 || k.find_first_of("\r\n:") != std::string::npos ||
        v.find_first_of("\r\n") != std::string::npos)
      continue;
    request->setValue_forHTTPHeaderField(NS(v), NS(k));
  }
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    if (!request->valueForHTTPHeaderField("Content-Type"_ns))
      request->setValue_forHTTPHeaderField("text/plain;charset=UTF-8"_ns, "Content-Type"_ns);
    request->setHTTPBody(NSData::dataWithBytes_length(body.data(), body.size()));
  }
  const uint64_t token = NSURLConnection::load(
      request, [answer](const Ref<NSURLResponse>& response, const Ref<NSData>& data, const Ref<NSError>& error) {
        // An HTTP error status is an answer to the page, not a failure.
        auto http = as<NSHTTPURLResponse>(response);
        if (!http || http->statusCode() <= 0 || (error && !error->domain()->isEqualToString(HTTPStatusErrorDomain))) {
          answer(0, "", "", "");
          return;
        }
        std::string heads;
        if (auto all = http->allHeaderFields()) {
          auto keys = all->allKeys();
          for (const id& k : *keys) {
            auto v = as<NSString>(all->objectForKey(k));
            auto name = as<NSString>(k);
            if (!name || !v || Lower(U(name)) == "set-cookie" || Lower(U(name)) == "set-cookie2") continue;
            heads += U(name) + ": " + U(v) + "\r\n";
          }
        }
        const NSInteger status = http->statusCode();
        answer(static_cast<int>(status), U(NSHTTPURLResponse::localizedStringForStatusCode(status)), heads,
               data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : std::string());
      });
  requests_[rid] = token;
  loads_.push_back(token);
}

void WebPage::abortRequest(uint32_t id) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  NSURLConnection::cancelLoad(it->second);
  loads_.erase(std::remove(loads_.begin(), loads_.end(), it->second), loads_.end());
  requests_.erase(it);
}

// ---------------------------------------------------------------- touches

namespace {
// A touch's node still in the page shown (a touch may outlive its node's
// place in the tree).
bool InDocument(const std::shared_ptr<Node>& n, const Document* doc) {
  return n && doc && n->document() == doc && n->connected();
}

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
  if (touches_.empty()) scrollPrevented_ = false;
  std::map<uintptr_t, CGPoint> changed;
  for (auto& [id, p] : touches) {
    Node* target = elementAt(p.x, p.y + scrollY_);
    touches_[id] = TouchState{p, p, RunLoop::main().now(), false, target ? target->ref() : nullptr};
    changed[id] = p;
  }
  std::map<uintptr_t, CGPoint> all;
  for (auto& [id, t] : touches_) all[id] = t.last;
  const std::string json = "{\"touches\":" + TouchList(all, scrollY_) + ",\"targetTouches\":" + TouchList(all, scrollY_) +
                           ",\"changedTouches\":" + TouchList(changed, scrollY_) + "}";
  const uint64_t gen = generation_;
  for (auto& [id, p] : touches) {
    auto it = touches_.find(id);
    // A handler may have ended the touches or replaced the page.
    if (gen != generation_ || it == touches_.end()) break;
    auto target = it->second.target;
    if (!InDocument(target, doc_.get())) continue;
    if (script_->dispatch(target.get(), "touchstart", json)) scrollPrevented_ = true;
  }
  if (doc_->version() != laidOut_) scheduleRelayout();
}

void WebPage::touchesMoved(const std::vector<std::pair<uintptr_t, CGPoint>>& touches) {
  std::map<uintptr_t, CGPoint> changed;
  std::shared_ptr<Node> target;
  for (auto& [id, p] : touches) {
    auto it = touches_.find(id);
    if (it == touches_.end()) continue;
    if (std::hypot(p.x - it->second.start.x, p.y - it->second.start.y) > kTapSlop) it->second.moved = true;
    it->second.last = p;
    changed[id] = p;
    target = it->second.target;
  }
  if (changed.empty()) return;
  std::map<uintptr_t, CGPoint> all;
  for (auto& [id, t] : touches_) all[id] = t.last;
  const std::string json = "{\"touches\":" + TouchList(all, scrollY_) + ",\"targetTouches\":" + TouchList(all, scrollY_) +
                           ",\"changedTouches\":" + TouchList(changed, scrollY_) + "}";
  // The scroll view drags the page unless a handler prevented it.
  if (InDocument(target, doc_.get()) && script_->dispatch(target.get(), "touchmove", json)) scrollPrevented_ = true;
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
    // A touch whose node left the document (a script replaced it) ends
    // with it: it reaches no handler and makes no tap.
    if (!InDocument(t.target, doc_.get())) continue;
    const uint64_t gen = generation_;
    const bool prevented = script_->dispatch(t.target.get(), cancelled ? "touchcancel" : "touchend", json);
    if (gen != generation_ || cancelled || prevented || t.moved || !touches_.empty() ||
        RunLoop::main().now() - t.startTime > kTapSeconds)
      continue;
    // A tap: a click, then the link it fell on.
    const std::string at = "{\"clientX\":" + JsonText(p.x) + ",\"clientY\":" + JsonText(p.y) +
                           ",\"pageX\":" + JsonText(p.x) + ",\"pageY\":" + JsonText(p.y + scrollY_) + "}";
    if (!InDocument(t.target, doc_.get())) continue;
    if (script_->dispatch(t.target.get(), "click", at) || gen != generation_) continue;
    if (!InDocument(t.target, doc_.get())) continue;
    Node* control = script_->activate(t.target.get());
    if (gen != generation_) continue;
    if (control) edit(control);
    else endEditing();
    for (Node* n = t.target.get(); n; n = n->parent()) {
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

// The web view's scroll view: its offset is the page's.
class WebScrollView : public UIScrollView {
  NS_CLASS(WebScrollView, UIScrollView)
 public:
  Weak<UIWebView> web;
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& r) override {
    auto v = web.lock();
    if (v && v->page() && r == panGestureRecognizer() && v->page()->scrollPrevented()) return false;
    return UIScrollView::gestureRecognizerShouldBegin(r);
  }

 protected:
  void contentOffsetDidChange() override {
    auto v = web.lock();
    if (v && v->page()) v->page()->scrollViewMoved();
  }
};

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
  auto scroll = web::WebScrollView::alloc();
  scroll->web = std::static_pointer_cast<UIWebView>(self());
  scrollView_ = scroll->initWithFrame(bounds());
  scrollView_->addSubview(content_);
  addSubview(scrollView_);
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

void UIWebView::stopLoading() { page_->stopLoading(); }

void UIWebView::reload() {
  if (request_) page_->navigate(request_, UIWebViewNavigationTypeReload);
}

bool UIWebView::isLoading() const { return page_->loading(); }
bool UIWebView::canGoBack() const { return page_->canGo(-1); }
bool UIWebView::canGoForward() const { return page_->canGo(1); }
void UIWebView::goBack() { page_->go(-1); }
void UIWebView::goForward() { page_->go(1); }

Ref<NSString> UIWebView::stringByEvaluatingJavaScriptFromString(const Ref<NSString>& script) {
  if (!script) return ""_ns;
  return NSString::stringWithUTF8String(page_->evaluate(script->UTF8String()).c_str());
}

void UIWebView::addScriptObject_name(const id& object, const Ref<NSString>& name) {
  if (name) page_->addBridge(object, name->UTF8String());
}

CGSize UIWebView::contentSize() const { return CGSizeMake(bounds().size.width, page_->contentHeight()); }
CGPoint UIWebView::contentOffset() const { return scrollView_->contentOffset(); }
void UIWebView::setContentOffset(CGPoint offset) { page_->scrollTo(0, offset.y); }

// A drawn frame is the view's size (about 10 MB on a phone). A page out of
// the window (under a pushed screen, a closed tab) keeps none: it draws again
// when it is back.
void UIWebView::didMoveToWindow() {
  UIView::didMoveToWindow();
  if (window() || !content_) return;
  content_->layer()->setContents(nullptr);
  content_->layer()->setNeedsDisplay();
  // Nor is the spare kept for its next scroll step.
  RunLoop::main().post([] { web::Frames().trim(); });
}

void UIWebView::layoutSubviews() {
  UIView::layoutSubviews();
  if (scrollView_ && !CGSizeEqualToSize(scrollView_->bounds().size, bounds().size)) {
    const CGPoint offset = scrollView_->contentOffset();
    scrollView_->setFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    scrollView_->setContentOffset(offset);
  }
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
