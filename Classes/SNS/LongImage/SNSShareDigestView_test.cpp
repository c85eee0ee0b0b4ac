#include "Classes/SNS/Header/SNSShareDigestView.h"

#include <cmath>
#include <string>

#include "Classes/SNS/LongImage/Tests/LongImageTestSupport.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

using long_image_test::LongImageTestCase;

class DigestCardTest : public LongImageTestCase {
 protected:
  Ref<SNSShareDigestView> Card(double w, double h, const Ref<NSDictionary>& info) {
    auto card = SNSShareDigestView::alloc()->initWithFrame(CGRectMake(0, 0, w, h));
    card->setBackgroundColor(UIColor::whiteColor());
    card->setDictShareInfo(info);
    card->updateView();
    return card;
  }
  static Ref<NSMutableDictionary> Payload(NSUInteger type) {
    return NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(type)}});
  }
  static std::string Frames(const Ref<UIView>& v) {
    std::string out;
    for (const auto& s : v->subviewList()) {
      const CGRect f = s->frame();
      char line[96];
      std::snprintf(line, sizeof line, "%s(%g,%g,%g,%g) ", s->className()->utf8().c_str(), f.origin.x, f.origin.y, f.size.width,
                    f.size.height);
      out += line;
    }
    return out;
  }
};

TEST_F(DigestCardTest, TheCardByShareType) {
  auto picture = Drawn(300, 200, 40, 90, 160);
  struct Row {
    const char* what;
    NSUInteger type;
    bool image;
    const char* frames;  // the card's own subviews
  };
  // W = 394, H = 110: a picture 90 high is 135 wide, at x = 130 (129.5 rounded).
  const Row rows[] = {
      {"a page image", 4, true, "UIImageView(122,-2,151,114) UIImageView(130,10,135,90) "},
      {"the statistics", 5, true, "UIImageView(122,-2,151,114) UIImageView(130,10,135,90) "},
      {"an activity", 6, true, "UIImageView(122,-2,151,114) UIImageView(130,10,135,90) "},
      {"a picture type without a picture stays empty", 4, false, ""},
      {"a book: the grey panel", 3, false, "UIView(10,10,374,90) "},
      {"nothing shared", 0, true, ""},
      {"an unknown type", 2, true, ""},
  };
  for (const auto& row : rows) {
    auto info = Payload(row.type);
    if (row.image) info->setObject_forKey(picture, "image_to_share"_ns);
    auto card = Card(394, 110, info);
    EXPECT_EQ(Frames(card), row.frames) << row.what;
    EXPECT_EQ(card->maxHeight(), 110) << row.what;
  }

  // A book with a cover: the picture inside the panel, the text after it.
  auto info = Payload(3);
  info->setObject_forKey(picture, "image_to_share"_ns);
  info->setObject_forKey("Moby-Dick"_ns, "book_title"_ns);
  info->setObject_forKey("Herman Melville"_ns, "book_author"_ns);
  auto card = Card(394, 110, info);
  ASSERT_EQ(card->subviewList().size(), 1u);
  auto panel = card->subviewList()[0];
  // h = 70, d = 105: text from x = 125, (374 - 125 - 10) = 239 wide.
  ASSERT_EQ(panel->subviewList().size(), 3u);
  EXPECT_EQ(panel->subviewList()[0]->frame(), CGRectMake(2, -2, 121, 94));
  EXPECT_EQ(panel->subviewList()[1]->frame(), CGRectMake(10, 10, 105, 70));
  auto label = as<UILabel>(panel->subviewList()[2]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame().origin.x, 125);
  EXPECT_EQ(label->frame().size.width, 239);
  EXPECT_GT(label->frame().size.height, 30);  // two lines
  EXPECT_LE(label->frame().size.height, 70);
  EXPECT_EQ(label->frame().size.height, std::ceil(label->frame().size.height));
  EXPECT_EQ(sns_test::S(label->text()), "Moby-Dick\nHerman Melville");
  // Only an author: no line break before it.
  info->removeObjectForKey("book_title"_ns);
  card = Card(394, 110, info);
  EXPECT_EQ(sns_test::S(as<UILabel>(card->subviewList()[0]->subviewList()[2])->text()), "Herman Melville");
}

