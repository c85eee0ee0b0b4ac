#include <gtest/gtest.h>

#include "Platform/Media/Header/Analytics.h"
#include "Platform/Media/Header/CoreSpotlight.h"
#include "Platform/Media/Header/MediaPlayer.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class MailDelegate : public NSObject, public MFMailComposeViewControllerDelegate {
  NS_CLASS(MailDelegate, NSObject)
 public:
  MailDelegate() { implements(&MFMailComposeViewControllerDelegate::mailComposeController_didFinishWithResult_error); }
  std::vector<std::pair<MFMailComposeResult, bool>> results;
  void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>&,
                                                       MFMailComposeResult r, const Ref<NSError>& e) override {
    results.emplace_back(r, e != nullptr);
  }
};

class RecordersTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    MailRecorder::reset();
    Analytics::reset();
    MPNowPlayingInfoCenter::defaultCenter()->reset();
    CSSearchableIndex::defaultSearchableIndex()->reset();
  }
};

TEST_F(RecordersTest, MailComposerTakesTheTestsAnswer) {
  MailRecorder::setCanSendMail(false);
  EXPECT_FALSE(MFMailComposeViewController::canSendMail());
  EXPECT_FALSE(MFMailComposeViewController::new_());
  MailRecorder::setCanSendMail(true);
  auto d = MailDelegate::new_();
  for (MFMailComposeResult r : {MFMailComposeResultSent, MFMailComposeResultFailed, MFMailComposeResultCancelled}) {
    auto c = MFMailComposeViewController::new_();
    ASSERT_TRUE(c);
    c->setMailComposeDelegate(d);
    c->setSubject("Errata"_ns);
    c->setToRecipients(NSArray::of({"errata@example.com"_ns}));
    c->setMessageBody_isHTML("<p>body</p>"_ns, true);
    c->addAttachmentData_mimeType_fileName(NSData::dataWithBytes_length("x", 1), "text/plain"_ns, "a.txt"_ns);
    EXPECT_TRUE(MailRecorder::finishLast(r));
  }
  EXPECT_FALSE(MailRecorder::finishLast(MFMailComposeResultSent));  // none left open
  EXPECT_EQ(d->results, (std::vector<std::pair<MFMailComposeResult, bool>>{{2, false}, {3, true}, {0, false}}));
  auto c = MailRecorder::last();
  EXPECT_TRUE(c->subject()->isEqualToString("Errata"_ns));
  EXPECT_TRUE(c->isHTML());
  EXPECT_EQ(c->attachments().size(), 1u);
  EXPECT_EQ(MailRecorder::composers().size(), 3u);
}

TEST_F(RecordersTest, AnalyticsKeepsEventsInOrder) {
  Analytics::startWithAppkey_reportPolicy_channelId("0123456789abcdef01234567"_ns, 0, "App Store"_ns);
  Analytics::setAppVersion("4.2.1"_ns);
  Analytics::event_attributes("V3_LAUNCH"_ns, NSDictionary::of({{"Language"_ns, "zh-Hans"_ns}}));
  Analytics::event_label("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns, "Back"_ns);
  Analytics::event_label("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns, "Search"_ns);
  Analytics::event(nullptr);  // nothing to record
  EXPECT_TRUE(Analytics::started());
  EXPECT_TRUE(Analytics::channel()->isEqualToString("App Store"_ns));
  auto all = Analytics::events();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(as<NSString>(all[0].attributes->objectForKey("Language"_ns))->isEqualToString("zh-Hans"_ns));
  auto clicks = Analytics::eventsNamed("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_TRUE(clicks[1].label->isEqualToString("Search"_ns));
}

TEST_F(RecordersTest, NowPlayingKeepsWhatWasSet) {
  auto center = MPNowPlayingInfoCenter::defaultCenter();
  auto info = NSMutableDictionary::dictionary();
  info->setObject_forKey("A Book"_ns, MPMediaItemPropertyAlbumTitle);
  info->setObject_forKey("Chapter 1"_ns, MPMediaItemPropertyTitle);
  center->setNowPlayingInfo(info);
  info->setObject_forKey("changed later"_ns, MPMediaItemPropertyTitle);  // the centre kept a copy
  center->setNowPlayingInfo(nullptr);
  ASSERT_EQ(center->history().size(), 2u);
  EXPECT_TRUE(as<NSString>(center->history()[0]->objectForKey(MPMediaItemPropertyTitle))->isEqualToString("Chapter 1"_ns));
  EXPECT_FALSE(center->nowPlayingInfo());
}

TEST_F(RecordersTest, SpotlightIndexReplacesAndDeletes) {
  auto index = CSSearchableIndex::defaultSearchableIndex();
  auto item = [](const char* idText, const char* domain, const char* title) {
    auto attrs = CSSearchableItemAttributeSet::alloc()->initWithItemContentType("public.text"_ns);
    attrs->setTitle(NSString::stringWithUTF8String(title));
    return CSSearchableItem::alloc()->initWithUniqueIdentifier_domainIdentifier_attributeSet(
        NSString::stringWithUTF8String(idText), NSString::stringWithUTF8String(domain), attrs);
  };
  int done = 0;
  index->indexSearchableItems_completionHandler(
      NSArray::of({item("b1", "books", "One"), item("b2", "books", "Two"), item("n1", "notes", "Note")}),
      [&](const Ref<NSError>& e) { done += e ? 100 : 1; });
  index->indexSearchableItems_completionHandler(NSArray::of({item("b1", "books", "One again")}), nullptr);
  EXPECT_EQ(done, 0);  // completions come on the next turn
  TestKit::runUntilIdle();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(index->items().size(), 3u);
  EXPECT_TRUE(index->itemWithIdentifier("b1"_ns)->attributeSet()->title()->isEqualToString("One again"_ns));
  index->deleteSearchableItemsWithDomainIdentifiers_completionHandler(NSArray::of({"books"_ns}), nullptr);
  EXPECT_EQ(index->items().size(), 1u);
  index->deleteSearchableItemsWithIdentifiers_completionHandler(NSArray::of({"n1"_ns}), nullptr);
  EXPECT_TRUE(index->items().empty());
}

}  // namespace
