// The share dispatcher: the payload each starter fills (one dictionary,
// emptied in place), the targets it offers, and the answer for targets
// nobody serves.
#include "Classes/SNS/Header/SNSShareManager.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/SNS/Header/WeixinShareManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/Media/Header/WXApi.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using namespace NSDictionary_SNSExtend;

std::string S(const id& v) {
  auto s = as<NSString>(v);
  return s ? s->utf8() : std::string("<none>");
}

class SNSShareManagerTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    SNSShareManager::defaultManager()->reset();
    WeChatRecorder::reset();
    SocialRecorder::reset();
  }
  void TearDown() override {
    SNSShareManager::defaultManager()->reset();
    WeChatRecorder::reset();
    SocialRecorder::reset();
    UITestCase::TearDown();
  }
};

TEST_F(SNSShareManagerTest, DigestPayloadAndCancel) {
  auto sns = SNSShareManager::defaultManager();
  EXPECT_EQ(SNSShareManager::defaultManager(), sns) << "one dispatcher";
  auto payload = sns->sharePayload();
  EXPECT_EQ(sns->weixinShareManager()->dictShareInfo(), payload)
      << "the adapters hold the same dictionary";
  sns->snsShareDigest_forBook_bookId_author_withNotes_imageUrl("quoted"_ns, "Title"_ns, "b1"_ns,
                                                               nullptr, "mine"_ns, nullptr);
  auto p = sns->sharePayload();
  EXPECT_EQ(p, payload);
  EXPECT_EQ(shareType(p), SNSShareTypeDigest);
  EXPECT_EQ(S(bookTitleToShare(p)), "Title");
  EXPECT_EQ(S(bookIdToShare(p)), "b1");
  EXPECT_EQ(S(bookAuthorToShare(p)), "") << "missing texts are empty";
  EXPECT_EQ(S(imageUrlStringToShare(p)), "");
  EXPECT_EQ(S(digestContentToShare(p)), "quoted");
  EXPECT_EQ(S(digestNotesToShare(p)), "mine");
  EXPECT_EQ(S(quotedTextEndTag(p)), "《Title》");
  auto begin = NSString_QvWeiboExtend::generateSNSTopicString(
      NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_WEIBO_SORVEL_DIGEST"_ns,
                                                                ""_ns, nullptr));
  EXPECT_EQ(S(quotedTextBeginTag(p)), S(begin));
  ASSERT_EQ(sns->requests().size(), 1u);
  EXPECT_FALSE(sns->requests()[0].over.lock()) << "no data source, no screen";
  sns->cancelShare();
  EXPECT_EQ(payload->count(), 0u) << "emptied in place";
  EXPECT_EQ(shareType(sns->requests()[0].payload), SNSShareTypeDigest)
      << "the request kept its copy";
  sns->reset();
  EXPECT_TRUE(sns->requests().empty());
}

TEST_F(SNSShareManagerTest, StartersFillThePayloadsKeys) {
  auto sns = SNSShareManager::defaultManager();
  sns->snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
      "b"_ns, "http://c"_ns, "T"_ns, "A"_ns, "P"_ns, nullptr, "C"_ns, "S"_ns, "http://b"_ns);
  auto p = sns->sharePayload();
  EXPECT_EQ(shareType(p), SNSShareTypeBook);
  EXPECT_EQ(S(bookContentToShare(p)), "C");
  EXPECT_EQ(S(descriptionToShare(p)), "S");
  EXPECT_EQ(S(bookUrlStringToShare(p)), "http://b");
  EXPECT_FALSE(textToShare(p));
  sns->snsShareActivityWith(NSDictionary::of({{"url"_ns, "http://page"_ns}}));
  EXPECT_EQ(shareType(p), SNSShareTypeActivity);
  EXPECT_EQ(S(pageUrlToShare(p)), "http://page");
  EXPECT_FALSE(bookIdToShare(p)) << "the previous share's keys are gone";
  sns->snsShareReadingStat_andImage("stats"_ns, nullptr);
  EXPECT_EQ(shareType(p), SNSShareTypeReadingStat);
  EXPECT_EQ(S(textToShare(p)), "stats");
  EXPECT_EQ(sns->requests().size(), 3u);
}

