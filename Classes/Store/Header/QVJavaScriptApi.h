// The store pages' script bridge: the object a page reaches as "Qv". The
// host screen makes it, becomes its delegate (held weakly) and registers it
// in its web view; the page's commands come here and go on to the host, and
// answers and events go back into the host's web view as one JSON envelope
// {"msgid", "type", "code", "message", "data"} handed to the page's
// window['com.sorvel.fiction.handleMessage'], 0.05 s after they were made.
//
// Commands built: alert, showMenu and downloadBook; a page calls them with
// one JSON text {"msgid", "params": {...}}. A command is answered only
// while the host's page is on the active service's origin: the bridge can
// open pages and start purchases, which no other site may do.
// Main thread.
#pragma once

#include <set>
#include <string>

#include "Classes/BaseModule/Header/QVJavaScriptApiDelegate.h"
#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString kQVJavaScriptApiPageName{"Qv"};

class QVJavaScriptApi : public NSObject {
  NS_CLASS(QVJavaScriptApi, NSObject)
 public:
  Ref<QVJavaScriptApi> init();
  ~QVJavaScriptApi() override;
  static void registerMethods(NSMethodTable& t);

  Ref<QVJavaScriptApiDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVJavaScriptApiDelegate>& d) { delegate_ = d; }

  // The page's commands.
  // A store page in an alert: "url", "width", "height" (below 1: the
  // default width and 0.618 of it), "buttons" (the first is the cancel
  // button's title) and "highlight"; answers {"result": the tapped
  // button's position in "buttons"}.
  void alert(const id& json);
  // A column of "items" with a cancel button; answers {"index": i} or,
  // cancelled, {"result": 1}.
  void showMenu(const id& json);
  // Asks the host to get the store book "params"."bookUuid"; answers
  // {"result": 0} when it is being obtained, else {"result": 1}.
  void downloadBook(const id& json);

  // Whether the host's page is one the bridge answers.
  bool answersPage() const;

  // Answers and events.
  void notifyData_forMessageId(const Ref<NSDictionary>& data, const Ref<NSString>& msgid);
  void notifyData_type_code_message_forMessageId(const id& data, const Ref<NSString>& type, NSInteger code,
                                                  const Ref<NSString>& message, const Ref<NSString>& msgid);
  void notifyData_forEvent(const id& data, const Ref<NSString>& event);
  void setListener(const Ref<NSString>& event);
  void removeListener(const Ref<NSString>& event);
  void clearListeners() { listeners_.clear(); }
  // Sent only to a page that registered for the "search" event.
  void notifySearch(const Ref<NSString>& text);

 private:
  Weak<QVJavaScriptApiDelegate> delegate_;
  std::set<std::string> listeners_;
};
