// The corpus books through the adapter and the EPUB wrappers: laid out as
// sorvel-cli lays them out, and at the phone and tablet profiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIImage.h"

using epub_test::EpubTest;
using epub_test::ns;
using epub_test::TempDir;

namespace {

std::string corpus(const std::string& name) {
  return std::string(SORVEL_CORPUS) + "/epub/" + name;
}
const std::string kCli = std::string(SORVEL_BINARY_DIR) + "/tools/sorvel-cli";

// What a command writes to its standard output; empty on failure.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  return pclose(pipe) == 0 ? out : std::string();
}

std::vector<std::vector<std::string>> records(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

std::string position(const QVFlowPosition& p) {
  return std::to_string(p.chapterIndex) + ":" + std::to_string(p.paraIndex) + ":" +
         std::to_string(p.atomIndex);
}

// Runs of white space as one blank, none at the ends, as sorvel-cli writes.
std::string field(const Ref<NSString>& text) {
  std::string out;
  bool blank = false;
  for (char c : text ? text->utf8() : std::string()) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

int64_t countEntries(const Ref<QVTocPointWrapper>& entry, std::vector<std::string>* dests) {
  int64_t n = 0;
  for (int64_t i = 0; i < entry->getChildCount(); ++i) {
    auto child = entry->getChildByIndex(i);
    if (auto dest = child->getDest()) dests->push_back(dest->utf8());
    n += 1 + countEntries(child, dests);
  }
  return n;
}

// Laid out as sorvel-cli lays books out: 600 x 800 pixels, 16 px, no
// margins, its fonts (EpubTest registers them), the book's own style, the
// engine's own word ends, code-block switch and typesetting switches.
class CliLayout : public EpubTest {
 protected:
  void SetUp() override {
    EpubTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(corpus("moby-dick.epub")) || !std::filesystem::exists(kCli))
      GTEST_SKIP() << "the corpus and sorvel-cli are needed";
    bookStyle_ = QVE_GetUseBookStyle();
    DocKernelAdapter::setUseBookStyle(true);
    QVE_SetPreBlockSwitch(false);
    SetWordSegmentCallback(nullptr);
  }
  // The switches outlive the engines' restart: later tests get theirs back.
  void TearDown() override {
    DocKernelAdapter::setUseBookStyle(bookStyle_);
    QVE_SetPreBlockSwitch(true);
    EpubTest::TearDown();
  }
  Ref<QVEBookWrapper> openAsCli(const std::string& name) {
    auto book = open(corpus(name), 600, 800, 16);
    if (!book) return nullptr;
    const QVE_TYPESET_OPTION cli{1, 0, 0.6, -1.0, 1, 1};
    book->bookHandle()->SetTypesetOption(&cli);
    book->setBodyFontFamily_charset(ns(epub_test::kSerif), 0);
    layOut(book, 600, 800);
    return book;
  }

 private:
  bool bookStyle_ = false;
};

TEST_F(CliLayout, MobyDickPagesAndPictures) {
  auto book = openAsCli("moby-dick.epub");
  ASSERT_TRUE(book);
  const auto listed = records(run("'" + kCli + "' pages '" + corpus("moby-dick.epub") + "' --margin 0"));
  ASSERT_FALSE(listed.empty());
  ASSERT_EQ(listed[0][0], "pages");
  std::vector<int64_t> counts;
  for (size_t i = 1; i < listed.size(); ++i) counts.push_back(std::stoll(listed[i][3]));
  ASSERT_EQ(static_cast<int64_t>(counts.size()), book->getChapterCount());
  for (size_t c = 0; c < counts.size(); ++c)
    EXPECT_EQ(book->getPageCountOfChapter(static_cast<int64_t>(c)), counts[c]) << "chapter " << c;

  // Pages 1 to 10 of the book, drawn at opacity 1.0 on white.
  TempDir out;
  ASSERT_FALSE(run("'" + kCli + "' render '" + corpus("moby-dick.epub") + "' 1 '" + out.file("p%d.png") +
                   "' --pages 1-10 --margin 0 && echo ok")
                   .empty());
  int64_t number = 1;
  for (int64_t c = 0; c < book->getChapterCount() && number <= 10; ++c) {
    for (int64_t p = 0; p < book->getPageCountOfChapter(c) && number <= 10; ++p, ++number) {
      auto page = as<QVEPageWrapper>(book->getPage_ofChapter(p, c));
      ASSERT_TRUE(page) << number;
      auto buffer = QVPageBuffer::make(600, 800);
      std::memset(buffer->bytes(), 0xFF, 600 * 800 * 4);
      QVEPageRenderStyle style = page->renderStyleForColorMode(0);
      style.opacity = 1.0;
      auto ours = page->renderPageIntoBuffer_style(std::move(buffer), style);
      auto theirs = UIImage::imageWithContentsOfFile(ns(out.file("p" + std::to_string(number) + ".png")));
      ASSERT_TRUE(ours && theirs) << number;
      ASSERT_EQ(theirs->CGImage()->width(), 600u);
      ASSERT_EQ(theirs->CGImage()->height(), 800u);
      const uint8_t* a = CGImageGetDataProvider(ours->CGImage())->bytes();
      const uint8_t* b = CGImageGetDataProvider(theirs->CGImage())->bytes();
      size_t differing = 0;
      for (size_t i = 0; i < 600u * 800u * 4u; ++i) differing += a[i] != b[i];
      EXPECT_EQ(differing, 0u) << "page " << number;
    }
  }
}

TEST_F(CliLayout, WhaleHitsAsTheCommandLineFindsThem) {
  auto book = openAsCli("moby-dick.epub");
  ASSERT_TRUE(book);
  const auto found = records(run("'" + kCli + "' find '" + corpus("moby-dick.epub") + "' whale"));
  ASSERT_GT(found.size(), 1000u);
  auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      ns("whale"), QVFlowPositionMake(0, 0, 0), -1, INT64_MAX, nullptr);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->count(), found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    auto hit = as<QVEFindTextResult>(hits->objectAtIndex(i));
    ASSERT_EQ(found[i].size(), 4u) << i;
    EXPECT_EQ(position(hit->startPos()), found[i][1]) << i;
    EXPECT_EQ(position(hit->endPos()), found[i][2]) << i;
    // Every 50th hit's snippet, as the command line cuts it.
    if (i % 50 != 0) continue;
    auto snippet = book->getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
        hit->startPos(), ns("whale"), ns("…"), 60);
    ASSERT_TRUE(snippet) << i;
    EXPECT_EQ(field(snippet->snippetText()), found[i][3]) << i;
  }
}

