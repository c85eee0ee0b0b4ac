#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/ReadingData/ReadingDataTestUtil.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"

namespace {

Ref<UIColor> Rgb(int r, int g, int b) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

TEST(DigestColors, IndexesAndLookups) {
  struct Case {
    const char* what;
    Ref<UIColor> given;
    int64_t index;  // index of the given colour
    int64_t stored;  // index after setLineColor
  } cases[] = {
      {"colour 0", Rgb(237, 108, 0), 0, 0},
      {"colour 2, as a file stores it", Rgb(38, 128, 211), 2, 2},
      {"colour 3", Rgb(150, 65, 210), 3, 3},
      {"no table colour becomes colour 0", Rgb(1, 2, 3), -1, 0},
      {"nil becomes colour 0", nullptr, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigestModel::digestColorIndexForColor(c.given), c.index) << c.what;
    auto d = DigestModel::new_();
    d->setLineColor(c.given);
    EXPECT_EQ(d->digestColorIndex(), c.stored) << c.what;
  }
  for (int64_t i : {-1, 4, 1000}) {
    EXPECT_TRUE(DigestModel::digestLineColorForIndex(i)->isEqual(Rgb(237, 108, 0))) << i;
  }
  EXPECT_TRUE(DigestModel::digestLineColorForIndex(3)->isEqual(Rgb(150, 65, 210)));
  EXPECT_EQ(DigestModel::new_()->digestColorIndex(), -1) << "a new digest has no colour";
  EXPECT_EQ(UIColor_QvExtend::qvRGBString(DigestModel::digestLineColorForIndex(2))->utf8(), "38 128 211");
}

TEST(WeiboLength, CutsByHalvesOfAscii) {
  struct Case {
    std::u16string text;
    int64_t length;
    size_t kept;
  } cases[] = {
      {std::u16string(200, u'a'), 60, 120},
      {std::u16string(200, u'中'), 60, 60},
      {u"a中", 1, 1},      // "a" is a half, rounded up to 1; "中" would make 1.5 -> 2
      {u"中a", 1, 1},      // "中a" is 1.5 -> 2
      {u"ab", 1, 2},       // two halves
      {u"", 60, 0},
      {u"😀😀", 1, 0},     // a pair counts two, and is never cut in half
      {u"😀😀", 3, 2},
  };
  for (const auto& c : cases) {
    auto cut = NSString_QvWeiboExtend::weiboSubstringToLength(NSString::fromUTF16(c.text), c.length);
    EXPECT_EQ(cut->length(), c.kept) << NSString::fromUTF16(c.text)->utf8();
  }
}

TEST(BookmarkQuote, TakenOnceFromTheBookAndCut) {
  struct Case {
    const char* what;
    std::string bookText;
    size_t length;
  } cases[] = {
      {"120 of 200 ASCII letters", std::string(200, 'x'), 120},
      {"60 of 200 Chinese characters", [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "中";
         return s;
       }(), 60},
      {"only white space quotes the empty string", " \n\t ", 0},
  };
  for (const auto& c : cases) {
    auto book = MakeFakeBook();
    book->text = c.bookText;
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, nullptr, QVFlowPosition{3, 4, 5});
    bm->setContentUpdated(false);
    ASSERT_NE(bm->content(), nullptr) << c.what;
    EXPECT_EQ(bm->content()->length(), c.length) << c.what;
    EXPECT_TRUE(bm->contentUpdated()) << c.what;
    ASSERT_EQ(book->asked.size(), 1u) << c.what << ": taken once";
    EXPECT_TRUE(book->asked[0].first == (QVFlowPosition{3, 4, 5}));
    EXPECT_TRUE(book->asked[0].second == (QVFlowPosition{3, 1000000, 185}));
  }
}

TEST(RecordTexts, Normalised) {
  auto bm = BookmarkModel::new_();
  bm->setContent("  first line\r\nsecond line \t"_ns);
  EXPECT_EQ(bm->content()->utf8(), "first line second line");
  auto d = DigestModel::new_();
  d->setContent("\n one\n\n\ntwo\r\rthree "_ns);
  EXPECT_EQ(d->content()->utf8(), "one\ntwo\nthree");
  d->setNotes("  kept as given\n\n"_ns);
  EXPECT_EQ(d->notes()->utf8(), "  kept as given\n\n");
}

