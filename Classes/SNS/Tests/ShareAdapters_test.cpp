// The target adapters against the recorders and the local service: WeChat
// messages per share type and target, the system sheet of Facebook and
// Twitter, the own feed's posts read back from a friend's side, and the
// microblog post with its picture and topics.
#include <gtest/gtest.h>

#include <fstream>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/FacebookShareManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/SNS/Header/SorvelFeedHelper.h"
#include "Classes/SNS/Header/SorvelFeedShareManager.h"
#include "Classes/SNS/Header/WeixinShareManager.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/Media/Header/WXApi.h"

namespace {

using namespace sns_test;
using namespace NSDictionary_SNSExtend;
using namespace NSMutableDictionary_SNSExtend;

Ref<UIImage> Image(CGFloat w, CGFloat h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

std::string L(const char* key) {
  return NSBundle::mainBundle()
      ->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr)
      ->utf8();
}

CGSize ThumbSize(const Ref<WXMediaMessage>& m) {
  auto thumb = m && m->thumbData ? UIImage::imageWithData(m->thumbData) : nullptr;
  return thumb ? thumb->size() : CGSizeMake(0, 0);
}

// The answers of one post.
struct Outcome {
  int completes = 0, failures = 0;
  id completeObject, failureObject;
  std::function<void(const id&)> complete() {
    return [this](const id& o) {
      ++completes;
      completeObject = o;
    };
  }
  std::function<void(const id&)> failed() {
    return [this](const id& o) {
      ++failures;
      failureObject = o;
    };
  }
};

class ShareAdaptersTest : public SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    BookManager::registerWithAccountManager();
    SorvelFeedHelper::registerWithAccountManager();
    WeChatRecorder::reset();
    SocialRecorder::reset();
    SNSShareManager::defaultManager()->reset();
    // The long image: a tall picture, with the comment it was asked with.
    SNSLongImageRendering::setRenderer([this](const Ref<NSString>& content,
                                              const Ref<NSMutableDictionary>&,
                                              SNSLongImageRendering::Completion done) {
      renderedComments_.push_back(content ? content->utf8() : "(none)");
      auto image = drawLongImage_ ? Image(600, 1600) : nullptr;
      dispatch_async(dispatch_get_main_queue(), [done, image] { done(image); });
    });
  }
  void TearDown() override {
    SNSLongImageRendering::setRenderer(nullptr);
    SNSShareManager::defaultManager()->reset();
    WeChatRecorder::reset();
    SocialRecorder::reset();
    SNSTestCase::TearDown();
  }
  Ref<NSMutableDictionary> payload(SNSShareType share, SNSType target) {
    auto d = NSMutableDictionary::dictionary();
    setShareType(d, share);
    setSNSType(d, target);
    return d;
  }
  Ref<WeixinShareManager> weixin(const Ref<NSMutableDictionary>& d) {
    auto w = WeixinShareManager::new_();
    w->setDictShareInfo(d);
    return w;
  }
  // A record in the library, with a file for a book of the device's own.
  Ref<BookInfo> addBook(const char* bookId, bool local, bool fiction,
                        const std::string& fileBytes = "") {
    auto b = BookInfo::alloc()->init();
    b->setBookID(NSString::fromUTF8(bookId));
    b->setTitle("Moby-Dick"_ns);
    b->setAuthor("Herman Melville"_ns);
    b->setEditor(""_ns);
    b->setBookURL(NSString::fromUTF8(std::string(bookId) + ".txt"));
    b->setContentType(local ? ""_ns : "full"_ns);
    b->setOwner(""_ns);
    if (fiction) b->setBookType(kBookTypeFiction);
    EXPECT_TRUE(hub()->bookManager()->insertBooks(NSArray::of({b})));
    if (!fileBytes.empty()) {
      auto path = hub()->bookDataFile(NSString::fromUTF8(bookId));
      EXPECT_TRUE(path);
      if (path) {
        NSFileManager::defaultManager()
            ->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
                path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
        std::ofstream(path->utf8(), std::ios::binary) << fileBytes;
      }
    }
    return b;
  }
  std::vector<std::string> renderedComments_;
  bool drawLongImage_ = true;
};

