// What a screen that hosts a store page answers to the page's script
// bridge (QVJavaScriptApi, which passes itself first). The alert with a web
// page adopts it, and the alert sits below the store module, so the
// protocol lives here.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/Web/Header/UIWebView.h"

class QVJavaScriptApi;

class QVJavaScriptApiDelegate : public virtual NSProtocol {
 public:
  using Api = Ref<QVJavaScriptApi>;
  using AnswerBlock = std::function<void(const Ref<NSDictionary>&)>;

  virtual UIInterfaceOrientation interfaceOrientation() = 0;
  virtual void javaScriptApiGoBack(const Api& api) = 0;
  virtual void javaScriptApi_showToast(const Api& api, const Ref<NSString>& text) = 0;
  virtual void javaScriptApi_requestFinish(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_setTitle(const Api& api, const Ref<NSString>& title) = 0;
  virtual void javaScriptApi_open(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_openMultiPages(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_showProgress(const Api& api, bool show) = 0;
  virtual void javaScriptApi_pageLoading(const Api& api, bool loading) = 0;
  virtual void javaScriptApi_button(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_dropdownButton(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_shareSNS(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_share(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_readBook(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_recharge_withCompletion(const Api& api, NSInteger amount, AnswerBlock completion) = 0;
  // The completion runs once: YES when the book is being obtained.
  virtual void javaScriptApi_getBook_withCompletion(const Api& api, const Ref<NSString>& bookID,
                                                    std::function<void(bool)> completion) = 0;
  virtual bool javaScriptApi_addBookToShelf(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_openInputView_withCompletion(const Api& api, const Ref<NSString>& json,
                                                          AnswerBlock completion) = 0;
  virtual void javaScriptApi_requestInputVisible(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_beginEditFeed(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_endEditFeed(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_retryEditFeed(const Api& api, const Ref<NSString>& json) = 0;
  virtual void javaScriptApi_publishComment_withCompletion(const Api& api, const Ref<NSString>& json,
                                                           AnswerBlock completion) = 0;
  virtual void javaScriptApi_enableScroll(const Api& api, bool enabled) = 0;
  virtual void javaScriptApi_enableDownPull(const Api& api, bool enabled) = 0;
  // The web view the bridge's answers and events are evaluated in.
  virtual Ref<UIWebView> javaScriptApiGetWebView(const Api& api) = 0;
};
