#include "Classes/SNS/Header/WeixinShareManager.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/WXApi.h"

using namespace NSDictionary_SNSExtend;

namespace {

Ref<NSString> FailedText() {
  return NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_WEINXI_FAILED"_ns, ""_ns,
                                                                   nullptr);
}

Ref<NSString> Rewritten(const Ref<NSString>& s, NSUInteger target) {
  if (!s) return nullptr;
  auto r = NSString_QvWeiboExtend::replaceSNSTopicString(s, target);
  return r ? NSString::stringWithString(r) : nullptr;
}

// Scaled by the smaller of the two factors, each side rounded.
Ref<UIImage> Fitted(const Ref<UIImage>& image, CGFloat width, CGFloat height) {
  if (!image) return nullptr;
  CGSize size = image->size();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  const CGFloat factor = std::min(width / size.width, height / size.height);
  CGSize target = CGSizeMake(std::round(size.width * factor), std::round(size.height * factor));
  if (target.width < 1 || target.height < 1) return nullptr;
  return UIImage_QVExtend::qvResizedImage_interpolationQuality(image, target,
                                                               kCGInterpolationDefault);
}

Ref<BookInfo> RecordOf(const Ref<NSString>& bookId) {
  if (!bookId || bookId->length() == 0) return nullptr;
  auto books = AccountManager::sharedManager()->bookManager();
  return books ? books->getBookInfoByBookID(bookId) : nullptr;
}

int SceneFor(NSUInteger target) {
  return target == SNSTypeWeixinTimeline ? WXSceneTimeline : WXSceneSession;
}

}  // namespace

bool WeixinShareManager::weixinAvaiable() const {
  return WXApi::isWXAppInstalled() && WXApi::isWXAppSupportApi();
}

Ref<NSString> WeixinShareManager::shortenTitleForWeixin(const Ref<NSString>& text) {
  if (!text || text->length() < 141) return text;
  // Cut by units, one fewer where the 140th opens a surrogate pair.
  return NSString_QvWeiboExtend::twitterSubStringToLength(text, 140)->stringByAppendingString(
      "..."_ns);
}

Ref<UIImage> WeixinShareManager::getThumbnailForWeixin(const Ref<UIImage>& image) {
  return Fitted(image, 240, 320);
}

bool WeixinShareManager::send(const Ref<NSString>& title, const Ref<NSString>& description,
                              const Ref<UIImage>& thumb, const id& media, int scene) {
  auto message = WXMediaMessage::message();
  message->title = title;
  message->description_ = description;
  if (thumb) message->setThumbImage(thumb);
  message->setMediaObject(media);
  auto request = SendMessageToWXReq::new_();
  request->bText = false;
  request->message = message;
  request->scene = scene;
  return WXApi::sendReq(request);
}

void WeixinShareManager::report(bool handedOver, const Complete& complete, const Failed& failed) {
  if (handedOver) {
    if (complete) complete(nullptr);
  } else if (failed) {
    failed(FailedText());
  }
}

void WeixinShareManager::pushShareToWeixin_withComplete_withFailed(bool sendFile, Complete complete,
                                                                   Failed failed) {
  auto info = dictShareInfo_;
  const NSUInteger target = snsType(info);
  // What this adapter does not send still gets an answer, so that the
  // caller's progress indicator ends.
  if (!info || (target != SNSTypeWeixinSession && target != SNSTypeWeixinTimeline) ||
      !weixinAvaiable()) {
    report(false, complete, failed);
    return;
  }
  switch (shareType(info)) {
    case SNSShareTypeDigest: {
      // Held until the image comes, so that the caller hears either way.
      auto me = self();
      SNSLongImageRendering::render(
          newTextToShare(info), info, [me, info, complete, failed](const Ref<UIImage>& image) {
            NSMutableDictionary_SNSExtend::setImageToShare(info, image);
            me->shareImageToWeixinWithComplete_withFailed(complete, failed);
          });
      return;
    }
    case SNSShareTypeBook:
      if (sendFile) {
        auto record = RecordOf(bookIdToShare(info));
        report(record && shareLocalBookToWeixinSession(record), complete, failed);
      } else {
        doShareBookToWeixinWithComplete_withFailed(complete, failed);
      }
      return;
    case SNSShareTypeImageInBook:
    case SNSShareTypeReadingStat:
      shareImageToWeixinWithComplete_withFailed(complete, failed);
      return;
    case SNSShareTypeActivity:
      shareWebpageToWeixinWithComplete_withFailed(complete, failed);
      return;
    default:
      report(false, complete, failed);
  }
}

