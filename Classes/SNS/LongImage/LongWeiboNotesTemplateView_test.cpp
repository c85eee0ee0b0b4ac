#include "Classes/SNS/Header/LongWeiboNotesTemplateView.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/LongImage/Tests/LongImageTestSupport.h"
#include "Platform/UIKit/Header/UINib.h"

namespace {

using long_image_test::Digest;
using long_image_test::LongImageTestCase;
using long_image_test::NamedDigest;
using sns_test::S;

Ref<NSString> L(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr);
}

const char* kPassage =
    "Call me Ishmael. Some years ago, never mind how long precisely, having little or no money in my purse, and "
    "nothing particular to interest me on shore, I thought I would sail about a little and see the watery part of "
    "the world.";
const char* kNote = "读到这里，想起第一次去海边。It is a way I have of driving off the spleen.";

class LongImageTest : public LongImageTestCase {
 protected:
  // A template loaded as the class operation loads it, not yet filled.
  static Ref<LongWeiboNotesTemplateView> Template() {
    LongWeiboNotesTemplateView::registerInterfaceFile();
    auto objects = UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), kLongWeiboNotesTemplateViewFile,
                                                            nullptr, nullptr);
    return objects && objects->count() ? as<LongWeiboNotesTemplateView>(objects->objectAtIndex(0)) : nullptr;
  }
  // Fills a template and runs the clock until it is done.
  Ref<LongWeiboNotesTemplateView> Filled(const Ref<NSDictionary>& info, const Ref<NSString>& comment) {
    auto v = Template();
    v->setShareInfo(info);
    v->setCommentText(comment);
    bool done = false;
    v->loadContent([&done] { done = true; });
    settleUntil([&] { return done; });
    EXPECT_TRUE(done);
    return v;
  }
  // The long image: how often the completion ran and the last picture.
  struct Shot {
    int calls = 0;
    Ref<UIImage> image;
  };
  std::shared_ptr<Shot> Draw(const Ref<NSDictionary>& info, const Ref<NSString>& comment, int* callsWithinCall = nullptr) {
    auto shot = std::make_shared<Shot>();
    LongWeiboNotesTemplateView::imageWithContent_withShareInfo_withCompletion(comment, info, [shot](const Ref<UIImage>& i) {
      ++shot->calls;
      shot->image = i;
    });
    if (callsWithinCall) *callsWithinCall = shot->calls;
    return shot;
  }
  // Pixels of the picture near a colour.
  static int Count(const Ref<UIImage>& image, int r, int g, int b) {
    if (!image) return 0;
    int n = 0;
    const int w = static_cast<int>(CGImageGetWidth(image->CGImage())), h = static_cast<int>(CGImageGetHeight(image->CGImage()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += TestKit::pixelAt(image, x, y).near(r, g, b, 255, 12);
    return n;
  }
  static double PixelHeight(const Ref<UIImage>& image) {
    return image ? static_cast<double>(CGImageGetHeight(image->CGImage())) : 0;
  }
};

TEST_F(LongImageTest, ContentNoteAndActionByShareType) {
  auto picture = Drawn(30, 40, 10, 200, 10);
  auto cover = Drawn(30, 40, 200, 10, 10);
  struct Row {
    const char* what;
    NSUInteger type;
    std::optional<std::pair<const char*, const char*>> digest;  // content, notes
    const char* comment;
    const char* bookContent;
    const char* description;
    bool withCover;
    const char* content;  // expected
    const char* note;
    const char* image;  // "picture", "cover" or ""
    const char* action;  // key, or "" for none
  };
  const Row rows[] = {
      {"a page image", 4, {}, "mine", "around", "caption", false, "around", "mine", "picture", "STRING_WEIBO_SHARE_TITLE_SHARED_IMAGE"},
      {"the statistics", 5, {}, "mine", nullptr, nullptr, false, "", "mine", "picture", ""},
      {"a book: its store text", 3, {}, "mine", "store text", "summary", false, "", "store text", "picture", "STRING_WEIBO_SHARE_TITLE_SHARED_BOOK"},
      {"a book: its summary", 3, {}, "mine", nullptr, "summary", false, "", "summary", "picture", "STRING_WEIBO_SHARE_TITLE_SHARED_BOOK"},
      // The digest's own note names the action, but only the caller's text is drawn.
      {"a digest with a note, none passed", 1, {{"passage", "its note"}}, nullptr, nullptr, nullptr, true, "passage", "", "cover", "STRING_WEIBO_SHARE_TITLE_CREATE_NOTE"},
      {"a digest without a note", 1, {{"passage", nullptr}}, "edited", nullptr, nullptr, true, "passage", "edited", "cover", "STRING_WEIBO_SHARE_TITLE_CREATE_DIGEST"},
      {"a digest: the cover falls back to the image", 1, {{"passage", ""}}, "edited", nullptr, nullptr, false, "passage", "edited", "picture", "STRING_WEIBO_SHARE_TITLE_CREATE_DIGEST"},
      {"type 1 without a digest", 1, {}, "x", "ignored", nullptr, true, "", "x", "", ""},
      {"an activity", 6, {}, "x", "ignored", nullptr, true, "", "x", "", ""},
  };
  for (const auto& row : rows) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject_forKey(NSNumber::numberWithUnsignedInteger(row.type), "share_type"_ns);
    info->setObject_forKey(picture, "image_to_share"_ns);
    if (row.withCover) info->setObject_forKey(cover, "book_cover"_ns);
    if (row.bookContent) info->setObject_forKey(NSString::fromUTF8(row.bookContent), "book_content"_ns);
    if (row.description) info->setObject_forKey(NSString::fromUTF8(row.description), "description"_ns);
    if (row.digest) info->setObject_forKey(Digest(row.digest->first, row.digest->second), "digest_model"_ns);
    auto v = LongWeiboNotesTemplateView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
    v->setShareInfo(info);
    auto comment = row.comment ? NSString::fromUTF8(row.comment) : nullptr;
    v->setCommentText(comment);
    Ref<NSString> content, note;
    Ref<UIImage> image;
    v->parseContent_withNotes_withImage(&content, &note, &image);
    EXPECT_EQ(content ? S(content) : "", row.content) << row.what;
    EXPECT_EQ(note ? S(note) : "", row.note) << row.what;
    const std::string which = image == picture ? "picture" : image == cover ? "cover" : image ? "other" : "";
    EXPECT_EQ(which, row.image) << row.what;
    auto action = v->getActionByShareType();
    EXPECT_EQ(action ? S(action) : "", *row.action ? S(L(row.action)) : "") << row.what;
  }
}

