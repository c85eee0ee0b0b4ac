// The share payload: its keys, the book-share sentence per target and
// device, and the text clean-up before a post.
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using namespace NSDictionary_SNSExtend;
using namespace NSMutableDictionary_SNSExtend;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) {
  return NSBundle::mainBundle()
      ->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr)
      ->utf8();
}
std::string Fill(const char* key, const std::string& title) {
  return NSString::stringWithFormat(NSString::fromUTF8(L(key)), NSString::fromUTF8(title))->utf8();
}

class SharePayload : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  Ref<NSMutableDictionary> payload(SNSShareType share, SNSType target, const char* title) {
    auto d = NSMutableDictionary::dictionary();
    if (share) setShareType(d, share);
    if (target) setSNSType(d, target);
    if (title) setBookTitleToShare(d, NSString::fromUTF8(title));
    return d;
  }
};

TEST_F(SharePayload, TheStringsExist) {
  for (const char* key :
       {"STRING_SHARE_BOOK_PREFIX_WEIBO", "STRING_WEIXIN_SHARE_LOCAL_BOOK",
        "STRING_SHARE_BOOK_POSTFIX_WEIBO_SHORT", "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPAD",
        "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPHONE", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPAD",
        "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE"}) {
    EXPECT_NE(L(key), key) << "missing from the string table";
  }
}

TEST_F(SharePayload, KeysReadWhatWasWrittenAndNilRemoves) {
  using Setter = void (*)(const Ref<NSMutableDictionary>&, const Ref<NSString>&);
  using Getter = Ref<NSString> (*)(const Ref<NSDictionary>&);
  struct Case {
    const char* key;
    Setter set;
    Getter get;
  } cases[] = {
      {"text_to_share", setTextToShare, textToShare},
      {"new_text_to_share", setNewTextToShare, newTextToShare},
      {"description", setDescriptionToShare, descriptionToShare},
      {"image_url", setImageUrlStringToShare, imageUrlStringToShare},
      {"page_url", setPageUrlStringToShare, pageUrlToShare},
      {"book_id", setBookIdToShare, bookIdToShare},
      {"book_author", setBookAuthorToShare, bookAuthorToShare},
      {"book_title", setBookTitleToShare, bookTitleToShare},
      {"book_content", setBookContentToShare, bookContentToShare},
      {"book_url", setBookUrlStringToShare, bookUrlStringToShare},
      {"quoted_begin", setQuotedTextBeginTag, quotedTextBeginTag},
      {"quoted_end", setQuotedTextEndTag, quotedTextEndTag},
  };
  auto d = NSMutableDictionary::dictionary();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(d, "v"_ns);
    EXPECT_EQ(S(as<NSString>(d->objectForKey(NSString::fromUTF8(c.key)))), "v")
        << "stored under its key";
    EXPECT_EQ(S(c.get(d)), "v");
    c.set(d, nullptr);
    EXPECT_FALSE(d->objectForKey(NSString::fromUTF8(c.key)));
    // Another kind under the key reads as missing.
    d->setObject_forKey(box(7), NSString::fromUTF8(c.key));
    EXPECT_FALSE(c.get(d));
    d->removeObjectForKey(NSString::fromUTF8(c.key));
  }
  EXPECT_EQ(d->count(), 0u);

  d->setObject_forKey("an editor"_ns, kSNSShareKeyBookEditor);
  EXPECT_EQ(S(bookEditorToShare(d)), "an editor");

  UIGraphicsBeginImageContext(CGSizeMake(4, 4));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(image);
  setImageToShare(d, image);
  setBookCoverToShare(d, image);
  EXPECT_EQ(imageToShare(d), image);
  EXPECT_EQ(bookCoverToShare(d), image);
  auto card = NSDictionary::of({{"nick"_ns, "me"_ns}});
  setUserInfoToShare(d, card);
  EXPECT_EQ(userInfoToShare(d), card);
  setImageToShare(d, nullptr);
  setBookCoverToShare(d, nullptr);
  setUserInfoToShare(d, nullptr);
  EXPECT_FALSE(imageToShare(d));
  EXPECT_FALSE(d->objectForKey(kSNSShareKeyUserInfo));
}

TEST_F(SharePayload, NumbersAreUnsignedAndZeroWhenAbsent) {
  auto d = NSMutableDictionary::dictionary();
  EXPECT_EQ(shareType(d), 0u);
  EXPECT_EQ(snsType(d), 0u);
  EXPECT_EQ(shareType(nullptr), 0u);
  setShareType(d, SNSShareTypeActivity);
  setSNSType(d, SNSTypeSorvelFeed);
  EXPECT_EQ(shareType(d), 6u);
  EXPECT_EQ(snsType(d), 128u);
  EXPECT_TRUE(as<NSNumber>(d->objectForKey("share_type"_ns)));
  EXPECT_TRUE(as<NSNumber>(d->objectForKey("sns_type"_ns)));
  d->setObject_forKey("6"_ns, kSNSShareKeyShareType);
  EXPECT_EQ(shareType(d), 0u) << "a text is no share type";
}