TEST_F(EpubTest, CorpusContents) {
  const struct {
    const char* book;
    int64_t entries;
  } rows[] = {{"georgia-cfi.epub", 10},
              {"moby-dick.epub", 141},
              {"jlreq-in-japanese.epub", 138},
              {"kusamakura-japanese-vertical-writing.epub", 14}};
  for (const auto& r : rows) {
    if (!std::filesystem::exists(corpus(r.book))) GTEST_SKIP() << "the corpus is needed";
    auto book = open(corpus(r.book));
    ASSERT_TRUE(book) << r.book;
    auto root = book->getTocRoot();
    ASSERT_TRUE(root) << r.book;
    std::vector<std::string> dests;
    EXPECT_EQ(countEntries(root, &dests), r.entries) << r.book;
    for (const auto& dest : dests) EXPECT_EQ(dest.find('#'), std::string::npos) << dest;
    DocKernelAdapter::closeBook(book);
  }
  auto vertical = open(corpus("kusamakura-japanese-vertical-writing.epub"));
  ASSERT_TRUE(vertical);
  EXPECT_EQ(vertical->getWritingMode(), 1);
  EXPECT_EQ(open(corpus("moby-dick.epub"))->getWritingMode(), 0);
}

TEST_F(EpubTest, MobyDickMediaOverlays) {
  if (!std::filesystem::exists(corpus("moby-dick-mo.epub"))) GTEST_SKIP() << "the corpus is needed";
  auto book = open(corpus("moby-dick-mo.epub"));
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->hasMediaOverlay());
  IQVEBook* engine = book->bookHandle();
  int64_t resolved = 0;
  for (int64_t c = 0; c < book->getChapterCount(); ++c) {
    QVE_MEDIAOVERLAY_PAR* pars = nullptr;
    const int32_t listed = engine->GetMediaOverlayPars(static_cast<int32_t>(c), &pars);
    if (pars) engine->FreeMediaOverlayPars(pars, listed);
    auto info = book->getChapterMediaOverlayParInfo(c);
    if (listed <= 0) {
      EXPECT_EQ(info, nullptr) << c;
      continue;
    }
    ASSERT_TRUE(info) << c;
    // Every par's text is in its chapter.
    EXPECT_EQ(static_cast<int32_t>(info->count()), listed) << c;
    for (const id& item : *info) {
      auto par = as<QVESmilParInfo>(item);
      EXPECT_TRUE(par->textStartPos() < par->textEndPos()) << c;
      EXPECT_EQ(par->textStartPos().chapterIndex, c);
      EXPECT_LE(par->clipBegin(), par->clipEnd());
      ++resolved;
    }
    // The sample ships without its audio.
    auto first = as<QVESmilParInfo>(info->objectAtIndex(0));
    EXPECT_EQ(book->getChapterMedia_withUrl(c, first->audioURL()), nullptr) << c;
  }
  EXPECT_GT(resolved, 0);
}