TEST_F(LongImageTest, ThePayloadIsReadAsLongAsItLives) {
  auto v = LongWeiboNotesTemplateView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  {
    auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"book_id"_ns, "b1"_ns}});
    v->setShareInfo(info);
    EXPECT_EQ(v->shareType(), 3u);
    EXPECT_EQ(S(v->bookId()), "b1");
  }
  // Not owned: once the payload is gone the values are nil and the type 1.
  EXPECT_EQ(v->shareType(), 1u);
  EXPECT_FALSE(v->bookId());
  EXPECT_FALSE(v->userName());
  // A digest with a note and no text passed: the note names the action.
  auto digest = Digest("quoted", "noted");
  auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(1)}, {"digest_model"_ns, digest}});
  v->setShareInfo(info);
  v->setCommentText(nullptr);
  Ref<NSString> content, note;
  v->parseContent_withNotes_withImage(&content, &note, nullptr);
  EXPECT_EQ(S(content), "quoted");
  EXPECT_FALSE(note);
  EXPECT_EQ(S(v->getActionByShareType()), S(L("STRING_WEIBO_SHARE_TITLE_CREATE_NOTE")));
}

TEST_F(LongImageTest, TheNameComesFromThePayloadTheCardOrTheAccount) {
  struct Row {
    const char* what;
    const char* userName;
    std::optional<std::vector<std::pair<const char*, id>>> card;
    const char* expected;  // "" for the anonymous text
  };
  const Row rows[] = {
      {"the payload's name first", "Ann", {{{"nick", "nick"_ns}, {"user_id", "u1"_ns}}}, "Ann"},
      {"then the card's nick", nullptr, {{{"nick", "Bo"_ns}, {"user_id", "u1"_ns}}}, "Bo"},
      {"then its id, a number too", nullptr, {{{"user_id", NSNumber::numberWithLongLong(42)}}}, "42"},
      {"a card without either: nobody", nullptr, {{{"icon", ""_ns}}}, ""},
      {"no card and nobody signed in", nullptr, {}, ""},
  };
  for (const auto& row : rows) {
    auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}});
    if (row.userName) info->setObject_forKey(NSString::fromUTF8(row.userName), "user_name"_ns);
    if (row.card) {
      auto card = NSMutableDictionary::dictionary();
      for (const auto& [k, value] : *row.card) card->setObject_forKey(value, NSString::fromUTF8(k));
      info->setObject_forKey(card, "user_info"_ns);
    }
    auto v = Filled(info, nullptr);
    EXPECT_EQ(S(v->labelName()->text()), *row.expected ? row.expected : S(L("STRING_SHARING_ANONYMOUS"))) << row.what;
  }
  // Without a card, the signed-in account's nickname, else its e-mail.
  signIn("reader@example.com");
  auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}});
  hub()->accountSetting()->setUserNickname(nullptr);
  EXPECT_EQ(S(Filled(info, nullptr)->labelName()->text()), "reader@example.com");
  hub()->accountSetting()->setUserNickname("Reader"_ns);
  EXPECT_EQ(S(Filled(info, nullptr)->labelName()->text()), "Reader");
  info->setObject_forKey(NSDictionary::of({{"nick"_ns, "Card"_ns}}), "user_info"_ns);
  EXPECT_EQ(S(Filled(info, nullptr)->labelName()->text()), "Card");
}

