// WeChat messages made from the share payload and handed to the WeChat
// SDK: a page image, digest or statistics as an image, a store activity or
// a store book as a web page, a library book as its long image, or the
// book file itself to a chat. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class BookInfo;
class UIImage;

class WeixinShareManager : public NSObject {
  NS_CLASS(WeixinShareManager, NSObject)
 public:
  using Complete = std::function<void(const id&)>;
  using Failed = std::function<void(const id&)>;

  // The payload, the dispatcher's own dictionary.
  Ref<NSMutableDictionary> dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSMutableDictionary>& d) { dictShareInfo_ = d; }
  // WeChat installed and speaking the SDK.
  bool weixinAvaiable() const;

  // By share type. Exactly one handler is called, the failure with a
  // message for what this adapter does not send.
  void pushShareToWeixin_withComplete_withFailed(bool sendFile, Complete complete, Failed failed);
  void shareImageToWeixinWithComplete_withFailed(Complete complete, Failed failed);
  void shareWebpageToWeixinWithComplete_withFailed(Complete complete, Failed failed);
  void doShareBookToWeixinWithComplete_withFailed(Complete complete, Failed failed);
  // Whether WeChat took the message.
  bool shareStoreBookToWeixin_withSnsType(const Ref<NSDictionary>& shareInfo, NSUInteger snsType);
  // The book file itself, always to a chat.
  bool shareLocalBookToWeixinSession(const Ref<BookInfo>& book);
  // The long image of the payload, without a comment (nil when none is drawn).
  void convertShareInfoToImage_withCompletion(const Ref<NSMutableDictionary>& shareInfo,
                                              std::function<void(const Ref<UIImage>&)> completion);

  // 141 characters or more: the first 140 and "..."; a surrogate pair is
  // never split.
  static Ref<NSString> shortenTitleForWeixin(const Ref<NSString>& text);
  // Scaled to fit 240 x 320 (up as well as down), sides rounded.
  static Ref<UIImage> getThumbnailForWeixin(const Ref<UIImage>& image);

 private:
  bool send(const Ref<NSString>& title, const Ref<NSString>& description, const Ref<UIImage>& thumb,
            const id& media, int scene);
  void report(bool handedOver, const Complete& complete, const Failed& failed);
  Ref<NSMutableDictionary> dictShareInfo_;
};
