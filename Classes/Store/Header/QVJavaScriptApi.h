// The store pages' script bridge: the object a page reaches as "Qv". The
// host screen makes it, becomes its delegate (held weakly) and registers it
// in its bridge web view (EasyJSWebView); the page runtime served as
// "/__sorvel_appapi/_hybrid_api.js" defines "Qv" with one function per
// command, whose "easy-js:" calls the view's proxy turns into calls here.
// Values come back at once; later answers and the events a page listens
// for go into the host's web view as one JSON envelope {"msgid", "type",
// "code", "message", "data"} handed to window['com.sorvel.fiction.
// handleMessage'], 0.05 s after they were made.
//
// A call runs only from a document on the active service's origin, and an
// answer reaches the page only while it is still there: the bridge opens
// pages, buys and reads the account, which no other site may do. Every
// command takes strings only. Main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes/BaseModule/Header/QVJavaScriptApiDelegate.h"
#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString kQVJavaScriptApiPageName{"Qv"};
// user info: "event" (name) and "data"; every open page that listens hears it.
inline constexpr NSConstantString NeedNotifyDataForAllWebPages{"NeedNotifyDataForAllWebPages"};
// user info: "chapterIDs".
inline constexpr NSConstantString kReadingDownloadFictionChaptersFinished{"kReadingDownloadFictionChaptersFinished"};

// What the bridge needs of modules above the store, installed by the shell
// at launch. Without an answer the command gives its failure answer.
struct QVJavaScriptApiAnswers {
  // The reader type the user guide gives, in the page's numbering 0-4.
  std::function<NSInteger()> userType;
  // The user guide's reader type and serial sub-type, saved.
  std::function<void(int32_t classifyType, int32_t fictionType)> setUserType;
  // The passport login screen; YES when a user signed in.
  std::function<void(std::function<void(bool)>)> showLogin;
  // An http(s) address opened outside, and an app link ("sorvel-reader:").
  std::function<void(const Ref<NSURL>&)> openURL;
  std::function<void(const Ref<NSURL>&)> routeAppURL;
  // A serial's price and chapter states ("price", "special", "chapters"),
  // nil when it cannot be had. refetch: the page names another serial than
  // before, so the store's detail is fetched again (blocks the caller).
  std::function<Ref<NSDictionary>(const Ref<NSString>& serialID, bool refetch)> serialDetail;
  // Whether a chapter file of the serial is on the device.
  std::function<bool(const Ref<NSString>& serialID, const Ref<NSString>& chapterID)> chapterFileExist;
  // Downloads the bought chapters not on the device yet.
  std::function<void(const Ref<NSString>& serialID, const Ref<NSArray>& chapterIDs)> downloadChapters;
  // Refreshes the serial's details; the block runs once it finished.
  std::function<void(const Ref<NSString>& serialID, std::function<void()>)> refreshSerial;
};

class QVJavaScriptApi : public NSObject, public EasyJSJavascriptInterface {
  NS_CLASS(QVJavaScriptApi, NSObject)
 public:
  Ref<QVJavaScriptApi> init();
  ~QVJavaScriptApi() override;
  static void registerMethods(NSMethodTable& t);

  static void installAnswers(QVJavaScriptApiAnswers answers);
  // Serves the page runtime under the in-app web API.
  static void installPageRuntime();
  // The runtime's text: EasyJS and "Qv" with every command.
  static std::string pageRuntime();
  // The page's commands: selector and the arguments it must be given.
  struct Command {
    const char* selector;
    int required;
  };
  static const std::vector<Command>& commands();

