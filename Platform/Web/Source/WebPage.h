// What a web view holds of its page: the document, its scripts, its layout,
// the loads under way and the page's timers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UITextView.h"
#include "Platform/Web/Source/Dom.h"
#include "Platform/Web/Source/PageLayout.h"
#include "Platform/Web/Source/Script.h"

class UIWebView;

namespace web {

class FormEditor;

class WebPage : public ScriptHost {
 public:
  explicit WebPage(UIWebView* view);
  ~WebPage() override;

  // Navigation: asks the delegate, then loads. Answers whether it started.
  bool navigate(const Ref<NSURLRequest>& request, NSInteger type);
  void loadString(const std::string& html, const Ref<NSURL>& base);
  void stop();
  void stopLoading();  // the app's: the pending page stays as it is
  // The back-forward list: a step asks the delegate (back/forward) first.
  bool canGo(int steps) const;
  void go(int steps);
  bool loading() const { return loading_; }

  std::string evaluate(const std::string& source);
  void addBridge(const id& object, const std::string& name);

  // Layout brought up to date (at the view's width) and drawn.
  void relayoutIfNeeded();
  // Asks for the visible part to be drawn when the view is next displayed;
  // paint draws it into the content view's layer.
  void redraw();
  void paint();
  double contentHeight();
  double scroll() const { return scrollY_; }
  void setScroll(double y);
  // The scroll view moved: the page follows it.
  void scrollViewMoved();
  // Whether the touches under way asked that the page not scroll.
  bool scrollPrevented() const { return scrollPrevented_; }
  // The control being edited, and what its editor typed.
  Node* editing() const { return editing_.get(); }
  void editorChanged(const std::string& text);
  void editorReturned();
  void endEditing();
  UITextField* fieldEditor() const { return field_.get(); }

  // Touches in view points.
  void touchesBegan(const std::vector<std::pair<uintptr_t, CGPoint>>& touches);
  void touchesMoved(const std::vector<std::pair<uintptr_t, CGPoint>>& touches);
  void touchesEnded(const std::vector<std::pair<uintptr_t, CGPoint>>& touches, bool cancelled);

  Document* document() const { return doc_.get(); }
  Script* script() const { return script_.get(); }
  // The deepest element at a page point.
  Node* elementAt(double x, double y);

  // ScriptHost.
  bool boxOf(Node* node, ElementBox* out) override;
  void documentSize(double* w, double* h) override;
  void viewportSize(double* w, double* h) override;
  double scrollY() override { return scrollY_; }
  void scrollTo(double x, double y) override;
  void setTimer(uint32_t id, double seconds, bool repeat) override;
  void clearTimer(uint32_t id) override;
  void navigate(const std::string& url) override;
  std::string href() override;
  std::string cookie() override;
  void setCookie(const std::string& cookie) override;
  void log(const std::string& text) override;
  bool bridgeHas(const std::string& object, const std::string& member) override;
  std::string bridgeCall(const std::string& object, const std::string& member,
                         const std::vector<std::string>& jsonArgs, bool* isJson) override;
  void submitForm(Node* form, Node* submitter) override;
  void sendRequest(uint32_t id, const std::string& method, const std::string& url,
                   const std::vector<std::pair<std::string, std::string>>& headers,
                   const std::string& body) override;
  void abortRequest(uint32_t id) override;
  void historyGo(int steps) override;
  int historyLength() override { return static_cast<int>(history_.size()); }