// A stand-in of the digest: only its members by name matter here.
class FakeDigest : public NSObject {
  NS_CLASS(FakeDigest, NSObject)
 public:
  static void registerMethods(NSMethodTable& t) {
    t.add("content", &FakeDigest::content);
    t.add("notes", &FakeDigest::notes);
  }
  Ref<NSString> content() { return "the passage"_ns; }
  Ref<NSString> notes() { return "my note"_ns; }
};

TEST_F(SharePayload, DigestAndShareModelAreKeptAsGiven) {
  auto d = NSMutableDictionary::dictionary();
  EXPECT_FALSE(digestContentToShare(d));
  auto digest = FakeDigest::new_();
  setDigestModelToShare(d, digest);
  EXPECT_EQ(digestModelObject(d), digest);
  EXPECT_EQ(digestModelToShare<FakeDigest>(d), digest);
  EXPECT_FALSE(digestModelToShare<UIImage>(d)) << "of another class";
  EXPECT_EQ(S(digestContentToShare(d)), "the passage");
  EXPECT_EQ(S(digestNotesToShare(d)), "my note");
  // An object without those members gives no texts and no fault.
  setDigestModelToShare(d, NSObject::new_());
  EXPECT_FALSE(digestContentToShare(d));
  setDigestModelToShare(d, nullptr);
  EXPECT_FALSE(d->objectForKey(kSNSShareKeyDigestModel));
  auto model = NSObject::new_();
  setShareModel(d, model);
  EXPECT_EQ(shareModelObject(d), model);
  setShareModel(d, nullptr);
  EXPECT_EQ(d->count(), 0u);
}