TEST_F(ShareAdaptersTest, TitlesAreCutAt140WithoutSplittingAPair) {
  const std::u16string face = u"\U0001F600";
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {std::u16string(140, u'a'), std::u16string(140, u'a')},
      {std::u16string(141, u'a'), std::u16string(140, u'a') + u"..."},
      {std::u16string(138, u'a') + face, std::u16string(138, u'a') + face},
      // The 140th unit opens a pair: the cut goes back one rather than split it.
      {std::u16string(139, u'a') + face, std::u16string(139, u'a') + u"..."},
      {std::u16string(139, u'a') + face + u"b", std::u16string(139, u'a') + u"..."},
      {std::u16string(138, u'a') + face + u"b", std::u16string(138, u'a') + face + u"..."},
      {u"", u""},
  };
  for (const auto& c : cases) {
    auto out = WeixinShareManager::shortenTitleForWeixin(NSString::fromUTF16(c.in));
    EXPECT_EQ(out->utf16(), c.out) << c.in.size();
  }
  EXPECT_FALSE(WeixinShareManager::shortenTitleForWeixin(nullptr));
}

TEST_F(ShareAdaptersTest, ThumbnailsFitTheirBoxUpAndDown) {
  struct Case {
    CGFloat w, h, tw, th;
  } cases[] = {
      {480, 640, 240, 320}, {120, 100, 240, 200}, {1000, 100, 240, 24}, {241, 321, 240, 320}};
  for (const auto& c : cases) {
    auto t = WeixinShareManager::getThumbnailForWeixin(Image(c.w, c.h));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size().width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t->size().height, c.th) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(WeixinShareManager::getThumbnailForWeixin(nullptr));
}

TEST_F(ShareAdaptersTest, WeixinImageAndPageMessagesPerTarget) {
  auto marked = NSString_QvWeiboExtend::generateSNSTopicString("Sorvel"_ns)
                    ->stringByAppendingString(" Moby"_ns);
  struct Case {
    const char* name;
    SNSShareType share;
    SNSType target;
    int scene;
    bool page;
  } cases[] = {
      {"page image to Moments", SNSShareTypeImageInBook, SNSTypeWeixinTimeline, 1, false},
      {"page image to a chat", SNSShareTypeImageInBook, SNSTypeWeixinSession, 0, false},
      {"statistics to a chat", SNSShareTypeReadingStat, SNSTypeWeixinSession, 0, false},
      {"activity to Moments", SNSShareTypeActivity, SNSTypeWeixinTimeline, 1, true},
      {"activity to a chat", SNSShareTypeActivity, SNSTypeWeixinSession, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WeChatRecorder::reset();
    auto d = payload(c.share, c.target);
    setBookTitleToShare(d, marked);
    setTextToShare(d, marked);
    setDescriptionToShare(d, marked);
    setPageUrlStringToShare(d, "http://store/activity"_ns);
    setImageToShare(d, Image(480, 640));
    Outcome o;
    weixin(d)->pushShareToWeixin_withComplete_withFailed(false, o.complete(), o.failed());
    settle();
    EXPECT_EQ(o.completes, 1);
    EXPECT_FALSE(o.completeObject);
    auto req = WeChatRecorder::last();
    ASSERT_TRUE(req);
    EXPECT_FALSE(req->bText);
    EXPECT_EQ(req->scene, c.scene);
    EXPECT_EQ(S(req->message->title), "#Sorvel# Moby") << "the topic in the target's form";
    EXPECT_EQ(ThumbSize(req->message), CGSizeMake(240, 320));
    if (c.page) {
      auto page = as<WXWebpageObject>(req->message->mediaObject);
      ASSERT_TRUE(page);
      EXPECT_EQ(S(page->webpageUrl), "http://store/activity");
      EXPECT_EQ(S(req->message->description_), "#Sorvel# Moby");
    } else {
      auto image = as<WXImageObject>(req->message->mediaObject);
      ASSERT_TRUE(image);
      auto sent = UIImage::imageWithData(image->imageData);
      ASSERT_TRUE(sent) << "PNG data";
      EXPECT_EQ(sent->size().width, 480);
    }
  }
}

TEST_F(ShareAdaptersTest, WeixinDigestGoesAsItsLongImageWithTheNote) {
  auto d = payload(SNSShareTypeDigest, SNSTypeWeixinTimeline);
  setBookTitleToShare(d, "Moby-Dick"_ns);
  setNewTextToShare(d, "my note, as edited"_ns);
  Outcome o;
  weixin(d)->pushShareToWeixin_withComplete_withFailed(false, o.complete(), o.failed());
  settle();
  EXPECT_EQ(o.completes, 1);
  EXPECT_EQ(renderedComments_, std::vector<std::string>{"my note, as edited"});
  ASSERT_TRUE(imageToShare(d)) << "the long image is kept in the payload";
  auto req = WeChatRecorder::last();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->scene, 1);
  auto image = as<WXImageObject>(req->message->mediaObject);
  ASSERT_TRUE(image);
  EXPECT_EQ(UIImage::imageWithData(image->imageData)->size().height, 1600);
  EXPECT_EQ(ThumbSize(req->message), CGSizeMake(120, 320));

  // No long image drawn: nothing empty is sent, the failure says so.
  WeChatRecorder::reset();
  drawLongImage_ = false;
  setImageToShare(d, nullptr);
  Outcome none;
  weixin(d)->pushShareToWeixin_withComplete_withFailed(false, none.complete(), none.failed());
  settle();
  EXPECT_EQ(none.failures, 1);
  EXPECT_EQ(S(as<NSString>(none.failureObject)), L("STRING_WEINXI_FAILED"));
  EXPECT_TRUE(WeChatRecorder::sent().empty());
}

