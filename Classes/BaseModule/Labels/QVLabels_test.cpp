#include "Classes/BaseModule/Labels/Header/QVLabels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

// One pixel as images hold it (premultiplied).
struct Px {
  int b = 0, g = 0, r = 0, a = 0;
};
Px Rgba(int r, int g, int b) { return {b, g, r, 255}; }
Px PixelAt(const Ref<UIImage>& image, size_t x, size_t y) {
  const CGImageRef& cg = image->CGImage();
  const uint8_t* p = CGImageGetDataProvider(cg)->bytes() + CGImageGetBytesPerRow(cg) * y + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

constexpr char kLatin[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kAsian[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class LabelsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  // The view drawn alone at scale 1 on white.
  static Ref<UIImage> Draw(const Ref<UIView>& view, bool white = true) {
    const CGSize s = view->bounds().size;
    UIGraphicsBeginImageContextWithOptions(s, true, 1);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, (white ? UIColor::whiteColor() : UIColor::blackColor())->CGColor());
    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
    view->drawRect(view->bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
  }
  // Columns and rows holding a pixel far from the ground colour.
  struct Ink {
    int left = -1, top = -1, bottom = -1, orange = 0;
  };
  static Ink InkOf(const Ref<UIImage>& image, Px ground) {
    Ink ink;
    const int w = int(CGImageGetWidth(image->CGImage())), h = int(CGImageGetHeight(image->CGImage()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto p = PixelAt(image, x, y);
        if (std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) < 90) continue;
        if (ink.left < 0 || x < ink.left) ink.left = x;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        if (p.r > 200 && p.g > 60 && p.g < 140 && p.b < 80) ++ink.orange;
      }
    return ink;
  }
  static Ref<UIColor> ColorAt(const Ref<NSAttributedString>& s, NSUInteger i) {
    auto v = s->attribute_atIndex_effectiveRange(kCTForegroundColorAttributeName, i, nullptr);
    auto cg = as<CGColor>(v);
    return cg ? UIColor::colorWithCGColor(cg) : nullptr;
  }
};

bool IsOrange(const Ref<UIColor>& c) {
  CGFloat r, g, b, a;
  return c && c->getRed_green_blue_alpha(&r, &g, &b, &a) && r == 1 && std::abs(g - 101.0 / 255) < 1e-6;
}

// Only the part of the range inside the text is orange; length 0: none.
TEST_F(LabelsTest, LableHighlightClipsToTheText) {
  auto label = QVLable::alloc();
  label->initWithFrame(CGRectMake(0, 0, 200, 40));
  struct Case {
    NSRange range;
    std::vector<bool> orange;  // per character of "abcdef"
  };
  const Case cases[] = {
      {{3, 100}, {false, false, false, true, true, true}},
      {{2, 0}, {false, false, false, false, false, false}},
      {{0, 2}, {true, true, false, false, false, false}},
      {{40, 3}, {false, false, false, false, false, false}},
  };
  for (const auto& k : cases) {
    auto s = NSMutableAttributedString::new_()->initWithString("abcdef"_ns);
    label->createAttributedString_withFont_withHighLightRange(s, UIFont::systemFontOfSize(16), k.range);
    for (NSUInteger i = 0; i < 6; ++i)
      EXPECT_EQ(IsOrange(ColorAt(s, i)), k.orange[i]) << k.range.location << "+" << k.range.length << " at " << i;
  }
  // Drawn: white text with orange only where asked.
  label->setText("Search hit here"_ns);
  label->setHighlightRange(NSMakeRange(7, 3));
  auto ink = InkOf(Draw(label, false), Rgba(0, 0, 0));
  EXPECT_GE(ink.left, 0) << "something is drawn";
  EXPECT_LT(ink.top, 20) << "from the top, not flipped";
  EXPECT_GT(ink.orange, 0);
  label->setHighlightRange(NSMakeRange(7, 0));
  EXPECT_EQ(InkOf(Draw(label, false), Rgba(0, 0, 0)).orange, 0);
  label->setText(nullptr);
  EXPECT_LT(InkOf(Draw(label, false), Rgba(0, 0, 0)).left, 0) << "nothing without text";
}

// Only the first run of digits takes the Latin face.
TEST_F(LabelsTest, DigitsTakeTheLatinFace) {
  auto label = QVAttributedLabel::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
  EXPECT_EQ(label->enabledTextCheckingTypes(), 0u);
  label->setFont(UIFont::systemFontOfSize(15));
  auto latin = QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(15);
  auto ui = QVResourceObjects::createFontNamedFzlthWithSize(15);
  ASSERT_TRUE(latin && ui);
  struct Case {
    const char* text;
    NSUInteger from, to;  // the Latin run, UTF-16; from == to: none
  };
  const Case cases[] = {{"第12章", 1, 3}, {"第12章34节", 1, 3}, {"没有数字", 0, 0}, {"章节12", 2, 4}, {"7", 0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    auto s = label->numberFontAttrStringWithString(NSString::fromUTF8(k.text));
    ASSERT_TRUE(s);
    for (NSUInteger i = 0; i < s->length(); ++i) {
      auto font = as<UIFont>(s->attribute_atIndex_effectiveRange(NSFontAttributeName, i, nullptr));
      ASSERT_TRUE(font) << i;
      const bool inRun = i >= k.from && i < k.to;
      EXPECT_TRUE(font->isEqual(inRun ? latin : ui)) << i << " " << font->fontName()->UTF8String();
    }
  }
  EXPECT_FALSE(label->numberFontAttrStringWithString(nullptr));
}

TEST_F(LabelsTest, HtmlParagraphsAndRuns) {
  auto label = QVHtmlLabel::alloc();
  label->initWithFrame(CGRectMake(0, 0, 300, 100));
  label->setHtml("第一段<br />第二段"_ns);
  EXPECT_EQ(label->html()->UTF8String(), std::string("第一段<br />第二段"));
  auto text = label->attributedText();
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->string()->UTF8String()), "第一段\n第二段");
  // The page's colour and the comment class's size and line height.
  auto color = as<UIColor>(text->attribute_atIndex_effectiveRange(NSForegroundColorAttributeName, 0, nullptr));
  CGFloat r, g, b, a;
  ASSERT_TRUE(color && color->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(r, 0x66 / 255.0, 1e-6);
  auto font = as<UIFont>(text->attribute_atIndex_effectiveRange(NSFontAttributeName, 0, nullptr));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->pointSize(), 12);
  auto para = as<NSParagraphStyle>(text->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, 0, nullptr));
  ASSERT_TRUE(para);
  EXPECT_EQ(para->minimumLineHeight(), 18);

  struct Case {
    const char* fragment;
    const char* shown;
  };
  const Case cases[] = {
      {"plain  text\n here", "plain text here"},
      {"a<br>b", "a\nb"},  // other forms are the parser's: a line break
      {"<script>alert(1)</script>kept", "kept"},
      {"<style>p{color:red}</style><img src='http://example.com/x.png'>x", "x"},
      {"<a href='http://example.com'>link text</a>", "link text"},
      {"", ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(std::string(QVHtmlLabel::attributedStringForFragment(NSString::fromUTF8(k.fragment))->string()->UTF8String()),
              k.shown)
        << k.fragment;
  }
  // Bold and a coloured span.
  auto runs = QVHtmlLabel::attributedStringForFragment("n<b>B</b><span style=\"color: #ff0000; font-size: 20px\">R</span>"_ns);
  ASSERT_EQ(std::string(runs->string()->UTF8String()), "nBR");
  auto bold = as<UIFont>(runs->attribute_atIndex_effectiveRange(NSFontAttributeName, 1, nullptr));
  EXPECT_TRUE(bold->isEqual(UIFont::boldSystemFontOfSize(12)));
  auto red = as<UIColor>(runs->attribute_atIndex_effectiveRange(NSForegroundColorAttributeName, 2, nullptr));
  ASSERT_TRUE(red->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(as<UIFont>(runs->attribute_atIndex_effectiveRange(NSFontAttributeName, 2, nullptr))->pointSize(), 20);
}

TEST_F(LabelsTest, HtmlParseErrorsAreLoggedAndTextKept) {
  std::vector<std::string> lines;
  std::mutex m;
  auto old = NSLogSink::set([&](std::string_view line) {
    std::lock_guard<std::mutex> lock(m);
    lines.emplace_back(line);
  });
  auto shown = QVHtmlLabel::attributedStringForFragment("before</zz>after"_ns);
  NSLogSink::set(old);
  EXPECT_EQ(std::string(shown->string()->UTF8String()), "beforeafter");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Unable to parse label text: ", 0), 0u) << lines[0];
  // Too long a fragment is not parsed.
  lines.clear();
  NSLogSink::set([&](std::string_view line) { lines.emplace_back(line); });
  auto big = QVHtmlLabel::attributedStringForFragment(NSString::fromUTF8(std::string(QVHtmlLabel::kMaxFragmentBytes + 1, 'x')));
  NSLogSink::set(old);
  EXPECT_EQ(big->length(), 0u);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(LabelsTest, CustomLabelLooks) {
  for (auto [profile, size] : {std::pair{"iphone6plus", 14.0}, {"iphone5", 12.0}}) {
    TestKit::useProfile(profile);
    auto label = QVCustomLabel::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
    EXPECT_EQ(label->labelType(), 0);
    label->setLabelType(1);
    EXPECT_EQ(label->font()->pointSize(), size);
    EXPECT_TRUE(label->backgroundColor()->isEqual(QVResourceObjects::shareObject()->settingBGGrayColor()));
    label->setLabelType(2);
    EXPECT_TRUE(label->backgroundColor()->isEqual(UIColor::whiteColor()));
    label->setLabelType(0);  // keeps the last look
    EXPECT_TRUE(label->backgroundColor()->isEqual(UIColor::whiteColor()));
    EXPECT_EQ(label->labelType(), 0);
  }
  // Type 1 text starts 15 points in.
  for (auto [type, from, to] : {std::tuple{1, 15, 19}, {0, 0, 4}}) {
    auto label = QVCustomLabel::alloc()->initWithFrame(CGRectMake(0, 0, 200, 30));
    label->setLabelType(type);
    label->setText("HHH"_ns);
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(nullptr);
    const int left = InkOf(Draw(label), Rgba(255, 255, 255)).left;
    EXPECT_GE(left, from) << type;
    EXPECT_LE(left, to) << type;
  }
}

class MultiFontLabelTest : public LabelsTest {
 protected:
  void SetUp() override {
    LabelsTest::SetUp();
    if (!std::filesystem::exists(kLatin) || !std::filesystem::exists(kAsian))
      GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei missing";
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR)));
    started_ = true;
  }
  void TearDown() override {
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    LabelsTest::TearDown();
  }
  Ref<QVMultiFontLabel> Make(CGRect frame, const char* text) {
    auto label = QVMultiFontLabel::alloc()->initWithFrame(frame);
    label->textRenderer()->setFontFilenameLatin(NSString::fromUTF8(kLatin));
    label->textRenderer()->setFontFilenameAsian(NSString::fromUTF8(kAsian));
    label->textRenderer()->setFontSize(16);
    label->setText(NSString::fromUTF8(text));
    return label;
  }
  bool started_ = false;
};