 private:
  struct HistoryEntry {
    Ref<NSURLRequest> request;
    bool isString = false;  // a page the app gave as a string
    std::string html;
    Ref<NSURL> base;
  };
  bool startLoad(const Ref<NSURLRequest>& request, NSInteger type, bool ask, long long shownIndex = -1);
  void startString(const std::string& html, const Ref<NSURL>& base, bool ask);
  void record(HistoryEntry entry);
  bool askDelegate(const Ref<NSURLRequest>& request, NSInteger type);
  // While a script runs the page must not be replaced under it.
  bool deferIfScripting(std::function<void()> later);
  void edit(Node* control);
  void serializeControl(const Node* n, const std::string& id, std::string* out) const;
  void paintControls(const CGContextRef& c);
  void freshPage();
  bool untouchedBlank() const;
  void keepShownPage(size_t historyIndex);
  void restoreShownPage();
  // The answer is nil for files and blank pages.
  using Fetched = std::function<void(const Ref<NSData>&, const Ref<NSError>&, const Ref<NSURLResponse>&)>;
  void fetch(const Ref<NSURL>& url, Fetched done, const Ref<NSURLRequest>& request = nullptr);
  void install(const std::string& html, const Ref<NSURL>& url);
  void loadResources();
  void runScripts();
  void finish();
  void fail(const Ref<NSError>& error);
  void scheduleRelayout();
  void frameSource(Node* frame);
  Ref<NSURL> resolve(const std::string& ref) const;
  bool fileAllowed(const Ref<NSURL>& url, std::string* path) const;
  SEL selectorFor(const id& object, const std::string& member, size_t arity) const;
  std::string serializeForLayout();

  UIWebView* view_;
  std::unique_ptr<Document> doc_;
  std::unique_ptr<Script> script_;
  PageLayout layout_;
  uint64_t laidOut_ = ~uint64_t{0};
  uint64_t blankVersion_ = 0;  // the blank document's, when it was made
  CGSize blankSize_{};         // the view's size the blank page's script saw
  double laidWidth_ = -1;
  bool relayoutPosted_ = false;
  Ref<NSURL> url_;
  std::string baseFolder_;  // file: loads stay inside it ("" for none)
  bool loading_ = false;
  uint64_t generation_ = 0;
  std::vector<uint64_t> loads_;
  std::map<std::string, std::string> resources_;      // entry name -> bytes
  std::map<std::string, std::string> resourceNames_;  // absolute URL -> entry name
  std::map<std::string, std::string> scriptSources_;  // absolute URL -> text
  size_t pendingResources_ = 0;
  std::map<uint32_t, uint64_t> timers_;
  std::vector<std::pair<std::string, id>> bridges_;
  std::unordered_map<const Node*, std::string> layoutIds_;
  std::map<std::string, Node*> idNodes_;
  double scrollY_ = 0;
  bool scrollPrevented_ = false;
  static constexpr int kMaxFrameAskDepth = 8;
  int frameAskDepth_ = 0;
  std::vector<HistoryEntry> history_;
  size_t historyIndex_ = 0;  // the entry shown (when history_ is not empty)
  std::map<uint32_t, uint64_t> requests_;  // XMLHttpRequest id -> load token
  std::shared_ptr<Node> editing_;
  std::vector<std::shared_ptr<Node>> controls_;  // form controls laid out, drawn over the page
  Ref<FormEditor> editor_;
  Ref<UITextField> field_;
  Ref<UITextView> area_;
  struct TouchState {
    CGPoint start, last;
    double startTime;
    bool moved;
    // Kept alive for the touch: a script may replace it meanwhile.
    std::shared_ptr<Node> target;
  };
  std::map<uintptr_t, TouchState> touches_;
  // The page shown before a main-frame load that has brought nothing yet:
  // shown again when the delegate refuses one of the load's redirects. Its
  // timers and requests are not resumed.
  struct KeptPage {
    std::unique_ptr<Document> doc;
    std::unique_ptr<Script> script;  // goes before its document
    Ref<NSURLRequest> request;
    Ref<NSURL> url;
    std::string baseFolder;
    double scrollY = 0;
    std::vector<HistoryEntry> history;
    size_t historyIndex = 0;
    uint64_t blankVersion = 0;
    CGSize blankSize{};
  };
  std::unique_ptr<KeptPage> kept_;
  bool hopRefused_ = false;  // the delegate said NO to a redirect of the main-frame load
  Ref<NSURLRequest> redirected_;  // the last hop of the main-frame load the delegate let go
  Ref<NSURLRequest> shownRequest_;  // the request of the page shown (or pending)
};


}  // namespace web
