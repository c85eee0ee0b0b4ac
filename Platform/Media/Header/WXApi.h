// The WeChat SDK as the app sees it, over a recorder: whether WeChat is
// installed and speaks the SDK, the objects of a message, and sendReq,
// which hands a request over (or not) and answers which. Tests set what
// the device has and read every request sent; nothing leaves the process.
// The incoming side (a message opened from WeChat) uses the same objects.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class UIImage;

// Where a message goes.
enum WXScene : int {
  WXSceneSession = 0,   // a chat
  WXSceneTimeline = 1,  // Moments
};

class WXBaseReq : public NSObject {
  NS_CLASS(WXBaseReq, NSObject)
};

// Media objects: one of them rides in a message.
class WXImageObject : public NSObject {
  NS_CLASS(WXImageObject, NSObject)
 public:
  static Ref<WXImageObject> object() { return new_(); }
  Ref<NSData> imageData;
};
class WXWebpageObject : public NSObject {
  NS_CLASS(WXWebpageObject, NSObject)
 public:
  static Ref<WXWebpageObject> object() { return new_(); }
  Ref<NSString> webpageUrl;
};
class WXAppExtendObject : public NSObject {
  NS_CLASS(WXAppExtendObject, NSObject)
 public:
  static Ref<WXAppExtendObject> object() { return new_(); }
  Ref<NSString> extInfo;
  Ref<NSString> url;
  Ref<NSData> fileData;
};

class WXMediaMessage : public NSObject {
  NS_CLASS(WXMediaMessage, NSObject)
 public:
  static Ref<WXMediaMessage> message() { return new_(); }
  Ref<NSString> title;
  // The message's description ("description" is the object's own text).
  Ref<NSString> description_;
  Ref<NSData> thumbData;
  id mediaObject;
  // The thumbnail as JPEG data, as the SDK keeps it.
  void setThumbImage(const Ref<UIImage>& image);
  void setMediaObject(const id& object) { mediaObject = object; }
};

class SendMessageToWXReq : public WXBaseReq {
  NS_CLASS(SendMessageToWXReq, WXBaseReq)
 public:
  bool bText = false;
  Ref<NSString> text;
  Ref<WXMediaMessage> message;
  int scene = WXSceneSession;
};

class ShowMessageFromWXReq : public WXBaseReq {
  NS_CLASS(ShowMessageFromWXReq, WXBaseReq)
 public:
  Ref<WXMediaMessage> message;
};

class WXApi {
 public:
  static bool registerApp(const Ref<NSString>& appId);
  static bool isWXAppInstalled();
  static bool isWXAppSupportApi();
  // Whether WeChat took the request: never while it is missing or too old.
  static bool sendReq(const Ref<WXBaseReq>& request);
};

// What tests set and read. WeChat starts installed, supporting the SDK
// and taking every request.
namespace WeChatRecorder {
void setInstalled(bool installed);
void setSupportsApi(bool supports);
// Whether WeChat takes the requests sent from now on.
void setHandsOver(bool handsOver);
struct Sent {
  Ref<WXBaseReq> request;
  bool handedOver = false;
};
// Every sendReq since the last reset, oldest first, taken or not.
std::vector<Sent> sent();
// The newest message request, or nil.
Ref<SendMessageToWXReq> last();
Ref<NSString> registeredAppId();
void reset();
}  // namespace WeChatRecorder