// A measured text keeps its measured box when the label grows; before any
// measuring it is laid out in the bounds.
TEST_F(MultiFontLabelTest, MeasuredHeightSurvivesGrowing) {
  auto label = Make(CGRectMake(0, 0, 200, 40), "混排 text 123");
  const CGSize m = label->measureText();
  ASSERT_GT(m.height, 0);
  EXPECT_EQ(m.height, std::ceil(m.height));
  label->setFrame(CGRectMake(0, 0, 200, 200));
  const auto measured = InkOf(Draw(label), Rgba(255, 255, 255));
  ASSERT_GE(measured.top, 0);
  EXPECT_LT(measured.bottom, m.height + 2) << "drawn in the measured box, at the top";

  auto fresh = Make(CGRectMake(0, 0, 200, 200), "混排 text 123");
  const auto unmeasured = InkOf(Draw(fresh), Rgba(255, 255, 255));
  ASSERT_GE(unmeasured.top, 0) << "laid out in the bounds";
  fresh->setText(""_ns);
  EXPECT_LT(InkOf(Draw(fresh), Rgba(255, 255, 255)).top, 0);
}

// The first line of real texts in three scripts, measured and drawn.
TEST_F(MultiFontLabelTest, CorpusFirstLines) {
  const std::string root = SORVEL_CORPUS "/txt/";
  int done = 0;
  for (const char* file : {"zh_utf-8.txt", "ja_utf-8.txt", "en_utf-8.txt"}) {
    std::ifstream in(root + file);
    if (!in) continue;
    std::string line;
    while (line.empty() && std::getline(in, line)) {
    }
    if (line.size() > 90) {
      // Whole characters only.
      size_t cut = 90;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
    }
    SCOPED_TRACE(file);
    auto label = Make(CGRectMake(0, 0, 320, 400), line.c_str());
    const CGSize m = label->measureText();
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    auto ink = InkOf(Draw(label), Rgba(255, 255, 255));
    EXPECT_GE(ink.top, 0);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "corpus absent";
}

}  // namespace