TEST_F(ShareAdaptersTest, WeixinBooksByKindAndTarget) {
  signIn("reader@example.com");
  addBook("own-book", true, false);
  addBook("serial-1", false, true);
  struct Case {
    const char* name;
    const char* bookId;
    SNSType target;
    int scene;
    bool image;  // else a web page of the store
  } cases[] = {
      {"store book to Moments", "store-9", SNSTypeWeixinTimeline, 1, false},
      {"store book to a chat", "store-9", SNSTypeWeixinSession, 0, false},
      {"own book to a chat", "own-book", SNSTypeWeixinSession, 0, true},
      {"own book to Moments", "own-book", SNSTypeWeixinTimeline, 1, true},
      {"serial to Moments", "serial-1", SNSTypeWeixinTimeline, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WeChatRecorder::reset();
    auto d = payload(SNSShareTypeBook, c.target);
    setBookIdToShare(d, NSString::fromUTF8(c.bookId));
    setBookTitleToShare(d, "Moby-Dick"_ns);
    d->setObject_forKey("Store title"_ns, "title"_ns);
    setDescriptionToShare(d, "A whale of a book"_ns);
    setBookUrlStringToShare(d, "http://store/book/9"_ns);
    setImageToShare(d, Image(360, 480));
    Outcome o;
    weixin(d)->pushShareToWeixin_withComplete_withFailed(false, o.complete(), o.failed());
    settle();
    EXPECT_EQ(o.completes, 1);
    auto req = WeChatRecorder::last();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->scene, c.scene);
    if (c.image) {
      EXPECT_TRUE(as<WXImageObject>(req->message->mediaObject));
      EXPECT_EQ(S(req->message->title), "Moby-Dick");
      EXPECT_EQ(S(req->message->description_), S(constructBookShareText(d)))
          << "the book-share sentence";
      EXPECT_EQ(ThumbSize(req->message), CGSizeMake(120, 320)) << "from the long image";
    } else {
      auto page = as<WXWebpageObject>(req->message->mediaObject);
      ASSERT_TRUE(page);
      EXPECT_EQ(S(page->webpageUrl), "http://store/book/9");
      EXPECT_EQ(S(req->message->title), "Store title");
      EXPECT_EQ(S(req->message->description_), "A whale of a book");
      EXPECT_EQ(ThumbSize(req->message), CGSizeMake(180, 240));
    }
  }
}

