// What a web view holds of its page: the document, its scripts, its layout,
// the loads under way and the page's timers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/Web/Source/Dom.h"
#include "Platform/Web/Source/PageLayout.h"
#include "Platform/Web/Source/Script.h"

class UIWebView;

namespace web {

class WebPage : public ScriptHost {
 public:
  explicit WebPage(UIWebView* view);
  ~WebPage() override;

  // Navigation: asks the delegate, then loads. Answers whether it started.
  bool navigate(const Ref<NSURLRequest>& request, NSInteger type);
  void loadString(const std::string& html, const Ref<NSURL>& base);
  void stop();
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

 private:
  void freshPage();
  void fetch(const Ref<NSURL>& url, std::function<void(const Ref<NSData>&, const Ref<NSError>&)> done);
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
  struct TouchState {
    CGPoint start, last;
    double startTime;
    bool moved;
    Node* target;
  };
  std::map<uintptr_t, TouchState> touches_;
};

}  // namespace web
