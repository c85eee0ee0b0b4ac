// Paragraphs of real books laid out and drawn 414 points wide: every glyph
// found (no box for a missing one), the pictures saved as PNGs to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "Platform/Graphics/AttributedText.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace graphics {
namespace {

constexpr double kWidth = 414;
constexpr size_t kParagraphs = 12;

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Decode(std::string s) {
  static const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#160;", " "}, {"&nbsp;", " "}, {"&apos;", "'"}};
  for (auto [from, to] : entities)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

// The text of the book's first paragraphs: <p> contents, tags and ruby
// readings dropped.
std::vector<std::string> Paragraphs(const std::string& book) {
  std::vector<std::string> out;
  const std::string list = Run("unzip -Z1 '" + book + "' 2>/dev/null");
  std::vector<std::string> entries;
  for (size_t at = 0, nl; (nl = list.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string e = list.substr(at, nl - at);
    if (e.ends_with(".xhtml") || e.ends_with(".html")) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end());
  const std::regex para("<p[^>]*>([\\s\\S]*?)</p>"), rt("<rt>[\\s\\S]*?</rt>"), tag("<[^>]+>"), space("\\s+");
  for (const std::string& e : entries) {
    const std::string html = Run("unzip -p '" + book + "' '" + e + "' 2>/dev/null");
    for (std::sregex_iterator it(html.begin(), html.end(), para), end; it != end; ++it) {
      std::string t = std::regex_replace((*it)[1].str(), rt, "");
      t = std::regex_replace(std::regex_replace(t, tag, ""), space, " ");
      t = Decode(t);
      if (t.size() > 40) out.push_back(t);
      if (out.size() >= kParagraphs) return out;
    }
  }
  return out;
}

struct Book {
  const char* file;
  const char* font;
};

TEST(CorpusTextTest, BookParagraphsDrawWithEveryGlyph) {
  const Book books[] = {
      {"kusamakura-japanese-vertical-writing.epub", "FZSS_GBK"},
      {"regime-anticancer-arabic.epub", ".SystemUIFont"},
      {"moby-dick.epub", "Palatino"},
  };
  const std::filesystem::path outDir = std::filesystem::path(SORVEL_BINARY_DIR) / "graphics-corpus";
  std::filesystem::create_directories(outDir);
  int tested = 0;
  for (const Book& b : books) {
    const std::string path = std::string(SORVEL_CORPUS) + "/epub/" + b.file;
    if (!std::filesystem::exists(path)) continue;
    const auto paragraphs = Paragraphs(path);
    ASSERT_FALSE(paragraphs.empty()) << b.file;
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject_forKey(UIFont::fontWithName_size(nsstr(b.font), 17), NSFontAttributeName);
    auto style = NSMutableParagraphStyle::alloc()->init();
    style->setLineSpacing(4);
    style->setParagraphSpacing(10);
    attrs->setObject_forKey(style, NSParagraphStyleAttributeName);
    std::string all;
    for (const auto& p : paragraphs) all += p + "\n";
    all.pop_back();
    auto text = NSAttributedString::alloc()->initWithString_attributes(nsstr(all), attrs);
    ASSERT_NE(text, nullptr) << b.file;
    LayoutOptions o;
    o.width = kWidth - 20;
    auto layout = TextLayout::Make(SpecFromAttributed(*text), o);
    EXPECT_EQ(layout->unknownGlyphs(), 0) << b.file;
    EXPECT_GT(layout->lines().size(), paragraphs.size());
    EXPECT_LE(layout->width(), kWidth - 20 + 0.01);
    const double h = std::min(layout->height() + 20, 4000.0);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, h), true, 2);
    UIColor::whiteColor()->setFill();
    UIRectFill(CGRectMake(0, 0, kWidth, h));
    text->drawInRect(CGRectMake(10, 10, kWidth - 20, h - 20));
    Ref<UIImage> img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    Ref<NSData> png = UIImagePNGRepresentation(img);
    ASSERT_NE(png, nullptr);
    const auto file = outDir / (std::filesystem::path(b.file).stem().string() + ".png");
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(png->bytes()), static_cast<long>(png->length()));
    ++tested;
  }
  if (tested == 0) GTEST_SKIP() << "no corpus books at " << SORVEL_CORPUS;
}

}  // namespace
}  // namespace graphics