TEST_F(LongImageTest, TheCompletionRunsOnceWhenTheDownloadsHaveEnded) {
  // Avatar at the card's (15, 15) inside the 10-point mat: a pixel of its
  // top band (the placeholder's grey disc there).
  const int ax = 10 + 15 + 20, ay = 10 + 15 + 5;
  auto avatar = serve("face_120.png", Drawn(120, 120, 220, 40, 40));
  struct Row {
    const char* what;
    const char* icon;  // nil: no card; "" an empty address
    bool delayed;
    bool withinCall;
    bool red;  // the served avatar shows, else the placeholder
  };
  const std::string served = pic("face.png"), missing = pic("nobody.png");
  const Row rows[] = {
      {"no card", nullptr, false, true, false},
      {"an empty address", "", false, true, false},
      {"a served avatar (the 120-pixel one)", served.c_str(), false, false, true},
      {"a missing avatar", missing.c_str(), false, false, false},
      {"a stalled avatar: the image cache's time-out", served.c_str(), true, false, false},
  };
  for (const auto& row : rows) {
    ImageDownloadCache::sharedCache()->clearMemory();
    auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"book_title"_ns, "T"_ns}});
    if (row.icon) info->setObject_forKey(NSDictionary::of({{"icon"_ns, NSString::fromUTF8(row.icon)}, {"nick"_ns, "N"_ns}}), "user_info"_ns);
    if (row.delayed) service->service().injectHold(std::string(kPicPath) + "face_120.png");
    int within = -1;
    auto shot = Draw(info, nullptr, &within);
    EXPECT_EQ(within, row.withinCall ? 1 : 0) << row.what;
    if (row.delayed) {
      TestKit::advance(59);
      EXPECT_EQ(shot->calls, 0) << row.what;
      TestKit::advance(2);
    } else {
      settle();
    }
    ASSERT_EQ(shot->calls, 1) << row.what;
    ASSERT_TRUE(shot->image) << row.what;
    auto p = TestKit::pixelAt(shot->image, ax, ay);
    if (row.red)
      EXPECT_TRUE(p.near(220, 40, 40)) << row.what << " " << int(p.r) << "," << int(p.g) << "," << int(p.b);
    else
      EXPECT_TRUE(p.near(216, 217, 221, 255, 14)) << row.what << " " << int(p.r) << "," << int(p.g) << "," << int(p.b);
    service->clearInjections();
    settle();
    EXPECT_EQ(shot->calls, 1) << row.what << ": a late answer calls nothing more";
  }
  (void)avatar;
}

