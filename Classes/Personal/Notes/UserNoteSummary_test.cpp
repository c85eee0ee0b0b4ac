// The note-summary record's derived values and the two cells' texts and
// cover geometry.
#include "Classes/Personal/Notes/Header/UserNoteSummary.h"

#include <gtest/gtest.h>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

namespace Summary = NSDictionary_UserNoteSummary;
std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

class NoteSummaryTest : public TestKit::UITestCase {};

TEST_F(NoteSummaryTest, CoversSizesAndCounts) {
  struct {
    const char* title;
    const char* cover;
  } covers[] = {{"notes.txt", "v3_format_txt_cover"},
                {"Paper.PDF", "v3_format_pdf_cover"},
                {"book.epub", "v3_format_epub_cover"},
                {"Moby-Dick", "bookcover_default"}};
  for (const auto& c : covers)
    EXPECT_EQ(S(Summary::defaultBookCoverName(NSDictionary::of({{"book_title"_ns, NSString::fromUTF8(c.title)}}))), c.cover)
        << c.title;
  auto record = NSDictionary::of({{"cover_url"_ns, "http://img.example/c/1!s"_ns}, {"comment_count"_ns, "12"_ns}});
  TestKit::useProfile("iphone6plus");
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  EXPECT_EQ(S(Summary::coverURLStringWithSpec(record)), "http://img.example/c/1!s");
  Reachability::setSimulatedStatus(NotReachable);
  EXPECT_EQ(S(Summary::coverURLStringWithSpec(record)), "http://img.example/c/1!m") << "offline: the larger size";
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  TestKit::useProfile("ipad");
  EXPECT_EQ(S(Summary::coverSpec(record)), "m");
  EXPECT_FALSE(Summary::coverURLStringWithSpec(NSDictionary::of({{"cover_url"_ns, ""_ns}})));
  EXPECT_EQ(S(Summary::noteCountString(record)), "12条");

  // The header counts what the caller loaded, not the record's count.
  auto head = UserNoteDetailHeadCell::alloc()->initWithFrame(CGRectMake(0, 0, 414, 110));
  head->setNoteSummaryInfo_noteCount(record, 3);
  EXPECT_EQ(S(head->labelCount()->text()), "3条笔记");
}

TEST_F(NoteSummaryTest, AWideCoverStandsOnTheBoxBottom) {
  TestKit::useProfile("iphone6plus");
  auto cell = UserNoteSummaryViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 92, 170));
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(168, 56), true, 1);
  auto wide = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  cell->imageViewCover()->setImage(wide);
  cell->resizeCover();
  // 84 x 112 box: scale 0.5 gives 84 x 28, at x 0, y 84.
  EXPECT_TRUE(CGRectEqualToRect(cell->imageViewCover()->frame(), CGRectMake(4, 86, 84, 28)));
  EXPECT_TRUE(CGRectEqualToRect(cell->maskView()->frame(), CGRectMake(0, 84, 92, 36)));
  const CGRect before = cell->imageViewCover()->frame();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 0), true, 1);
  auto none = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  cell->imageViewCover()->setImage(none);
  cell->resizeCover();
  EXPECT_TRUE(CGRectEqualToRect(cell->imageViewCover()->frame(), before)) << "a picture of no size changes nothing";
}

}  // namespace
