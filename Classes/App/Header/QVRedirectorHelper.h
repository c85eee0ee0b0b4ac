// Turns URLs that reach the app from outside into actions: book files
// handed over by other apps, web links, the "sorvel-reader" scheme (store
// pages and, in development bundles only, test commands), the sharing SDKs'
// callbacks and content opened from a WeChat message. Main thread.
//
// Web links and store pages go through the coordinator's store change, which
// loads only the service's own pages in the store and hands any other link
// to the system. A handed-over file is deleted after its import only when it
// lies in the hand-over folder (Documents/Inbox); a file elsewhere is the
// other app's and stays.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Media/Header/WXApi.h"

// What a URL asks for, read without acting on it.
struct QVURLRoute {
  enum Kind { kNone, kFile, kWeb, kWeChat, kTestCommand, kStore, kSina, kOther };
  Kind kind = kNone;
  Ref<NSURL> url;
  // kTestCommand: the path and its query; kStore: the store's parameters
  // (nil for a link with too few path components).
  Ref<NSString> path;
  Ref<NSDictionary> params;
};

// The extension info of a WeChat message, read.
struct QVWeChatContent {
  bool valid = false;  // JSON with a boolean "isLocalBook"
  bool localBook = false;
  Ref<NSString> fileName;  // its last component only; nil when none is usable
  Ref<NSString> bookId;
};

class QVRedirectorHelper : public NSObject {
  NS_CLASS(QVRedirectorHelper, NSObject)
 public:
  // The bundle setting that lets "sorvel-reader://test/..." run; only
  // development bundles carry it.
  static constexpr const char* kTestCommandsSetting = "SORVEL_TEST_URL_COMMANDS";
  // The bundle settings naming the sharing SDKs' registrations.
  static constexpr const char* kWeChatAppIdSetting = "SorvelWeChatAppID";
  // Extension info of a WeChat message beyond this is not read.
  static constexpr NSUInteger kMaxExtInfoBytes = 64 * 1024;

  static Ref<QVRedirectorHelper> sharedManager();

  // A URL or a string (percent escapes resolved first). NO when no URL.
  bool applicationAnalisisUrlWithURl(const id& urlOrString);
  // A URL or a string (taken as it stands).
  bool analysisScheme(const id& urlOrString);
  void onTestCommand_params(const Ref<NSString>& path, const Ref<NSDictionary>& params);
  void onReq(const Ref<WXBaseReq>& request);
  void onResp(const id&) {}

  // "wx" + the WeChat app id; nil when the bundle names none.
  static Ref<NSString> weChatScheme();
  // decode: percent escapes of a string are resolved first.
  static QVURLRoute routeForURL(const id& urlOrString, bool decode);
  static QVWeChatContent weChatContentFromExtInfo(const Ref<NSString>& extInfo);

  // The outside SDKs: the WeChat URL handler (answers whether it took the
  // URL; it calls onReq on the router) and the microblog callback.
  using WeChatHandler = std::function<bool(const Ref<NSURL>&, const Ref<QVRedirectorHelper>&)>;
  using SinaHandler = std::function<void(const Ref<NSURL>&, int32_t snsType)>;
  static void setWeChatHandler(WeChatHandler h);
  static void setSinaHandler(SinaHandler h);
  // How the app ends after a server switch (default: raises "Automatic
  // Exit", which the program entry catches).
  static void setExitStep(std::function<void(const Ref<NSString>& reason)> step);

 private:
  void importFile(const Ref<NSURL>& url);
  void storeLink(const Ref<NSDictionary>& params);
};