namespace {

// The five labels as a user sees them, on the 6 Plus and the iPad.
class LabelsSnapshotTest : public TestKit::UITestCase, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    TestKit::useProfile(GetParam());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    if (!std::filesystem::exists(kLatin) || !std::filesystem::exists(kAsian))
      GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei missing";
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR)));
    started_ = true;
  }
  void TearDown() override {
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    UITestCase::TearDown();
  }
  bool started_ = false;
};

TEST_P(LabelsSnapshotTest, FiveLabels) {
  auto window = TestKit::makeKeyWindow();
  const CGFloat W = window->bounds().size.width;
  auto panel = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, 330));
  panel->setBackgroundColor(UIColor::whiteColor());
  window->addSubview(panel);

  auto band = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, 44));
  band->setBackgroundColor(UIColor::colorWithWhite_alpha(0.25, 1));
  panel->addSubview(band);
  auto hit = QVLable::alloc();
  hit->initWithFrame(CGRectMake(15, 12, W - 30, 24));
  hit->setBackgroundColor(UIColor::clearColor());
  hit->setText("第三章 风雪山神庙，林冲夜奔"_ns);
  hit->setHighlightRange(NSMakeRange(4, 4));
  band->addSubview(hit);
  hit->setNeedsDisplay();

  auto digits = QVAttributedLabel::alloc()->initWithFrame(CGRectMake(15, 54, W - 30, 30));
  digits->setFont(UIFont::systemFontOfSize(16));
  digits->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  digits->setAttributedText(digits->numberFontAttrStringWithString("已读 1024 页，共 36 章"_ns));
  panel->addSubview(digits);

  auto html = QVHtmlLabel::alloc();
  html->initWithFrame(CGRectMake(15, 90, W - 30, 60));
  html->setNumberOfLines(0);
  html->setHtml("写得<b>真好</b>，<span style=\"color:#ff6518\">期待</span>下一章。<br />第二段评论。"_ns);
  panel->addSubview(html);

  CGFloat y = 160;
  for (int32_t type : {1, 2}) {
    auto custom = QVCustomLabel::alloc()->initWithFrame(CGRectMake(0, y, W, 32));
    custom->setLabelType(type);
    custom->setText(type == 1 ? "阅读偏好"_ns : "翻页方式与动画"_ns);
    panel->addSubview(custom);
    y += 36;
  }

  auto mixed = QVMultiFontLabel::alloc()->initWithFrame(CGRectMake(15, y + 6, W - 30, 80));
  mixed->textRenderer()->setFontFilenameLatin(NSString::fromUTF8(kLatin));
  mixed->textRenderer()->setFontFilenameAsian(NSString::fromUTF8(kAsian));
  mixed->textRenderer()->setFontSize(15);
  mixed->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  mixed->setText("混排文字 Mixed text：书名《Moby-Dick》第 42 章。"_ns);
  mixed->measureText();
  panel->addSubview(mixed);
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(panel, "base_labels");
}

INSTANTIATE_TEST_SUITE_P(Devices, LabelsSnapshotTest, ::testing::Values("iphone6plus", "ipad"));

}  // namespace