  Ref<QVJavaScriptApiDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVJavaScriptApiDelegate>& d) { delegate_ = d; }

  bool easyJSShouldCall(const Ref<UIWebView>& webView, SEL sel, const std::vector<id>& arguments) override;
  // Whether the host's page is one the bridge answers.
  bool answersPage() const;

  // ----------------------------------------------- environment (returns)
  void log(const id& text);
  id isNetworkConnected();
  id isWifiConnected();
  id getServerConfig();
  id isSandBox();
  id isVelui();
  id getPagePaddingBottom();
  id getScreenOrientation();
  // ------------------------------------------------------ host interface
  void goBack();
  void showToast(const id& text);
  void requestFinish(const id& json);
  void setTitle(const id& title);
  void open(const id& json);
  void openMultiPages(const id& json);
  void button(const id& json);
  void dropdownButton(const id& json);
  void shareSNS(const id& json);
  void share(const id& json);
  void requestInputVisible(const id& json);
  void beginEditFeed(const id& json);
  void endEditFeed(const id& json);
  void retryEditFeed(const id& json);
  void showProgress(const id& json);
  void pageLoading(const id& text);
  void takeOverTouchEvents(const id& text);
  void setOverScrollEnabled(const id& text);
  // http(s) opens outside the app, "sorvel-reader:" goes to the app's
  // router; nothing else opens.
  void openBrowser(const id& url);
  void requestBarVisible(const id&) {}
  void floatingMenu(const id&) {}
  // ------------------------------------------------------ later answers
  void openInputView(const id& json);
  void publishComment(const id& json);
  // A store page in an alert: "url", "width", "height" (below 1: the
  // default width and 0.618 of it), "buttons" (the first is the cancel
  // button's title) and "highlight"; answers {"result": the tapped
  // button's position in "buttons"}.
  void alert(const id& json);
  void confirm(const id& json);
  // A column of "items" with a cancel button; answers {"index": i} or,
  // cancelled, {"result": 1}.
  void showMenu(const id& json);
  // ------------------------------------------------------------ storage
  void ls_Set_Item(const id& key, const id& value, const id& write);
  id lsGetItem(const id& key);
  void lsRemoveItem(const id& key);
  // ------------------------------------------------------------ account
  // "user_id" when signed in; the tokens never reach a page.
  id getClientInfo();
  id isLogin();
  void setUserType(const id& type);
  void login(const id& json);
  // ---------------------------------------------------- network, books
  // Fetches "params"."url" (the service's pages only, every hop checked).
  void ajax(const id& json);
  id queryBook(const id& bookID);
  void readBook(const id& json);
  // Asks the host to get the store book "params"."bookUuid"; answers
  // {"result": 0} when it is being obtained, else {"result": 1}.
  void downloadBook(const id& json);
  id addBookToBookshelf(const id& json);
  void updatePurchasedInfo(const id& json);
  id getFictionPurchasedStatus(const id& serialID);
  // ---------------------------------------------------- purchase, serial
  void pay(const id& json);
  void balance(const id& json);
  void recharge(const id& json);
  void querySerialDetail(const id& json);
  void downloadSerialChapters(const id& json);
  void updateChapterInfo(const id& json);

  // ---------------------------------------------------- answers, events
  void notifyData_forMessageId(const Ref<NSDictionary>& data, const Ref<NSString>& msgid);
  void notifySimpleData_forMessageId(const id& data, const Ref<NSString>& msgid);
  void notifyData_type_code_message_forMessageId(const id& data, const Ref<NSString>& type, NSInteger code,
                                                  const Ref<NSString>& message, const Ref<NSString>& msgid);
  void notifyData_forEvent(const id& data, const Ref<NSString>& event);
  void setListener(const id& event);
  void removeListener(const id& event);
  // The host's, on a pull-down refresh; not a page command.
  void clearListeners();
  bool notifyBackPressed(const id& data);
  void notifyWakeUp(const id& data);
  void notifyDisapear(const id& data);
  void notifyFeedFresh(const id& data);
  bool notifyButtonPressed(const id& data);
  bool notifyDropdownButtonPressed(const id& data);
  void notifyScreenChanged(const id& data);
  void notifySearch(const id& text);
  void notifyFeedCommit(const id& data);
  void notifyInput(const id& data);

  // Notification handlers.
  void orientationChanged(const Ref<NSNotification>& note);
  void notifyAllWebPages(const Ref<NSNotification>& note);
  void chapterDownloadFailed(const Ref<NSNotification>& note);

  NSInteger lastOrientation() const { return lastOrientation_; }
  Ref<NSMutableDictionary> eventRegister() const { return eventRegister_; }
  Ref<NSString> bookID() const { return bookID_; }
  Ref<NSMutableArray> chapterIDs();
  NSInteger nDownloadFailCount() const { return nDownloadFailCount_; }
  // Serial chapters still expected, shared by every bridge object.
  static NSInteger expectedChapterCount();
  static void setExpectedChapterCount(NSInteger n);

 private:
  bool sendEvent(const char* name, const id& data);
  NSInteger lastOrientation_ = 0;
  Weak<QVJavaScriptApiDelegate> delegate_;
  Ref<NSMutableDictionary> eventRegister_;
  Ref<NSString> bookID_;
  Ref<NSMutableArray> chapterIDs_;
  NSInteger nDownloadFailCount_ = 0;
};