// The picture once took its shot without waiting for the store cover, so a
// cover not yet in memory always showed as the placeholder.
TEST_F(LongImageTest, TheShotWaitsForTheStoreCover) {
  addBook("b7", "Moby-Dick", "Herman Melville", serve("cover-7.png", Drawn(60, 80, 30, 60, 200)));
  addBook("b8", "Missing", "Nobody", NSString::fromUTF8(pic("nothing.png")));
  struct Row {
    const char* what;
    const char* bookID;
    bool delayed;
    bool blue;
  };
  const Row rows[] = {
      {"a served cover shows", "b7", false, true},
      {"a missing cover: the placeholder", "b8", false, false},
      {"a stalled cover: the placeholder after the time-out", "b7", true, false},
  };
  for (const auto& row : rows) {
    ImageDownloadCache::sharedCache()->clearMemory();
    auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(1)},
                                         {"book_id"_ns, NSString::fromUTF8(row.bookID)},
                                         {"digest_model"_ns, Digest("A passage.", nullptr)}});
    if (row.delayed) service->service().injectHold(std::string(kPicPath) + "cover-7.png");
    int within = -1;
    auto shot = Draw(info, "note"_ns, &within);
    EXPECT_EQ(within, 0) << row.what;
    if (row.delayed) {
      TestKit::advance(59);
      EXPECT_EQ(shot->calls, 0) << row.what;
      TestKit::advance(2);
    } else {
      settle();
    }
    ASSERT_EQ(shot->calls, 1) << row.what;
    // The cover fills 48 x 64 points (aspect kept: 48 x 64).
    const int blue = Count(shot->image, 30, 60, 200);
    if (row.blue)
      EXPECT_GT(blue, 48 * 64 / 2) << row.what;
    else
      EXPECT_EQ(blue, 0) << row.what;
    service->clearInjections();
    settle();
  }
  // A cover already in memory needs no wait.
  settle();
  auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"book_id"_ns, "b7"_ns}});
  int within = -1;
  auto first = Draw(info, nullptr, &within);
  settle();
  auto again = Draw(info, nullptr, &within);
  EXPECT_EQ(within, 1);
  EXPECT_GT(Count(again->image, 30, 60, 200), 48 * 64 / 2);
}

TEST_F(LongImageTest, TheStoreCoverIsAskedInTheDevicesSize) {
  addBook("b9", "Sized", "Someone", NSString::fromUTF8(pic("sized!s")));
  const struct {
    const char* profile;
    const char* path;
  } rows[] = {{"iphone6plus", "sized!s"}, {"iphone4", "sized!s"}, {"ipad", "sized!m"}};
  for (const auto& row : rows) {
    TestKit::useProfile(row.profile);
    ImageDownloadCache::sharedCache()->clearMemory();
    service->service().clearLog();
    auto shot = Draw(NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)},
                                             {"book_id"_ns, "b9"_ns}}),
                     nullptr);
    settle();
    EXPECT_EQ(shot->calls, 1) << row.profile;
    EXPECT_EQ(requests(std::string(kPicPath) + row.path), 1) << row.profile;
  }
}

TEST_F(LongImageTest, TheCardGrowsAndShrinksWithTheNoteAndThePassage) {
  auto blank = Template();
  const double base = blank->frame().size.height;
  const double noteFrame = blank->imageNoteRenderResult()->frame().size.height;
  const double renderArea = blank->viewDigestRenderResult()->frame().size.height;
  const double quoteFrame = blank->imageDigestRenderResult()->frame().size.height;
  const double noteWidth = blank->imageNoteRenderResult()->frame().size.width;
  const double quoteWidth = blank->imageDigestRenderResult()->frame().size.width;
  auto colourB = QVResourceObjects::shareObject()->generalColorB();
  auto noteHeight = [&](const Ref<NSString>& text) {
    auto p = blank->imageWithText_fontSize_textColor_margins_withMaxSize(text, 20, colourB, UIEdgeInsetsMake(15, 0, 0, 0),
                                                                        CGSizeMake(noteWidth, 9999));
    return p ? p->size().height : 0.0;
  };
  auto quoteHeight = [&](const Ref<NSString>& text) {
    auto p = blank->imageWithText_fontSize_textColor_margins_withMaxSize(text, 20, UIColor::blackColor(), UIEdgeInsetsZero,
                                                                        CGSizeMake(quoteWidth, 9999));
    return p ? p->size().height : 0.0;
  };

  // A book without content or description: both areas go.
  auto book = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"book_title"_ns, "T"_ns}});
  auto shot = Draw(book, nullptr);
  ASSERT_EQ(shot->calls, 1);
  EXPECT_EQ(PixelHeight(shot->image), base - noteFrame - std::trunc(renderArea));

  // A note and a passage: each picture's height in place of its frame's.
  auto note = NSString::fromUTF8(kNote), passage = NSString::fromUTF8(kPassage);
  auto digest = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(1)},
                                         {"digest_model"_ns, Digest(kPassage, kNote)}});
  auto filled = Filled(digest, note);
  const double nh = noteHeight(note), qh = quoteHeight(passage);
  ASSERT_GT(nh, 15);
  ASSERT_GT(qh, 20);
  const double d = std::trunc(nh - noteFrame) + std::trunc(qh - quoteFrame);
  EXPECT_EQ(filled->frame().size.height, base + d);
  EXPECT_EQ(filled->allView()->frame().size.height, blank->allView()->frame().size.height + d);
  EXPECT_EQ(filled->imageNoteRenderResult()->frame().size.height, nh);
  EXPECT_EQ(filled->viewDigest()->frame().origin.y, blank->viewDigest()->frame().origin.y + std::trunc(nh - noteFrame));
  // The book block and the footer follow the growth.
  EXPECT_EQ(filled->viewBookSummary()->frame().origin.y, blank->viewBookSummary()->frame().origin.y + d);
  EXPECT_EQ(filled->labelFromSorvel()->frame().origin.y, blank->labelFromSorvel()->frame().origin.y + d);
  EXPECT_EQ(S(filled->labelFromSorvel()->text()), S(L("STRING_LONG_WEIBO_FOOTER")));

  // A note of more than 34 lines stops after line 34.
  auto lines = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i + 1) + "\n";
    return NSString::fromUTF8(s);
  };
  EXPECT_LT(noteHeight(lines(33)), noteHeight(lines(34)));
  EXPECT_EQ(noteHeight(lines(34)), noteHeight(lines(40)));
}