void WeixinShareManager::shareImageToWeixinWithComplete_withFailed(Complete complete,
                                                                   Failed failed) {
  auto info = dictShareInfo_;
  const NSUInteger target = snsType(info);
  auto image = imageToShare(info);
  auto data = image ? UIImagePNGRepresentation(image) : nullptr;
  // An image message without its image would arrive empty.
  if (!data) {
    report(false, complete, failed);
    return;
  }
  auto object = WXImageObject::object();
  object->imageData = data;
  report(send(Rewritten(shortenTitleForWeixin(bookTitleToShare(info)), target), nullptr,
              getThumbnailForWeixin(image), object, SceneFor(target)),
         complete, failed);
}

void WeixinShareManager::shareWebpageToWeixinWithComplete_withFailed(Complete complete,
                                                                     Failed failed) {
  auto info = dictShareInfo_;
  const NSUInteger target = snsType(info);
  auto object = WXWebpageObject::object();
  object->webpageUrl = pageUrlToShare(info);
  report(send(Rewritten(shortenTitleForWeixin(textToShare(info)), target),
              Rewritten(descriptionToShare(info), target),
              getThumbnailForWeixin(imageToShare(info)), object, SceneFor(target)),
         complete, failed);
}

void WeixinShareManager::doShareBookToWeixinWithComplete_withFailed(Complete complete,
                                                                    Failed failed) {
  auto info = dictShareInfo_;
  const NSUInteger target = snsType(info);
  auto record = RecordOf(bookIdToShare(info));
  if (record && (record->isLocalBook() || record->isFictionBook())) {
    auto title = Rewritten(bookTitleToShare(info), target);
    auto me = self();
    convertShareInfoToImage_withCompletion(
        info, [me, info, title, target, complete, failed](const Ref<UIImage>& image) {
          auto data = image ? UIImagePNGRepresentation(image) : nullptr;
          if (!data) {
            me->report(false, complete, failed);
            return;
          }
          auto object = WXImageObject::object();
          object->imageData = data;
          // Here a chat is the exception: anything but a chat goes to Moments.
          const int scene = target == SNSTypeWeixinSession ? WXSceneSession : WXSceneTimeline;
          me->report(me->send(title, constructBookShareText(info), getThumbnailForWeixin(image),
                              object, scene),
                     complete, failed);
        });
    return;
  }
  report(shareStoreBookToWeixin_withSnsType(info, target), complete, failed);
}

bool WeixinShareManager::shareStoreBookToWeixin_withSnsType(const Ref<NSDictionary>& shareInfo,
                                                            NSUInteger snsType) {
  auto title = shareInfo ? as<NSString>(shareInfo->objectForKey("title"_ns)) : nullptr;
  if (!title || title->length() == 0) title = bookTitleToShare(shareInfo);
  auto object = WXWebpageObject::object();
  if (auto url = bookUrlStringToShare(shareInfo)) object->webpageUrl = url;
  return send(title, descriptionToShare(shareInfo), Fitted(imageToShare(shareInfo), 180, 240),
              object, SceneFor(snsType));
}

bool WeixinShareManager::shareLocalBookToWeixinSession(const Ref<BookInfo>& book) {
  if (!book) return false;
  auto path = AccountManager::sharedManager()->bookDataFile(book->bookID());
  auto file = path ? NSData::dataWithContentsOfFile(path) : nullptr;
  // A book message without its file would open nothing at the friend's.
  if (!file) return false;
  auto info =
      NSDictionary::of({{"isLocalBook"_ns, NSNumber::numberWithBool(book->isLocalBook())},
                        {"fileName"_ns, book->bookURL() ? book->bookURL() : NSString::string()}});
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(info, 0, nullptr);
  auto object = WXAppExtendObject::object();
  object->extInfo =
      json ? NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding) : nullptr;
  object->url = QVUtility::appITunesUrl();
  object->fileData = file;
  return send(book->title(), book->author(), nullptr, object, WXSceneSession);
}

void WeixinShareManager::convertShareInfoToImage_withCompletion(
    const Ref<NSMutableDictionary>& shareInfo,
    std::function<void(const Ref<UIImage>&)> completion) {
  SNSLongImageRendering::render(nullptr, shareInfo, std::move(completion));
}