TEST_F(ShareAdaptersTest, WeixinBookFileGoesToAChatAlways) {
  signIn("reader@example.com");
  addBook("own-book", true, false, "Call me Ishmael.");
  addBook("no-file", true, false);
  auto d = payload(SNSShareTypeBook, SNSTypeWeixinTimeline);
  setBookIdToShare(d, "own-book"_ns);
  Outcome o;
  weixin(d)->pushShareToWeixin_withComplete_withFailed(true, o.complete(), o.failed());
  settle();
  EXPECT_EQ(o.completes, 1);
  auto req = WeChatRecorder::last();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->scene, 0) << "a file always goes to a chat";
  EXPECT_EQ(S(req->message->title), "Moby-Dick");
  EXPECT_EQ(S(req->message->description_), "Herman Melville");
  auto ext = as<WXAppExtendObject>(req->message->mediaObject);
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->fileData->length(), 16u);
  EXPECT_EQ(S(ext->url), S(QVUtility::appITunesUrl()));
  auto info = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      ext->extInfo->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  ASSERT_TRUE(info);
  EXPECT_TRUE(as<NSNumber>(info->objectForKey("isLocalBook"_ns))->boolValue());
  EXPECT_EQ(S(as<NSString>(info->objectForKey("fileName"_ns))), "own-book.txt");

  // Without its file, or without a record, nothing goes and the failure says so.
  for (const char* book : {"no-file", "unknown"}) {
    WeChatRecorder::reset();
    setBookIdToShare(d, NSString::fromUTF8(book));
    Outcome f;
    weixin(d)->pushShareToWeixin_withComplete_withFailed(true, f.complete(), f.failed());
    settle();
    EXPECT_EQ(f.failures, 1) << book;
    EXPECT_TRUE(WeChatRecorder::sent().empty()) << book;
  }
}

TEST_F(ShareAdaptersTest, WeixinFailsWhenNotTakenOrNotServed) {
  struct Case {
    const char* name;
    SNSShareType share;
    SNSType target;
    bool installed, handsOver;
    bool sent;
  } cases[] = {
      {"not handed over", SNSShareTypeReadingStat, SNSTypeWeixinSession, true, false, true},
      {"WeChat missing", SNSShareTypeReadingStat, SNSTypeWeixinSession, false, true, false},
      {"no share type", SNSShareTypeNone, SNSTypeWeixinSession, true, true, false},
      {"share type 2", 2, SNSTypeWeixinSession, true, true, false},
      {"another target", SNSShareTypeReadingStat, SNSTypeFacebook, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WeChatRecorder::reset();
    WeChatRecorder::setInstalled(c.installed);
    WeChatRecorder::setHandsOver(c.handsOver);
    auto d = payload(c.share, c.target);
    setImageToShare(d, Image(40, 40));
    Outcome o;
    weixin(d)->pushShareToWeixin_withComplete_withFailed(false, o.complete(), o.failed());
    settle();
    EXPECT_EQ(o.completes, 0);
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(S(as<NSString>(o.failureObject)), L("STRING_WEINXI_FAILED"));
    EXPECT_EQ(WeChatRecorder::sent().size(), c.sent ? 1u : 0u);
  }
}

TEST_F(ShareAdaptersTest, FacebookAndTwitterFillTheSystemSheet) {
  SocialRecorder::setAvailable(SLServiceTypeFacebook, true);
  SocialRecorder::setAvailable(SLServiceTypeTwitter, true);
  auto facebook = FacebookShareManager::new_();
  auto twitter = TwitterShareManager::new_();
  EXPECT_TRUE(facebook->facebookAvailable());
  EXPECT_FALSE(facebook->facebookBind());
  EXPECT_EQ(S(facebook->facebookAccountDescription()), L("STRING_FACEBOOK_UNBIND"));
  EXPECT_EQ(S(twitter->twitterAccountDescription()), L("STRING_TWITTER_UNBIND"));

  // Text and a big image: the image shrunk for sharing.
  auto d = payload(SNSShareTypeImageInBook, SNSTypeFacebook);
  setTextToShare(d, "#whale# a caption"_ns);
  setImageToShare(d, Image(1200, 1600));
  facebook->setDictShareInfo(d);
  Outcome o;
  facebook->pushShareToFaceBookWithComplete_withFailed(o.complete(), o.failed());
  settle();
  ASSERT_EQ(o.completes, 1);
  auto sheet = as<SLComposeViewController>(o.completeObject);
  ASSERT_TRUE(sheet) << "the completion hands the sheet to present";
  EXPECT_EQ(S(sheet->serviceType()), S(SLServiceTypeFacebook));
  EXPECT_EQ(S(sheet->initialText()), "#whale# a caption");
  ASSERT_EQ(sheet->images().size(), 1u);
  EXPECT_LE(sheet->images()[0]->size().width, 600);

  // Nothing to post but the payload: its long image, for Twitter too.
  auto t = payload(SNSShareTypeBook, SNSTypeTwitter);
  twitter->setDictShareInfo(t);
  Outcome tw;
  twitter->pushShareToTwitterWithComplete_withFailed(tw.complete(), tw.failed());
  settle();
  ASSERT_EQ(tw.completes, 1);
  auto tsheet = as<SLComposeViewController>(tw.completeObject);
  ASSERT_TRUE(tsheet);
  EXPECT_EQ(S(tsheet->serviceType()), S(SLServiceTypeTwitter));
  EXPECT_EQ(tsheet->images().size(), 1u);
  EXPECT_EQ(renderedComments_, std::vector<std::string>{"(none)"});

  // Mends: a target mismatch, a missing service or no long image fail.
  struct Case {
    const char* name;
    SNSType target;
    bool available;
    bool text;
  } cases[] = {
      {"another target", SNSTypeTwitter, true, true},
      {"Facebook unavailable", SNSTypeFacebook, false, true},
      {"no long image", SNSTypeFacebook, true, false},
  };
  drawLongImage_ = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocialRecorder::setAvailable(SLServiceTypeFacebook, c.available);
    auto p = payload(SNSShareTypeBook, c.target);
    if (c.text) setTextToShare(p, "t"_ns);
    facebook->setDictShareInfo(p);
    Outcome f;
    facebook->pushShareToFaceBookWithComplete_withFailed(f.complete(), f.failed());
    settle();
    EXPECT_EQ(f.completes, 0);
    EXPECT_EQ(f.failures, 1);
    EXPECT_FALSE(f.failureObject) << "the caller shows its generic error";
  }
}