TEST_F(LongImageTest, TheBookBlockTakesTheLibrarysTitleAndScalesTheCover) {
  addBook("b1", "Library Title", "Library Author", nullptr);
  struct Row {
    const char* title;
    const char* author;
    const char* shownTitle;
    const char* shownAuthor;
  };
  const Row rows[] = {
      {"", nullptr, "Library Title", "Library Author"},
      {" ", "", " ", "Library Author"},  // one blank is a title
      {"Payload Title", "Payload Author", "Payload Title", "Payload Author"},
  };
  for (const auto& row : rows) {
    auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"book_id"_ns, "b1"_ns},
                                         {"book_title"_ns, NSString::fromUTF8(row.title)}});
    if (row.author) info->setObject_forKey(NSString::fromUTF8(row.author), "book_author"_ns);
    auto v = Filled(info, nullptr);
    EXPECT_EQ(S(v->labelBookName()->text()), row.shownTitle) << row.title;
    EXPECT_EQ(S(v->labelBookAuthor()->text()), row.shownAuthor) << row.title;
    // No cover anywhere: the placeholder.
    EXPECT_EQ(v->imageBookCover()->image(), UIImage::imageNamed("bookcover_default"_ns)) << row.title;
  }

  // The cover keeps its aspect inside its frame, centred down it; the title
  // and author start right after it.
  struct Scale {
    double iw, ih;
    CGRect cover;
    double dx;
  };
  auto t = Template();
  const CGRect frame = t->imageBookCover()->frame();
  const CGRect title = t->labelBookName()->frame();
  const Scale scales[] = {
      {frame.size.width * 2, frame.size.height * 2, frame, 0},
      {100, 100, CGRectMake(frame.origin.x, frame.origin.y + 8, 48, 48), 0},
      {30, 120, CGRectMake(frame.origin.x, frame.origin.y, 16, 64), -32},
      {25, 40, CGRectMake(frame.origin.x, frame.origin.y, 40, 64), -8},
  };
  for (const auto& s : scales) {
    auto v = Template();
    v->imageBookCover()->setImage(Drawn(s.iw, s.ih, 1, 2, 3));
    v->adjustBookCoverScaledFrame(frame);
    EXPECT_EQ(v->imageBookCover()->frame(), s.cover) << s.iw << "x" << s.ih;
    EXPECT_EQ(v->labelBookName()->frame().origin.x, title.origin.x + s.dx) << s.iw << "x" << s.ih;
    EXPECT_EQ(v->labelBookName()->frame().size.width, title.size.width - s.dx) << s.iw << "x" << s.ih;
    EXPECT_EQ(v->labelBookAuthor()->frame().origin.x, t->labelBookAuthor()->frame().origin.x + s.dx);
  }
}