TEST_F(SNSShareManagerTest, OfferedTargetsFollowTheDevice) {
  auto sns = SNSShareManager::defaultManager();
  struct Case {
    bool wechat, facebook, twitter;
    NSUInteger types;
  } cases[] = {
      {false, false, false, 1},
      {true, false, false, 1 | 8 | 16},
      {true, true, true, 1 | 2 | 4 | 8 | 16},
      {false, false, true, 1 | 4},
  };
  for (const auto& c : cases) {
    WeChatRecorder::setInstalled(c.wechat);
    SocialRecorder::setAvailable(SLServiceTypeFacebook, c.facebook);
    SocialRecorder::setAvailable(SLServiceTypeTwitter, c.twitter);
    EXPECT_EQ(sns->availableTypes(), c.types);
  }
  WeChatRecorder::setInstalled(true);
  WeChatRecorder::setSupportsApi(false);
  EXPECT_EQ(sns->availableTypes() & (8 | 16), 0u) << "a WeChat too old for the SDK";
  EXPECT_EQ(sns->bindedTypes() & (2 | 4), 0u) << "no Facebook or Twitter account is known";
  EXPECT_EQ(S(sns->facebookAccountDescription()),
            S(NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_FACEBOOK_UNBIND"_ns,
                                                                        ""_ns, nullptr)));
}

TEST_F(SNSShareManagerTest, EveryPostGetsAnAnswer) {
  // Targets or share types nobody serves, and unavailable targets, end in
  // the failure handler rather than in silence.
  auto sns = SNSShareManager::defaultManager();
  WeChatRecorder::setInstalled(false);
  struct Case {
    const char* name;
    SNSType target;
    SNSShareType share;
    bool localBook;
  } cases[] = {
      {"no target", 0, SNSShareTypeDigest, false},
      {"Velchat", SNSTypeVelchatChart, SNSShareTypeDigest, false},
      {"Evernote is no target", SNSTypeEvernote, SNSShareTypeBook, false},
      {"Facebook unavailable", SNSTypeFacebook, SNSShareTypeReadingStat, false},
      {"Twitter unavailable", SNSTypeTwitter, SNSShareTypeReadingStat, false},
      {"WeChat missing", SNSTypeWeixinSession, SNSShareTypeReadingStat, false},
      {"microblog unbound", SNSTypeSinaWeibo, SNSShareTypeReadingStat, false},
      {"own feed signed out", SNSTypeSorvelFeed, SNSShareTypeBook, false},
      {"a book file to Facebook", SNSTypeFacebook, SNSShareTypeBook, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sns->snsShareReadingStat_andImage("t"_ns, nullptr);
    NSMutableDictionary_SNSExtend::setShareType(sns->sharePayload(), c.share);
    NSMutableDictionary_SNSExtend::setSNSType(sns->sharePayload(), c.target);
    int completes = 0, failures = 0;
    auto complete = [&](const id&) { ++completes; };
    auto failed = [&](const id&) { ++failures; };
    if (c.localBook) {
      sns->shareLocalBook_withComplete_withFailed(true, complete, failed);
    } else {
      sns->shareWithComment_withComplete_withFailed("c"_ns, complete, failed);
    }
    TestKit::advance(1);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(failures, 1);
  }
  EXPECT_TRUE(WeChatRecorder::sent().empty());
  EXPECT_TRUE(SocialRecorder::composers().empty());
}

TEST_F(SNSShareManagerTest, TheStatisticsReachAWeChatChatAsAnImageAndFacebookAsASheet) {
  auto sns = SNSShareManager::defaultManager();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(375, 900), true, 1);
  auto chart = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  sns->snsShareReadingStat_andImage("I read more than 80% of readers"_ns, chart);
  NSMutableDictionary_SNSExtend::setSNSType(sns->sharePayload(), SNSTypeWeixinSession);
  int completes = 0;
  sns->shareWithComment_withComplete_withFailed(
      nullptr, [&](const id&) { ++completes; }, nullptr);
  TestKit::runUntilIdle();
  EXPECT_EQ(completes, 1);
  auto req = WeChatRecorder::last();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->scene, WXSceneSession);
  auto image = as<WXImageObject>(req->message->mediaObject);
  ASSERT_TRUE(image);
  EXPECT_EQ(UIImage::imageWithData(image->imageData)->size().height, 900);

  SocialRecorder::setAvailable(SLServiceTypeFacebook, true);
  NSMutableDictionary_SNSExtend::setSNSType(sns->sharePayload(), SNSTypeFacebook);
  id sheet;
  sns->shareWithComment_withComplete_withFailed(
      "mine"_ns, [&](const id& o) { sheet = o; }, nullptr);
  TestKit::runUntilIdle();
  auto compose = as<SLComposeViewController>(sheet);
  ASSERT_TRUE(compose);
  EXPECT_EQ(S(compose->initialText()), "I read more than 80% of readers");
  EXPECT_EQ(S(newTextToShare(sns->sharePayload())), "mine") << "the comment is kept";
}

