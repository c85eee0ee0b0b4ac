#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

class Tables : public ::testing::Environment {
 public:
  void SetUp() override {
    qve_layout_test::BuildTables();
    LG_Initialize(SORVEL_RESOURCE_ROOT);
  }
  void TearDown() override {
    LG_Uninitialize();
    qve_layout_test::ClearTables();
  }
};
const ::testing::Environment* const kTables = ::testing::AddGlobalTestEnvironment(new Tables);

bool HaveFont() { return std::filesystem::exists(kSerif); }

struct Pages {
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
};

// A paginator over a 600 x 800 page with DejaVu Serif as the reader's font.
struct Pager {
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  QVEHTMLPaginator p;
  Pager(double w = 600, double h = 800) {
    p.pageBox = QV_BOX(0, 0, w, h);
    p.bodyFontFamilies = &fonts;
  }
  Pages Paginate(const QVEHTMLStructureDoc* doc, int32_t type = 0) {
    Pages r;
    EXPECT_EQ(p.PaginateChapter(type, doc, nullptr, &r.starts, &r.paths, nullptr), 0);
    return r;
  }
};

// Lays each page out again with elements and checks that it ends where the
// next one starts and that every atom of the chapter became exactly one
// text element or placeholder position.
void CheckPages(QVEHTMLPaginator& p, const QVEHTMLStructureDoc* doc, const Pages& run) {
  ASSERT_FALSE(run.starts.empty());
  EXPECT_EQ(run.starts.front(), doc->GetChapterIndex());
  for (size_t i = 1; i < run.starts.size(); ++i) EXPECT_LT(run.starts[i - 1], run.starts[i]) << i;
  ASSERT_EQ(run.starts.size(), run.paths.size());
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
  ASSERT_NE(proc, nullptr);
  QV_BOX page = p.pageBox, content = p.paddingBox;
  p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  std::map<QV_FLOWPOSITION, int> seen;
  for (size_t i = 0; i < run.starts.size(); ++i) {
    const QV_FLOWPOSITION pageEnd = i + 1 < run.starts.size() ? run.starts[i + 1] : end;
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_FLOWPOSITION next = pageEnd;
    QVEResumePath path = run.paths[i];
    const int32_t r = p.LayoutPage(proc, doc, &root, 255, run.starts[i], &next, &path, page, content);
    EXPECT_TRUE(r == 1 || r == 2) << r;
    EXPECT_FALSE(pageEnd < next) << "page " << i << " " << next.paragraph << ":" << next.atom << " end " << pageEnd.paragraph << ":" << pageEnd.atom;
    if (i + 1 < run.starts.size()) {
      EXPECT_EQ(next, pageEnd) << "page " << i;
    }
    std::vector<QVEPageElement*> all;
    root.CollectElements(&all);
    for (QVEPageElement* e : all) {
      if (e->GetKind() != QVE_ELE_TEXT) continue;
      const QV_FLOWPOSITION at = static_cast<QVETextEle*>(e)->GetPosition();
      EXPECT_FALSE(at < run.starts[i]) << "page " << i;
      EXPECT_LT(at, pageEnd) << "page " << i;
      ++seen[at];
    }
  }
  for (const auto& [at, count] : seen) EXPECT_EQ(count, 1) << at.paragraph << ":" << at.atom;
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
}

std::string Paragraphs(int n, const std::string& words) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<p>" + std::to_string(i) + " " + words + "</p>";
  return s;
}

const std::string kWords =
    "The sea was calm and the whale rose slowly into the grey light of the morning while "
    "the crew watched from the rail and said nothing at all for a long while.";

TEST(Paginator, SmokeManyParagraphs) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter(Paragraphs(120, kWords));
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  Pager pg;
  Pages r = pg.Paginate(doc);
  EXPECT_GT(r.starts.size(), 3u);
  CheckPages(pg.p, doc, r);
}

}  // namespace