// ------------------------------------------------------------- profiles

struct Profile {
  const char* name;
  QVEngineScreen screen;
};
const Profile kProfiles[] = {{"iphone6plus", {414, 736, 3, false}}, {"ipad", {768, 1024, 2, true}}};


class CorpusPages : public EpubTest,
                    public ::testing::WithParamInterface<std::tuple<const char*, Profile>> {};

// Every page of every chapter, at the device's pixel size, equal to the
// engine's own render of the page; the pages of a chapter follow each
// other without gap or overlap. Every page is drawn with SORVEL_LONG_TESTS
// set; else the first page of each chapter and the book's last.
TEST_P(CorpusPages, EveryPageAtTheDeviceSize) {
  const auto [name, profile] = GetParam();
  if (!std::filesystem::exists(corpus(name))) GTEST_SKIP() << "the corpus is needed";
  const bool everyPage = std::getenv("SORVEL_LONG_TESTS") != nullptr;
  ASSERT_TRUE(startEngines(profile.screen));
  const double width = profile.screen.width * profile.screen.scale;
  const double height = profile.screen.height * profile.screen.scale;
  auto book = open(corpus(name), width, height, 16 * profile.screen.scale);
  ASSERT_TRUE(book);
  int64_t pages = 0, drawn = 0;
  for (int64_t c = 0; c < book->getChapterCount(); ++c) {
    const int64_t count = book->getPageCountOfChapter(c);
    QVFlowPosition end = QVFlowPositionNone();
    for (int64_t p = 0; p < count; ++p, ++pages) {
      setCurrent(book, c, p);
      auto page = as<QVEPageWrapper>(book->getPage_ofChapter(p, c));
      ASSERT_TRUE(page) << c << "/" << p;
      if (p > 0) {
        EXPECT_EQ(page->getBeginPosition(), end) << name << " " << c << "/" << p;
      }
      end = page->getEndPosition();
      EXPECT_TRUE(page->getBeginPosition() < end || page->getBeginPosition() == end) << c << "/" << p;
      const bool lastOfBook = c == book->getChapterCount() - 1 && p == count - 1;
      if (!everyPage && p != 0 && !lastOfBook) continue;
      auto image = page->renderPageWithColorMode(0);
      ASSERT_TRUE(image) << c << "/" << p;
      ASSERT_EQ(image->CGImage()->width(), static_cast<size_t>(width));
      ASSERT_EQ(image->CGImage()->height(), static_cast<size_t>(height));
      // The engine's render of the same page and request.
      auto buffer = QVPageBuffer::make(static_cast<int64_t>(width), static_cast<int64_t>(height));
      if (page->isFullScreen())
        std::memset(buffer->bytes(), 0xFF, static_cast<size_t>(buffer->rowBytes() * buffer->height()));
      QV_BITMAP bitmap = buffer->bitmap(96);
      QVE_RENDER_OPTION option;
      option.bitmap = &bitmap;
      option.nightColor = QVARGB{255, 0, 0, 0};
      option.secondOpacity = 0.75;
      ASSERT_EQ(page->pageHandle()->Render(&option, nullptr), 0);
      const uint8_t* ours = CGImageGetDataProvider(image->CGImage())->bytes();
      EXPECT_EQ(std::memcmp(ours, buffer->bytes(), static_cast<size_t>(buffer->rowBytes() * buffer->height())), 0)
          << name << " " << c << "/" << p;
      ++drawn;
      // The book's first page, on white, for a person to look at.
      if (pages == 0) {
        auto white = QVPageBuffer::make(static_cast<int64_t>(width), static_cast<int64_t>(height));
        std::memset(white->bytes(), 0xFF, static_cast<size_t>(white->rowBytes() * white->height()));
        auto look = page->renderPageIntoBuffer_style(std::move(white), page->renderStyleForColorMode(0));
        const auto folder = std::filesystem::path(SORVEL_BINARY_DIR) / "bridge-first-pages";
        std::filesystem::create_directories(folder);
        auto png = UIImagePNGRepresentation(look);
        ASSERT_TRUE(png);
        std::ofstream(folder / (std::string(name) + "-" + profile.name + ".png"), std::ios::binary)
            .write(static_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
      }
    }
  }
  EXPECT_GT(pages, 0);
  EXPECT_GT(drawn, 0);
  std::fprintf(stderr, "%s %s: %lld pages, %lld drawn\n", name, profile.name,
               static_cast<long long>(pages), static_cast<long long>(drawn));
}

std::string paramName(const ::testing::TestParamInfo<CorpusPages::ParamType>& info) {
  std::string n = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPages,
                         ::testing::Combine(::testing::ValuesIn(epub_test::kCorpusEpubs), ::testing::ValuesIn(kProfiles)),
                         paramName);

}  // namespace
