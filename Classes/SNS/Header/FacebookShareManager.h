// Facebook and Twitter through the system share sheet: the adapter fills
// a sheet from the payload (its image and text, else the long image) and
// hands it to the completion, whose caller presents it. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class FacebookShareManager : public NSObject {
  NS_CLASS(FacebookShareManager, NSObject)
 public:
  using Complete = std::function<void(const id&)>;
  using Failed = std::function<void(const id&)>;

  Ref<NSMutableDictionary> dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSMutableDictionary>& d) { dictShareInfo_ = d; }
  // The system share sheet serves Facebook.
  bool facebookAvailable() const;
  // No account description is known to the app: nil for every type.
  static Ref<NSString> socailAccountDescrtionWithAccountTypeIdentifier(
      const Ref<NSString>& identifier);
  Ref<NSString> accountDescription() const;
  bool facebookBind() const { return accountDescription() != nullptr; }
  // accountDescription, else the text saying no account is bound.
  Ref<NSString> facebookAccountDescription() const;
  // The completion gets the filled sheet; the failure (nil) comes for
  // another target, without Facebook, or when there is nothing to show.
  void pushShareToFaceBookWithComplete_withFailed(Complete complete, Failed failed);

 private:
  Ref<NSMutableDictionary> dictShareInfo_;
};

class TwitterShareManager : public NSObject {
  NS_CLASS(TwitterShareManager, NSObject)
 public:
  using Complete = std::function<void(const id&)>;
  using Failed = std::function<void(const id&)>;

  Ref<NSMutableDictionary> dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSMutableDictionary>& d) { dictShareInfo_ = d; }
  bool twitterAvailable() const;
  Ref<NSString> accountDescription() const;
  bool twitterBind() const { return accountDescription() != nullptr; }
  Ref<NSString> twitterAccountDescription() const;
  void pushShareToTwitterWithComplete_withFailed(Complete complete, Failed failed);

 private:
  Ref<NSMutableDictionary> dictShareInfo_;
};