// The share sheet manager's steps as the dispatcher asks for them; each
// preparation finishes at once.
class StepRecorder : public NSObject, public SNSShareSheetOperations {
  NS_CLASS(StepRecorder, NSObject)
 public:
  std::vector<std::string> steps;
  void setDatasource(const Weak<SNSShareDatasource>&) override { steps.push_back("datasource"); }
  void presentSNSSelectView() override { steps.push_back("chooser"); }
  void presentWeiboConnectView() override { steps.push_back("sign-in"); }
  void presentSNSShareViewWithShareInfo(const Ref<NSMutableDictionary>&) override {
    steps.push_back("compose");
  }
  void presentSNSShareBookViewWithShareInfo(const Ref<NSMutableDictionary>&) override {
    steps.push_back("book-view");
  }
  void prepareBookCover_withComplete(const Ref<NSMutableDictionary>&,
                                     std::function<void()> done) override {
    steps.push_back("cover");
    done();
  }
  void prepareBookContent_withComplete(const Ref<NSMutableDictionary>&,
                                       std::function<void()> done) override {
    steps.push_back("content");
    done();
  }
  void prepareShareLocalBookWithShareInfo_withComplete_withFailed(const Ref<NSMutableDictionary>&,
                                                                  Handler, Handler) override {
    steps.push_back("local-book");
  }
  void preparePushShareWithShareInfo(const Ref<NSMutableDictionary>& payload) override {
    steps.push_back(textToShare(payload) ? "push" : "push without text");
  }
};

TEST_F(SNSShareManagerTest, ShareToTakesTheStepsOfItsTarget) {
  auto sns = SNSShareManager::defaultManager();
  auto sheet = StepRecorder::new_();
  sns->setShareViewManager(sheet);
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    SNSShareType share;
    bool note;
    SNSType target;
    V steps;
  } cases[] = {
      {"microblog unbound", SNSShareTypeBook, false, SNSTypeSinaWeibo, V{"sign-in"}},
      {"Facebook book", SNSShareTypeBook, false, SNSTypeFacebook, V{"cover", "push"}},
      {"Twitter statistics", SNSShareTypeReadingStat, false, SNSTypeTwitter, V{"push"}},
      // Straight to the post: the WeChat adapter makes its own texts.
      {"chat page image", SNSShareTypeImageInBook, false, SNSTypeWeixinSession,
       V{"cover", "push without text"}},
      {"Moments book", SNSShareTypeBook, false, SNSTypeWeixinTimeline,
       V{"cover", "content", "push"}},
      {"Moments digest with a note", SNSShareTypeDigest, true, SNSTypeWeixinTimeline,
       V{"cover", "compose"}},
      {"chat digest without a note", SNSShareTypeDigest, false, SNSTypeWeixinSession,
       V{"cover", "push without text"}},
      {"Velchat book", SNSShareTypeBook, false, SNSTypeVelchatWall, V{"cover", "content", "push"}},
      {"Velchat activity", SNSShareTypeActivity, false, SNSTypeVelchatChart, V{"cover"}},
      {"own feed book", SNSShareTypeBook, false, SNSTypeSorvelFeed, V{"cover", "book-view"}},
      {"own feed digest with a note", SNSShareTypeDigest, true, SNSTypeSorvelFeed, V{"compose"}},
      {"own feed digest without a note", SNSShareTypeDigest, false, SNSTypeSorvelFeed,
       V{"push without text"}},
      {"Evernote is no target", SNSShareTypeDigest, false, SNSTypeEvernote, V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sns->snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
        "passage"_ns, "Moby-Dick"_ns, "b1"_ns, "M"_ns, c.note ? "a note"_ns : ""_ns, nullptr);
    NSMutableDictionary_SNSExtend::setShareType(sns->sharePayload(), c.share);
    EXPECT_EQ(sheet->steps.back(), "chooser") << "a starter shows the chooser";
    sheet->steps.clear();
    sns->shareTo(c.target);
    EXPECT_EQ(snsType(sns->sharePayload()), c.target);
    EXPECT_EQ(sheet->steps, c.steps);
  }

  // A store activity to WeChat takes the texts of its target.
  sns->snsShareActivityWith(NSDictionary::of({{"url"_ns, "http://p"_ns},
                                              {"wx_title"_ns, "chat title"_ns},
                                              {"wx_friends_title"_ns, "moments title"_ns},
                                              {"wx_friends_summary"_ns, "moments summary"_ns}}));
  sns->shareTo(SNSTypeWeixinTimeline);
  EXPECT_EQ(S(textToShare(sns->sharePayload())), "moments title");
  EXPECT_EQ(S(descriptionToShare(sns->sharePayload())), "moments summary");
  sns->shareTo(SNSTypeWeixinSession);
  EXPECT_EQ(S(textToShare(sns->sharePayload())), "chat title");
  EXPECT_FALSE(descriptionToShare(sns->sharePayload()));
}

}  // namespace