TEST_F(ShareAdaptersTest, OwnFeedAvailability) {
  auto feed = SorvelFeedShareManager::new_();
  auto d = payload(SNSShareTypeBook, SNSTypeSorvelFeed);
  setBookIdToShare(d, "store-9"_ns);
  feed->setDictShareInfo(d);
  EXPECT_FALSE(feed->sorvelFeedAvailable()) << "signed out";
  signIn("reader@example.com");
  EXPECT_FALSE(feed->sorvelFeedAvailable()) << "an e-mail account";
  signInPassport("anna");
  addBook("own-book", true, false);
  addBook("serial-1", false, true);
  addBook("store-1", false, false);
  struct Case {
    const char* name;
    SNSShareType share;
    const char* bookId;
    bool available;
  } cases[] = {
      {"store book without a record", SNSShareTypeBook, "store-9", true},
      {"store book with a record", SNSShareTypeBook, "store-1", true},
      {"own book", SNSShareTypeBook, "own-book", false},
      {"serial", SNSShareTypeBook, "serial-1", false},
      {"no book id", SNSShareTypeBook, "", false},
      {"digest of a store book in the library", SNSShareTypeDigest, "store-1", true},
      {"digest of an own book", SNSShareTypeDigest, "own-book", false},
      {"digest of a book neither held nor bought", SNSShareTypeDigest, "store-9", false},
      {"statistics", SNSShareTypeReadingStat, "store-1", false},
      {"page image", SNSShareTypeImageInBook, "store-1", false},
      {"activity", SNSShareTypeActivity, "store-1", false},
  };
  for (const auto& c : cases) {
    setShareType(d, c.share);
    setBookIdToShare(d, NSString::fromUTF8(c.bookId));
    EXPECT_EQ(feed->sorvelFeedAvailable(), c.available) << c.name;
  }
}

