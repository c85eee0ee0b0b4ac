#include "Classes/SNS/Header/FacebookShareManager.h"

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"

using namespace NSDictionary_SNSExtend;

namespace {

Ref<NSString> Localized(const Ref<NSString>& key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(key, ""_ns, nullptr);
}

// The sheet of the service filled from the payload, handed to the
// completion; the failure for another target, without the service, or
// when no long image comes.
void PushToSheet(const Ref<NSMutableDictionary>& info, NSUInteger target,
                 const Ref<NSString>& service, const std::function<void(const id&)>& complete,
                 const std::function<void(const id&)>& failed) {
  auto sheet = info && snsType(info) == target
                   ? SLComposeViewController::composeViewControllerForServiceType(service)
                   : nullptr;
  if (!sheet) {
    if (failed) failed(nullptr);
    return;
  }
  auto image = imageToShare(info);
  auto text = textToShare(info);
  if (image || text) {
    if (image) sheet->addImage(UIImage_QVExtend::resizedImageToShare(image));
    sheet->setInitialText(text);
    if (complete) complete(sheet);
    return;
  }
  SNSLongImageRendering::render(nullptr, info,
                                [sheet, complete, failed](const Ref<UIImage>& drawn) {
                                  if (!drawn) {
                                    if (failed) failed(nullptr);
                                    return;
                                  }
                                  sheet->addImage(drawn);
                                  if (complete) complete(sheet);
                                });
}

}  // namespace

bool FacebookShareManager::facebookAvailable() const {
  return SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook);
}

Ref<NSString> FacebookShareManager::socailAccountDescrtionWithAccountTypeIdentifier(
    const Ref<NSString>&) {
  return nullptr;
}

Ref<NSString> FacebookShareManager::accountDescription() const {
  return socailAccountDescrtionWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
}

Ref<NSString> FacebookShareManager::facebookAccountDescription() const {
  auto d = accountDescription();
  return d ? d : Localized("STRING_FACEBOOK_UNBIND"_ns);
}

void FacebookShareManager::pushShareToFaceBookWithComplete_withFailed(Complete complete,
                                                                      Failed failed) {
  PushToSheet(dictShareInfo_, SNSTypeFacebook, SLServiceTypeFacebook, complete, failed);
}

bool TwitterShareManager::twitterAvailable() const {
  return SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter);
}

Ref<NSString> TwitterShareManager::accountDescription() const {
  return FacebookShareManager::socailAccountDescrtionWithAccountTypeIdentifier(
      ACAccountTypeIdentifierTwitter);
}

Ref<NSString> TwitterShareManager::twitterAccountDescription() const {
  auto d = accountDescription();
  return d ? d : Localized("STRING_TWITTER_UNBIND"_ns);
}

void TwitterShareManager::pushShareToTwitterWithComplete_withFailed(Complete complete,
                                                                    Failed failed) {
  PushToSheet(dictShareInfo_, SNSTypeTwitter, SLServiceTypeTwitter, complete, failed);
}