TEST(RecordTexts, ADigestInTheSharePayloadIsReadByName) {
  auto d = DigestModel::new_();
  d->setContent("the passage"_ns);
  d->setNotes("my note"_ns);
  auto payload = NSMutableDictionary::dictionary();
  NSMutableDictionary_SNSExtend::setDigestModelToShare(payload, d);
  EXPECT_EQ(NSDictionary_SNSExtend::digestModelToShare(payload), d);
  EXPECT_EQ(NSDictionary_SNSExtend::digestContentToShare(payload)->utf8(), "the passage");
  EXPECT_EQ(NSDictionary_SNSExtend::digestNotesToShare(payload)->utf8(), "my note");
  d->setValue_forKey("changed"_ns, "notes"_ns);
  EXPECT_EQ(d->notes()->utf8(), "changed") << "the compose screen sets the note by name";
}

TEST(NewRecords, IdentityTimesAndConversion) {
  auto book = MakeFakeBook();
  auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(book, "quote"_ns, QVFlowPosition{1, 2, 3});
  ASSERT_NE(bm->dataId(), nullptr);
  EXPECT_EQ(bm->dataId()->length(), 36u);
  EXPECT_EQ(bm->createTime(), bm->lastModifyTime());
  EXPECT_EQ(bm->author(), nullptr);
  EXPECT_EQ(bm->refPos()->chapterID()->utf8(), "ch1");
  EXPECT_EQ(bm->refPos()->offset(), 2003);
  bm->setCreateTime(NSDate::dateWithTimeIntervalSince1970(1000));

  auto d = bm->convertToDigestModel();
  EXPECT_TRUE(d->startPos() == d->endPos());
  EXPECT_TRUE(d->startPos() == (QVFlowPosition{1, 2, 3}));
  EXPECT_EQ(d->start()->chapterID()->utf8(), "ch1");
  EXPECT_EQ(d->content()->utf8(), "quote");
  EXPECT_EQ(d->notes(), nullptr);
  EXPECT_FALSE(d->dataId()->isEqualToString(bm->dataId()));
  EXPECT_EQ(d->createTime()->timeIntervalSince1970(), 1000);
}

TEST(RefContentPositions, ChapterOffsetsOnlyWithSupport) {
  auto epub = MakeFakeBook();
  auto plain = MakeFakeBook();
  plain->offsets = false;
  for (const auto& [book, id] : {std::pair{Ref<FakeBook>(epub), "ch7"}, std::pair{Ref<FakeBook>(plain), ""},
                                 std::pair{Ref<FakeBook>(nullptr), ""}}) {
    auto r = RefContent::refContentWithBookWrapper_flowPos(book, QVFlowPosition{7, 1, 2});
    EXPECT_EQ(r->chapterID() ? r->chapterID()->utf8() : "", id);
    EXPECT_EQ(r->offset(), *id ? 1002 : 0);
    EXPECT_EQ(r->updateOffsetFromFlowPosIfEmpty(), *id != 0);
  }
  // An offset the book cannot place keeps the position.
  auto o = QVChapterOffset::new_();
  o->setChapterID("gone"_ns);
  auto r = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(epub, o, QVFlowPosition{1, 1, 1});
  EXPECT_FALSE(r->updateFlowPosFromOffset());
  EXPECT_TRUE(r->flowPos() == (QVFlowPosition{1, 1, 1}));
  o->setChapterID("ch4"_ns);
  o->setOffset(3005);
  r->setChapterOffset(o);
  EXPECT_TRUE(r->updateFlowPosFromOffset());
  EXPECT_TRUE(r->flowPos() == (QVFlowPosition{4, 3, 5}));
  r->setChapterOffset(nullptr);
  EXPECT_EQ(r->chapterID(), nullptr);
  EXPECT_EQ(r->offset(), 0);
}

}  // namespace

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/TestSupport/Header/TestSandbox.h"

namespace {

TEST(DigestColors, TheUsersDefaultColourComesFromTheTable) {
  test_support::TestSandbox sandbox("reading_data_settings");
  auto settings = UserSettings::alloc()->initWithAccountManager(AccountManager::sharedManager());
  for (int64_t index : {2, 3, 9}) {
    settings->setDigestColorIndex(index);
    ASSERT_NE(settings->defaultDigestLineColor(), nullptr);
    EXPECT_TRUE(settings->defaultDigestLineColor()->isEqual(DigestModel::digestLineColorForIndex(index))) << index;
  }
}

}  // namespace