// A digest as the reader's records answer it: by name.
class Digest : public NSObject {
  NS_CLASS(Digest, NSObject)
 public:
  static void registerMethods(NSMethodTable& t) {
    t.add("content", &Digest::content);
    t.add("notes", &Digest::notes);
  }
  Ref<NSString> content() { return content_; }
  Ref<NSString> notes() { return notes_; }
  Ref<NSString> content_ = "Call me Ishmael."_ns;
  Ref<NSString> notes_ = "The opening."_ns;
};

TEST_F(ShareAdaptersTest, OwnFeedPostsReachAFriendsView) {
  SocialManager::registerWithAccountManager();
  SocialManager::setCardFetcher([](const Ref<NSArray>&) { return NSMutableArray::array(); });
  signInPassport("anna");
  addBook("store-1", false, false);
  auto feed = SorvelFeedShareManager::new_();
  auto d = payload(SNSShareTypeDigest, SNSTypeSorvelFeed);
  setBookIdToShare(d, "store-1"_ns);
  setDigestModelToShare(d, Digest::new_());
  feed->setDictShareInfo(d);
  Outcome note;
  feed->pushShareToSorvelWithComplete_withFailed(note.complete(), note.failed());
  ASSERT_TRUE(settleUntil([&] { return note.completes + note.failures > 0; }));
  EXPECT_EQ(note.completes, 1);

  auto book = payload(SNSShareTypeBook, SNSTypeSorvelFeed);
  setBookIdToShare(book, "store-1"_ns);
  setNewTextToShare(book, "{\"comment\": \"read it\"}"_ns);
  feed->setDictShareInfo(book);
  Outcome rec;
  feed->pushShareToSorvelWithComplete_withFailed(rec.complete(), rec.failed());
  ASSERT_TRUE(settleUntil([&] { return rec.completes + rec.failures > 0; }));
  EXPECT_EQ(rec.completes, 1);
  EXPECT_EQ(requests("/sns/v0/feeds/note/add"), 1);
  EXPECT_EQ(requests("/sns/v0/feeds/book/add"), 1);

  signInPassport("boris");
  Ref<NSError> error;
  auto answer =
      hub()->socialManager()->feedsWithFriendId_startId_count_error("anna"_ns, nullptr, 20, &error);
  ASSERT_TRUE(answer);
  auto feeds = as<NSArray>(answer->objectForKey("feeds"_ns));
  ASSERT_EQ(feeds->count(), 2u);
  auto recommendation = as<NSDictionary>(feeds->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(recommendation->objectForKey("data"_ns))), "{\"comment\": \"read it\"}");
  auto posted = as<NSDictionary>(feeds->objectAtIndex(1));
  EXPECT_EQ(S(as<NSString>(posted->objectForKey("book_id"_ns))), "store-1");
  auto data = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      as<NSString>(posted->objectForKey("data"_ns))->dataUsingEncoding(NSUTF8StringEncoding), 0,
      nullptr));
  ASSERT_TRUE(data);
  EXPECT_EQ(S(as<NSString>(data->objectForKey("reftext"_ns))), "Call me Ishmael.");
  EXPECT_EQ(S(as<NSString>(data->objectForKey("notes"_ns))), "The opening.");
  SocialManager::setCardFetcher(nullptr);

  // A refusal of the service comes back as a failure without text.
  signIn("reader@example.com");
  Outcome refused;
  feed->pushShareToSorvelWithComplete_withFailed(refused.complete(), refused.failed());
  settle();
  EXPECT_EQ(refused.failures, 1) << "not a passport account";
  EXPECT_FALSE(refused.failureObject);
}

// The share sheet manager's question before a library book goes to a chat.
class LocalBookAsker : public NSObject, public SNSShareSheetOperations {
  NS_CLASS(LocalBookAsker, NSObject)
 public:
  int asked = 0;
  void setDatasource(const Weak<SNSShareDatasource>&) override {}
  void presentSNSSelectView() override {}
  void presentWeiboConnectView() override {}
  void presentSNSShareViewWithShareInfo(const Ref<NSMutableDictionary>&) override {}
  void presentSNSShareBookViewWithShareInfo(const Ref<NSMutableDictionary>&) override {}
  void prepareBookCover_withComplete(const Ref<NSMutableDictionary>&,
                                     std::function<void()> done) override {
    done();
  }
  void prepareBookContent_withComplete(const Ref<NSMutableDictionary>&,
                                       std::function<void()> done) override {
    done();
  }
  void prepareShareLocalBookWithShareInfo_withComplete_withFailed(const Ref<NSMutableDictionary>&,
                                                                  Handler complete,
                                                                  Handler) override {
    ++asked;
    complete(nullptr);
  }
  void preparePushShareWithShareInfo(const Ref<NSMutableDictionary>&) override {}
};

