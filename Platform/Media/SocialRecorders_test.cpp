// The WeChat SDK's and the share sheet's recorders: what the device has
// decides what is taken, and every request or sheet is kept as filled.
#include <gtest/gtest.h>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/Media/Header/WXApi.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

Ref<UIImage> Image(CGFloat w, CGFloat h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class SocialRecordersTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    WeChatRecorder::reset();
    SocialRecorder::reset();
  }
  void TearDown() override {
    WeChatRecorder::reset();
    SocialRecorder::reset();
    UITestCase::TearDown();
  }
};

TEST_F(SocialRecordersTest, WeChatTakesARequestOnlyWhenInstalledSupportedAndWilling) {
  struct Case {
    bool installed, supports, handsOver, taken;
  } cases[] = {{true, true, true, true},
               {false, true, true, false},
               {true, false, true, false},
               {true, true, false, false}};
  for (const auto& c : cases) {
    WeChatRecorder::reset();
    WeChatRecorder::setInstalled(c.installed);
    WeChatRecorder::setSupportsApi(c.supports);
    WeChatRecorder::setHandsOver(c.handsOver);
    EXPECT_EQ(WXApi::isWXAppInstalled(), c.installed);
    EXPECT_EQ(WXApi::isWXAppSupportApi(), c.installed && c.supports);
    auto req = SendMessageToWXReq::new_();
    req->scene = WXSceneTimeline;
    req->message = WXMediaMessage::message();
    req->message->title = "t"_ns;
    req->message->setThumbImage(Image(24, 32));
    auto object = WXImageObject::object();
    object->imageData = UIImagePNGRepresentation(Image(4, 4));
    req->message->setMediaObject(object);
    EXPECT_EQ(WXApi::sendReq(req), c.taken);
    ASSERT_EQ(WeChatRecorder::sent().size(), 1u) << "kept, taken or not";
    EXPECT_EQ(WeChatRecorder::sent()[0].handedOver, c.taken);
    auto last = WeChatRecorder::last();
    ASSERT_EQ(last, req);
    EXPECT_EQ(last->scene, 1);
    auto thumb = UIImage::imageWithData(last->message->thumbData);
    ASSERT_TRUE(thumb) << "the thumbnail travels as image data";
    EXPECT_EQ(thumb->size().width, 24);
  }
  EXPECT_FALSE(WXApi::sendReq(nullptr));
  EXPECT_TRUE(WXApi::registerApp("wx123"_ns));
  EXPECT_EQ(WeChatRecorder::registeredAppId()->utf8(), "wx123");
}

TEST_F(SocialRecordersTest, ShareSheetPerServiceAndItsAnswer) {
  EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook))
      << "none until told";
  EXPECT_FALSE(SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeFacebook));
  SocialRecorder::setAvailable(SLServiceTypeTwitter, true);
  EXPECT_TRUE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter));
  EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook));
  auto sheet = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->setInitialText(
      "Call me Ishmael. Some years ago, never mind how long precisely, I thought I would sail about a little."_ns));
  EXPECT_TRUE(sheet->addImage(Image(60, 80)));
  EXPECT_FALSE(sheet->addImage(nullptr));
  std::vector<SLComposeViewControllerResult> results;
  sheet->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
  auto window = TestKit::makeKeyWindow();
  auto root = UIViewController::new_();
  window->setRootViewController(root);
  root->presentViewController_animated_completion(sheet, false, nullptr);
  TestKit::runUntilIdle();
  EXPECT_FALSE(sheet->setInitialText("late"_ns)) << "a shown sheet takes no more";
  EXPECT_EQ(sheet->initialText()->utf8().rfind("Call me Ishmael.", 0), 0u);
  EXPECT_EQ(sheet->images().size(), 1u);
  EXPECT_SNAPSHOT(window, "platform_share_sheet");
  EXPECT_EQ(SocialRecorder::last(), sheet);
  EXPECT_TRUE(SocialRecorder::finishLast(SLComposeViewControllerResultDone));
  EXPECT_FALSE(SocialRecorder::finishLast(SLComposeViewControllerResultDone)) << "none left open";
  TestKit::advance(1);
  EXPECT_EQ(results, std::vector<SLComposeViewControllerResult>{1});
  EXPECT_FALSE(root->presentedViewController()) << "the sheet goes when answered";
}

TEST_F(SocialRecordersTest, AccountStoreAnswersTheDevicesAccountsOfAType) {
  SocialRecorder::addAccount(ACAccountTypeIdentifierTwitter, "@reader"_ns, "reader"_ns);
  SocialRecorder::addAccount(ACAccountTypeIdentifierTwitter, "@second"_ns, "second"_ns);
  auto store = ACAccountStore::new_();
  auto twitter = store->accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierTwitter);
  auto facebook = store->accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
  auto list = store->accountsWithAccountType(twitter);
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(as<ACAccount>(list->objectAtIndex(0))->accountDescription()->utf8(), "@reader");
  EXPECT_EQ(store->accountsWithAccountType(facebook)->count(), 0u);
  bool granted = true;
  SocialRecorder::setAccessGranted(false);
  store->requestAccessToAccountsWithType_options_completion(
      twitter, nullptr, [&](bool g, const Ref<NSError>&) { granted = g; });
  TestKit::runUntilIdle();
  EXPECT_FALSE(granted);
  EXPECT_EQ(store->accountsWithAccountType(twitter)->count(), 0u) << "nothing read without access";
}

}  // namespace