TEST_F(DigestCardTest, ADigestCardTakesTheHeightOfItsText) {
  struct Row {
    const char* what;
    const char* content;
    int lines;  // 0: no label
  };
  const Row rows[] = {
      {"empty content keeps the frame's height", "", 0},
      {"one line", "Call me Ishmael.", 1},
      {"at most four lines", "It is a way I have of driving off the spleen and regulating the circulation. "
                             "Whenever I find myself growing grim about the mouth; whenever it is a damp, "
                             "drizzly November in my soul; whenever I find myself involuntarily pausing before "
                             "coffin warehouses, and bringing up the rear of every funeral I meet.", 4},
  };
  double oneLine = 0;
  for (const auto& row : rows) {
    auto info = Payload(1);
    info->setObject_forKey(long_image_test::Digest(row.content, nullptr), "digest_model"_ns);
    auto card = Card(394, 120, info);
    ASSERT_GE(card->subviewList().size(), 2u) << row.what;
    auto panel = card->subviewList()[0];
    EXPECT_EQ(panel->frame(), CGRectMake(10, 10, 374, 100)) << row.what;
    // The paper clip sits on the card's corner, the quote mark in the panel's.
    auto clip = card->subviewList().back();
    EXPECT_EQ(clip->frame().origin, CGPointMake(0, 0)) << row.what;
    auto mark = panel->subviewList().back();
    EXPECT_EQ(CGRectGetMaxX(mark->frame()), 374) << row.what;
    EXPECT_EQ(CGRectGetMaxY(mark->frame()), 100) << row.what;
    if (!row.lines) {
      EXPECT_EQ(card->maxHeight(), 120) << row.what;
      EXPECT_EQ(panel->subviewList().size(), 1u) << row.what;
      continue;
    }
    auto label = as<UILabel>(panel->subviewList()[0]);
    ASSERT_TRUE(label) << row.what;
    EXPECT_EQ(label->numberOfLines(), 4);
    const double h = label->frame().size.height;
    EXPECT_EQ(label->frame(), CGRectMake(10, 10, 354, h)) << row.what;
    EXPECT_EQ(card->maxHeight(), h + 40) << row.what;
    if (row.lines == 1) oneLine = h;
    if (row.lines == 4) {
      EXPECT_GT(h, oneLine * 3.5) << row.what;
      EXPECT_LT(h, oneLine * 4.5) << row.what;
    }
  }
}

TEST_F(DigestCardTest, ThePassagePictureHasFourLinesOnTallScreensAndTwoOnShortOnes) {
  const char* text =
      "Whenever I find myself growing grim about the mouth; whenever it is a damp, drizzly November in my soul; "
      "then, I account it high time to get to sea as soon as I can.";
  struct Row {
    const char* profile;
    int lines;
  };
  const Row rows[] = {{"iphone4", 2}, {"iphone5", 4}, {"iphone6plus", 4}, {"ipad", 4}};
  auto height = [](const char* t) {
    auto p = SNSShareDigestView::renderDigestContent_withFrameSize(NSString::fromUTF8(t), CGSizeMake(200, 400));
    return p ? p->size().height : 0.0;
  };
  for (const auto& row : rows) {
    TestKit::useProfile(row.profile);
    // Heights grow by one line's step: n = 1 + (h - h1) / (h2 - h1).
    const double h1 = height("One."), h2 = height("One.\nTwo.");
    ASSERT_GT(h2, h1) << row.profile;
    EXPECT_NEAR(1 + (height(text) - h1) / (h2 - h1), row.lines, 0.1) << row.profile;
  }
  EXPECT_FALSE(SNSShareDigestView::renderDigestContent_withFrameSize(""_ns, CGSizeMake(200, 400)));
}

TEST_F(DigestCardTest, Snapshots) {
  auto cover = Drawn(84, 112, 32, 58, 92);
  auto page = Drawn(280, 200, 200, 160, 110);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    const bool pad = std::string(profile) == "ipad";
    const double w = pad ? 520 : 394, h = pad ? 130 : 110;
    auto digest = Payload(1);
    digest->setObject_forKey(long_image_test::Digest("Call me Ishmael. Some years ago — never mind how long precisely — "
                                                     "having little or no money in my purse, 我想我会出海航行一番。",
                                                     nullptr),
                             "digest_model"_ns);
    auto card = Card(w, h, digest);
    card->setFrame(CGRectMake(0, 0, w, card->maxHeight()));
    EXPECT_SNAPSHOT(card, "share_digest_card") << profile;

    auto book = Payload(3);
    book->setObject_forKey(cover, "image_to_share"_ns);
    book->setObject_forKey("Moby-Dick; or, The Whale"_ns, "book_title"_ns);
    book->setObject_forKey("Herman Melville"_ns, "book_author"_ns);
    EXPECT_SNAPSHOT(Card(w, h, book), "share_digest_card_book") << profile;

    auto image = Payload(4);
    image->setObject_forKey(page, "image_to_share"_ns);
    EXPECT_SNAPSHOT(Card(w, h, image), "share_digest_card_image") << profile;
  }
}

}  // namespace