TEST_F(ShareAdaptersTest, ALibraryBookToAChatAsksFirst) {
  signIn("reader@example.com");
  addBook("own-book", true, false);
  auto sns = SNSShareManager::defaultManager();
  auto asker = LocalBookAsker::new_();
  sns->setShareViewManager(asker);
  struct Case {
    const char* bookId;
    SNSType target;
    bool asks;
  } cases[] = {{"own-book", SNSTypeWeixinSession, true},
               {"own-book", SNSTypeWeixinTimeline, false},
               {"store-9", SNSTypeWeixinSession, false}};
  for (const auto& c : cases) {
    asker->asked = 0;
    WeChatRecorder::reset();
    sns->cancelShare();
    setShareType(sns->sharePayload(), SNSShareTypeBook);
    setBookIdToShare(sns->sharePayload(), NSString::fromUTF8(c.bookId));
    setBookTitleToShare(sns->sharePayload(), "Moby-Dick"_ns);
    setSNSType(sns->sharePayload(), c.target);
    Outcome o;
    sns->shareWithComment_withComplete_withFailed(nullptr, o.complete(), o.failed());
    settle();
    EXPECT_EQ(asker->asked, c.asks ? 1 : 0) << c.bookId << " " << c.target;
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(WeChatRecorder::sent().size(), c.asks ? 0u : 1u);
  }
}

TEST_F(ShareAdaptersTest, OwnFeedTextsFollowTheEnginesTraditionalSwitch) {
  signInPassport("anna");
  addBook("store-1", false, false);
  auto digest = Digest::new_();
  digest->content_ = "中国的书"_ns;
  digest->notes_ = nullptr;
  auto d = payload(SNSShareTypeDigest, SNSTypeSorvelFeed);
  setBookIdToShare(d, "store-1"_ns);
  setDigestModelToShare(d, digest);
  auto feed = SorvelFeedShareManager::new_();
  feed->setDictShareInfo(d);
  std::vector<std::string> posted;
  for (bool traditional : {false, true}) {
    DocKernelAdapter::setGBToBig5(traditional);
    Outcome o;
    feed->pushShareToSorvelWithComplete_withFailed(o.complete(), o.failed());
    ASSERT_TRUE(settleUntil([&] { return o.completes + o.failures > 0; }));
    EXPECT_EQ(o.completes, 1);
  }
  DocKernelAdapter::setGBToBig5(false);
  Ref<NSError> error;
  SocialManager::registerWithAccountManager();
  SocialManager::setCardFetcher([](const Ref<NSArray>&) { return NSMutableArray::array(); });
  auto answer =
      hub()->socialManager()->feedsWithFriendId_startId_count_error("anna"_ns, nullptr, 20, &error);
  SocialManager::setCardFetcher(nullptr);
  ASSERT_TRUE(answer);
  auto feeds = as<NSArray>(answer->objectForKey("feeds"_ns));
  ASSERT_EQ(feeds->count(), 2u);
  for (const id& f : *feeds) {
    auto data = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
        as<NSString>(as<NSDictionary>(f)->objectForKey("data"_ns))
            ->dataUsingEncoding(NSUTF8StringEncoding),
        0, nullptr));
    ASSERT_TRUE(data);
    posted.push_back(S(as<NSString>(data->objectForKey("reftext"_ns))) + "|" +
                     S(as<NSString>(data->objectForKey("notes"_ns))));
  }
  // Newest first; a missing note goes as an empty text.
  EXPECT_EQ(posted, (std::vector<std::string>{"中國的書|", "中国的书|"}));
}

}  // namespace