TEST_F(LongImageTest, TheHeaderFitsTheNameAndShowsTheDayOfRendering) {
  auto blank = Template();
  auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(3)}, {"user_name"_ns, "Ann"_ns}});
  auto v = Filled(info, nullptr);
  const double w1 = UILabel_QVExtend::getTextSize(v->labelName(), 1).width;
  EXPECT_EQ(v->labelName()->frame().size.width, w1);
  const double d = std::trunc(w1 - blank->labelName()->frame().size.width);
  EXPECT_EQ(v->labelAction()->frame().origin.x, blank->labelAction()->frame().origin.x + d + 4);
  // Two lines of a long title: the author moves below them.
  info->setObject_forKey("A Title Long Enough To Need A Second Line Of The Book Block"_ns, "book_title"_ns);
  v = Filled(info, nullptr);
  EXPECT_GT(v->labelBookName()->frame().size.height, blank->labelBookName()->frame().size.height);
  EXPECT_EQ(v->labelBookAuthor()->frame().origin.y, CGRectGetMaxY(v->labelBookName()->frame()) + 4);

  // The day the picture is drawn, not the day of the digest.
  EXPECT_EQ(S(v->labelTime()->text()), "2026-12-31");
  RunLoop::main().setVirtualWallTime(long_image_test::kRenderDay + 86400 * 3);
  EXPECT_EQ(S(Filled(info, nullptr)->labelTime()->text()), "2027-01-03");
  struct Day {
    double at;
    const char* text;
  };
  const Day days[] = {{0, "1970-01-01"}, {951782400, "2000-02-29"}, {long_image_test::kRenderDay, "2026-12-31"}};
  for (const auto& day : days)
    EXPECT_EQ(S(LongWeiboNotesTemplateView::shortStringFromDate(NSDate::dateWithTimeIntervalSince1970(day.at))), day.text);
  EXPECT_FALSE(LongWeiboNotesTemplateView::shortStringFromDate(nullptr));
}

// The long image of each share type, as the targets post it.
TEST_F(LongImageTest, Snapshots) {
  auto avatar = serve("reader_120.png", Drawn(120, 120, 96, 140, 180));
  addBook("moby-dick", "Moby-Dick; or, The Whale", "Herman Melville", serve("moby.png", Drawn(84, 112, 32, 58, 92)));
  auto card = NSDictionary::of({{"nick"_ns, "海边读者"_ns}, {"icon"_ns, NSString::fromUTF8(pic("reader.png"))}});
  auto chart = Drawn(300, 180, 90, 170, 120);
  auto page = Drawn(280, 200, 200, 160, 110);
  struct Case {
    const char* name;
    NSUInteger type;
    bool digest;
    const char* note;
    bool image;
    const char* content;
  };
  const Case cases[] = {
      {"share_long_note", 1, true, kNote, false, nullptr},
      {"share_long_digest", 1, true, nullptr, false, nullptr},
      {"share_long_book", 3, false, nullptr, false,
       "A whaling voyage told by Ishmael: Captain Ahab's hunt for the white whale that took his leg."},
      {"share_long_image", 4, false, "The chart of the Pequod's way.", true, "Passage around the picture."},
      {"share_long_stat", 5, false, "本周读了 12 小时。", true, nullptr},
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    for (const auto& c : cases) {
      ImageDownloadCache::sharedCache()->clearMemory();
      auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(c.type)},
                                           {"book_id"_ns, "moby-dick"_ns},
                                           {"user_info"_ns, card}});
      if (c.digest) info->setObject_forKey(Digest(kPassage, c.note), "digest_model"_ns);
      if (c.image) info->setObject_forKey(c.type == 5 ? chart : page, "image_to_share"_ns);
      if (c.content) info->setObject_forKey(NSString::fromUTF8(c.content), "book_content"_ns);
      if (c.type == 5) info->removeObjectForKey("book_id"_ns);
      auto shot = Draw(info, c.note ? NSString::fromUTF8(c.note) : nullptr);
      settleUntil([&] { return shot->calls > 0; });
      ASSERT_EQ(shot->calls, 1) << c.name;
      EXPECT_SNAPSHOT(Shown(shot->image), c.name) << profile;
    }
  }
  (void)avatar;
}

}  // namespace