TEST_F(SharePayload, PostfixByTargetLengthAndIdiom) {
  struct Case {
    SNSType target;
    bool longPostfix;
    const char* profile;
    const char* key;
  } cases[] = {
      {SNSTypeSinaWeibo, false, "iphone6", "STRING_SHARE_BOOK_POSTFIX_WEIBO_SHORT"},
      {SNSTypeSinaWeibo, false, "ipad", "STRING_SHARE_BOOK_POSTFIX_WEIBO_SHORT"},
      {SNSTypeSinaWeibo, true, "ipad", "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPAD"},
      {SNSTypeSinaWeibo, true, "iphone6plus", "STRING_SHARE_BOOK_POSTFIX_WEIBO_IPHONE"},
      {SNSTypeWeixinSession, false, "ipad", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPAD"},
      {SNSTypeWeixinTimeline, true, "ipadmini", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPAD"},
      {SNSTypeFacebook, false, "iphone5", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE"},
      {SNSTypeSorvelFeed, true, "iphone6", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE"},
      {0, true, "iphone4", "STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + std::string(" ") + c.profile);
    TestKit::useProfile(c.profile);
    EXPECT_EQ(S(getBookSharePostfixBySnsType_withLongPostfix(nullptr, c.target, c.longPostfix)),
              L(c.key));
  }
  TestKit::useProfile("iphone6");
  EXPECT_EQ(S(getBookSharePrefixBySnsType_withTitle(nullptr, SNSTypeSinaWeibo, "T"_ns)),
            Fill("STRING_SHARE_BOOK_PREFIX_WEIBO", "T"));
  for (SNSType other : {SNSTypeFacebook, SNSTypeTwitter, SNSTypeWeixinSession, SNSTypeSorvelFeed})
    EXPECT_EQ(S(getBookSharePrefixBySnsType_withTitle(nullptr, other, "T"_ns)),
              Fill("STRING_WEIXIN_SHARE_LOCAL_BOOK", "T"));
}

TEST_F(SharePayload, BookShareSentence) {
  struct Case {
    const char* name;
    const char* profile;
    SNSShareType share;
    SNSType target;
    const char* description;
    std::string expected;
  } cases[] = {
      {"page image to the microblog on a phone", "iphone6", SNSShareTypeImageInBook,
       SNSTypeSinaWeibo, "a caption",
       "a caption//" + Fill("STRING_SHARE_BOOK_PREFIX_WEIBO", "Moby") +
           L("STRING_SHARE_BOOK_POSTFIX_WEIBO_IPHONE")},
      {"book with a description to WeChat on a pad", "ipad", SNSShareTypeBook, SNSTypeWeixinSession,
       "a summary",
       Fill("STRING_WEIXIN_SHARE_LOCAL_BOOK", "Moby") + " a summary" +
           L("STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPAD")},
      {"book with a description to the microblog: the short postfix", "ipad", SNSShareTypeBook,
       SNSTypeSinaWeibo, "a summary",
       Fill("STRING_SHARE_BOOK_PREFIX_WEIBO", "Moby") + " a summary" +
           L("STRING_SHARE_BOOK_POSTFIX_WEIBO_SHORT")},
      {"no description: the long postfix", "ipad", SNSShareTypeBook, SNSTypeSinaWeibo, nullptr,
       Fill("STRING_SHARE_BOOK_PREFIX_WEIBO", "Moby") + L("STRING_SHARE_BOOK_POSTFIX_WEIBO_IPAD")},
      {"an empty description counts as none", "iphone6", SNSShareTypeImageInBook, SNSTypeFacebook,
       "",
       Fill("STRING_WEIXIN_SHARE_LOCAL_BOOK", "Moby") +
           L("STRING_SHARE_BOOK_POSTFIX_WEIXIN_IPHONE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestKit::useProfile(c.profile);
    auto d = payload(c.share, c.target, "Moby");
    if (c.description) setDescriptionToShare(d, NSString::fromUTF8(c.description));
    EXPECT_EQ(S(constructBookShareText(d)), c.expected);
  }
  TestKit::useProfile("iphone6");
  EXPECT_FALSE(constructBookShareText(payload(SNSShareTypeBook, SNSTypeSinaWeibo, nullptr)))
      << "no title, no sentence";
}

TEST_F(SharePayload, CleanUpWithoutTitleOrText) {
  // Without a title there is no sentence: an empty text goes, but a digest's.
  for (SNSShareType share : {SNSShareTypeNone, SNSShareTypeBook, SNSShareTypeImageInBook,
                             SNSShareTypeReadingStat, SNSShareTypeActivity}) {
    auto d = payload(share, SNSTypeSinaWeibo, nullptr);
    setTextToShare(d, ""_ns);
    checkOrUpdateStringToShare(d);
    EXPECT_FALSE(d->objectForKey(kSNSShareKeyTextToShare)) << share;
  }
  auto digest = payload(SNSShareTypeDigest, SNSTypeSinaWeibo, "Moby");
  setTextToShare(digest, ""_ns);
  checkOrUpdateStringToShare(digest);
  EXPECT_EQ(S(textToShare(digest)), "") << "a digest keeps its empty text";

  auto book = payload(SNSShareTypeBook, SNSTypeWeixinSession, "Moby");
  checkOrUpdateStringToShare(book);
  EXPECT_EQ(S(textToShare(book)), S(constructBookShareText(book)))
      << "an absent text becomes the sentence";
}

TEST_F(SharePayload, CleanUpOfAPageImageAppendsTheSentenceOnce) {
  auto d = payload(SNSShareTypeImageInBook, SNSTypeWeixinSession, "Moby");
  setDescriptionToShare(d, "cap"_ns);
  auto sentence = S(constructBookShareText(d));
  setTextToShare(d, NSString::fromUTF8(sentence));
  checkOrUpdateStringToShare(d);
  EXPECT_EQ(S(textToShare(d)), sentence) << "equal to the sentence: left alone";
  setTextToShare(d, "look"_ns);
  checkOrUpdateStringToShare(d);
  EXPECT_EQ(S(textToShare(d)), "look//" + sentence);
  checkOrUpdateStringToShare(d);
  EXPECT_EQ(S(textToShare(d)), "look//" + sentence + "//" + sentence)
      << "differs again: appended once more";
}

TEST_F(SharePayload, CleanUpRewritesTopicsForTheTextTargets) {
  auto marked = NSString_QvWeiboExtend::generateSNSTopicString("Digest"_ns)
                    ->stringByAppendingString(" text"_ns);
  for (SNSType target :
       {SNSTypeSinaWeibo, SNSTypeFacebook, SNSTypeTwitter, SNSTypeSorvelFeed, SNSTypeWeixinSession,
        SNSTypeWeixinTimeline, SNSTypeVelchatChart, SNSTypeVelchatWall}) {
    SCOPED_TRACE(target);
    auto d = payload(SNSShareTypeDigest, target, "Moby");
    setTextToShare(d, marked);
    checkOrUpdateStringToShare(d);
    bool rewritten = target == SNSTypeSinaWeibo || target == SNSTypeFacebook ||
                     target == SNSTypeTwitter || target == SNSTypeSorvelFeed;
    EXPECT_EQ(
        S(textToShare(d)),
        rewritten ? S(NSString_QvWeiboExtend::replaceSNSTopicString(marked, target)) : S(marked));
  }
  EXPECT_EQ(S(NSString_QvWeiboExtend::replaceSNSTopicString(marked, SNSTypeSinaWeibo)),
            "#Digest# text");
}

}  // namespace
