#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Platform/Graphics/Header/UIColor.h"

using epub_test::BookExtras;
using epub_test::Chapter;
using epub_test::EpubTest;
using epub_test::ns;
using epub_test::paragraphs;

namespace {

using BookText = EpubTest;

bool contains(const Ref<NSString>& text, const std::string& part) {
  return text && text->rangeOfString(ns(part)).location != NSNotFound;
}

// The first hit of a word, from the book's start.
Ref<QVEFindTextResult> firstHit(const Ref<QVEBookWrapper>& book, const std::string& word) {
  auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      ns(word), QVFlowPositionMake(0, 0, 0), 1, INT64_MAX, nullptr);
  return hits && hits->count() > 0 ? as<QVEFindTextResult>(hits->objectAtIndex(0)) : nullptr;
}

std::vector<Chapter> lettered(int count) {
  std::vector<Chapter> chapters;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    chapters.push_back({"<p>Alpha" + n + " one</p><p>Beta" + n + " two</p>"});
  }
  return chapters;
}

TEST_F(BookText, TextAcrossChapters) {
  auto chapters = lettered(7);
  chapters[4].body += "<p>Before <img src=\"dot.png\" alt=\"PICTURE\"/> after</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  // A digest from Beta3 in chapter 3 to Alpha5 in chapter 5.
  auto from = firstHit(book, "Beta3"), to = firstHit(book, "Alpha5");
  ASSERT_TRUE(from && to);
  auto text = book->getTextFromPosition_toPosition(from->startPos(), to->endPos());
  EXPECT_TRUE(text->hasPrefix("Beta3"_ns)) << text->utf8();
  EXPECT_TRUE(text->hasSuffix("Alpha5"_ns)) << text->utf8();
  for (const char* inside : {"Beta3 two", "Alpha4 one", "Beta4 two", "PICTURE"})
    EXPECT_TRUE(contains(text, inside)) << inside << " in " << text->utf8();
  for (const char* outside : {"Alpha3", "Beta5", "two Alpha5 one"})
    EXPECT_FALSE(contains(text, outside)) << outside << " in " << text->utf8();
  // Backwards, or from no position: nothing.
  EXPECT_EQ(book->getTextFromPosition_toPosition(to->startPos(), from->startPos())->length(), 0u);
  EXPECT_EQ(book->getTextFromPosition_toPosition(QVFlowPositionNone(), to->endPos())->length(), 0u);
}

TEST_F(BookText, SearchInTheBook) {
  auto chapters = lettered(5);
  chapters[1].body += "<p>a needle here</p>";
  chapters[3].body += "<p>another needle there</p><p>and a needle</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  const QVFlowPosition untouched = QVFlowPositionMake(9, 9, 9);
  const struct {
    const char* what;
    const char* word;
    int64_t maxCount, maxChapter;
    std::vector<int64_t> chapters;  // of the hits answered
  } rows[] = {
      {"every hit", "needle", -1, INT64_MAX, {1, 3, 3}},
      {"a hit beyond the last chapter ends the list", "needle", -1, 2, {1}},
      {"no more than asked", "NEEDLE", 2, INT64_MAX, {1, 3}},
      {"no hit", "haystack", -1, INT64_MAX, {}},
  };
  for (const auto& r : rows) {
    QVFlowPosition next = untouched;
    auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
        ns(r.word), QVFlowPositionMake(0, 0, 0), r.maxCount, r.maxChapter, &next);
    if (r.chapters.empty()) {
      EXPECT_EQ(hits, nullptr) << r.what;
      EXPECT_EQ(next, untouched) << r.what;
      continue;
    }
    ASSERT_TRUE(hits) << r.what;
    ASSERT_EQ(hits->count(), r.chapters.size()) << r.what;
    for (size_t i = 0; i < r.chapters.size(); ++i) {
      auto hit = as<QVEFindTextResult>(hits->objectAtIndex(i));
      EXPECT_EQ(hit->startPos().chapterIndex, r.chapters[i]) << r.what;
      EXPECT_TRUE(hit->startPos() < hit->endPos()) << r.what;
      EXPECT_EQ(hit->snippet(), nullptr);
    }
    EXPECT_EQ(next, as<QVEFindTextResult>(hits->lastObject())->endPos()) << r.what;
  }
}

TEST_F(BookText, SearchInAChapter) {
  auto chapters = lettered(3);
  chapters[1].body += "<p>a needle, a needle</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  const QVFlowPosition untouched = QVFlowPositionMake(9, 9, 9);
  QVFlowPosition next = untouched;
  Ref<NSArray> found;
  int blocks = 0;
  const auto success = [&](const Ref<NSArray>& hits) {
    found = hits;
    ++blocks;
  };
  const auto failure = [&](int32_t) { ++blocks; };
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("needle"), QVFlowPositionMake(1, 0, 0), -1, &next, success, failure),
            2);
  ASSERT_TRUE(found);
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(next, as<QVEFindTextResult>(found->lastObject())->endPos());
  // Not in this chapter: the block hears nil, the next position stays.
  next = untouched;
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("needle"), QVFlowPositionMake(2, 0, 0), -1, &next, success, failure),
            0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(next, untouched);
  // A chapter that cannot be laid out calls no block.
  blocks = 0;
  EXPECT_EQ(book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
                ns("needle"), QVFlowPositionMake(7, 0, 0), -1, &next, success, failure),
            -1);
  EXPECT_EQ(blocks, 0);
}

TEST_F(BookText, Snippets) {
  auto chapters = lettered(2);
  chapters[1].body += "<p>" + std::string(200, 'x') + " the needle 𝒳 sits here " +
                      std::string(200, 'y') + "</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  auto hit = firstHit(book, "needle");
  ASSERT_TRUE(hit);
  for (int64_t length : {40, 7, 0, -3}) {
    auto snippet = book->getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
        hit->startPos(), ns("needle"), ns("…"), length);
    ASSERT_TRUE(snippet) << length;
    auto text = snippet->snippetText();
    ASSERT_LE(snippet->keywordEndPos(), text->length()) << length;
    if (length >= 20) {
      EXPECT_EQ(text->substringWithRange(NSMakeRange(snippet->keywordStartPos(),
                                                     snippet->keywordEndPos() -
                                                         snippet->keywordStartPos()))
                    ->utf8(),
                "needle")
          << text->utf8();
      EXPECT_TRUE(text->hasPrefix("…"_ns)) << text->utf8();
    }
  }
  EXPECT_EQ(book->getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
                QVFlowPositionMake(5, 0, 0), ns("needle"), ns("…"), 40),
            nullptr);
}

TEST_F(BookText, ChapterOffsets) {
  auto chapters = lettered(3);
  chapters[2].body = "<p>first words</p><p></p><div></div><p>last words</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  // Positions of text go to offsets and back.
  for (const char* word : {"Alpha0", "Beta1", "last"}) {
    auto hit = firstHit(book, word);
    ASSERT_TRUE(hit) << word;
    auto offset = book->getChapterOffsetByFlowPosition(hit->startPos());
    ASSERT_TRUE(offset->chapterID()) << word;
    EXPECT_EQ(offset->chapterID()->utf8(), "c" + std::to_string(hit->startPos().chapterIndex));
    EXPECT_EQ(book->getFlowPositionByChapterOffset(offset), hit->startPos()) << word;
  }
  // Every paragraph of the chapter has an offset, empty ones too.
  IQVEBook* engine = book->bookHandle();
  int direct = 0, neighbours = 0;
  for (int32_t para = 0; para < 12; ++para) {
    const QVFlowPosition at = QVFlowPositionMake(2, para, 0);
    const QV_FLOWPOSITION p{2, para, 0};
    int32_t chapter = 0;
    int64_t offset = 0;
    const bool engineKnows = engine->FlowPositionToChapterOffset(&p, &chapter, &offset) == 0;
    auto answer = book->getChapterOffsetByFlowPosition(at);
    if (engineKnows) {
      ++direct;
      EXPECT_EQ(answer->offset(), offset) << para;
    } else if (answer->chapterID()) {
      ++neighbours;
      EXPECT_EQ(answer->chapterID()->utf8(), "c2") << para;
    }
  }
  EXPECT_GT(direct, 0);
  EXPECT_GT(neighbours, 0);

  const struct {
    const char* what;
    QVFlowPosition position;
  } none[] = {{"no chapter", QVFlowPositionMake(-1, 0, 0)}, {"past the book", QVFlowPositionMake(3, 0, 0)}};
  for (const auto& r : none) {
    auto offset = book->getChapterOffsetByFlowPosition(r.position);
    EXPECT_EQ(offset->chapterID(), nullptr) << r.what;
    EXPECT_EQ(offset->offset(), 0) << r.what;
  }
  auto unknown = QVChapterOffset::new_();
  EXPECT_EQ(book->getFlowPositionByChapterOffset(unknown), QVFlowPositionNone());
  unknown->setChapterID(ns("gone"));
  EXPECT_EQ(book->getFlowPositionByChapterOffset(unknown), QVFlowPositionNone());
  EXPECT_EQ(book->getFlowPositionByChapterOffset(nullptr), QVFlowPositionNone());
}

TEST_F(BookText, AnchorsAndLinks) {
  auto chapters = lettered(3);
  chapters[0].body = "<p><a href=\"c2.xhtml#sec\">go there</a> and <a href=\"c1.xhtml\">here</a></p>";
  chapters[2].body = paragraphs(3) + "<h2 id=\"sec\">Section</h2><p>after</p>";
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  const QVFlowPosition section = book->getFlowPositionByChapterIndex_anchorName(2, ns("sec"));
  EXPECT_EQ(section.chapterIndex, 2);
  EXPECT_GT(section.paraIndex, 0);
  const struct {
    const char* what;
    int64_t chapter;
    const char* anchor;
    QVFlowPosition want;
  } rows[] = {
      {"an id that is not there: the chapter's start", 2, "nope", QVFlowPositionMake(2, 0, 0)},
      {"no id: the chapter's start", 1, "", QVFlowPositionMake(1, 0, 0)},
      {"no such chapter", 3, "sec", QVFlowPositionNone()},
      {"no chapter", -1, "sec", QVFlowPositionNone()},
  };
  for (const auto& r : rows)
    EXPECT_EQ(book->getFlowPositionByChapterIndex_anchorName(r.chapter, ns(r.anchor)), r.want)
        << r.what;

  // Links as the page's hit test answers them.
  auto first = page(book, 0, 0);
  ASSERT_TRUE(first->renderPageWithColorMode(0));
  auto content = first->getTextContentDataFromFlowStart_toEnd(first->getBeginPosition(),
                                                              first->getEndPosition());
  ASSERT_TRUE(content->textRects() && content->textRects()->count() > 0);
  const CGRect line = as<NSValue>(content->textRects()->objectAtIndex(0))->CGRectValue();
  auto link = first->hitTestLinkByPoint(CGPointMake(line.origin.x + 4, line.origin.y + line.size.height / 2));
  ASSERT_EQ(link->linkType(), 1u);
  EXPECT_EQ(link->linkAnchor()->utf8(), "sec");
  ASSERT_TRUE(link->rects() && link->rects()->count() > 0);
  EXPECT_EQ(book->getFlowPositionByLink(link), section);
  link->setLinkAnchor(nullptr);
  EXPECT_EQ(book->getFlowPositionByLink(link), QVFlowPositionMake(2, 0, 0));
  link->setLinkTarget(ns("OPS/missing.xhtml"));
  EXPECT_EQ(book->getFlowPositionByLink(link), QVFlowPositionNone());
  EXPECT_EQ(book->getFlowPositionByLink(nullptr), QVFlowPositionNone());
}

BookExtras productWithPatches() {
  BookExtras extras;
  extras.identifierId = "sorvel-book-id";
  extras.identifier = "B-1";
  extras.rootFiles = {
      {"META-INF/sorvel-extension.xml",
       "<sorvel-extension version=\"2.6.0\"><writing-options><option name=\"writing-mode\">"
       "vertical-rl</option></writing-options><display-options layout=\"comics-frame\"/><patches>"
       "<patch file=\"r1-r2.xml\" sorvel-book-id=\"B-1\" src-revision=\"r1\" dest-revision=\"r2\"/>"
       "</patches></sorvel-extension>"},
      {"META-INF/r1-r2.xml",
       "<QVE_Patch BookID=\"B-1\" SrcRevision=\"r1\" DestRevision=\"r2\" Version=\"1\">"
       "<DataOp Type=\"DELETE\" Offset=\"10\" Count=\"5\" ChapterID=\"c0\"/></QVE_Patch>"}};
  return extras;
}

TEST_F(BookText, OffsetsAcrossRevisions) {
  auto book = openMade(lettered(2), productWithPatches());
  ASSERT_TRUE(book);
  EXPECT_EQ(book->getFormatVersion()->utf8(), "2.6");
  EXPECT_EQ(book->getWritingMode(), 1);
  EXPECT_EQ(book->getDisplayMode(), 2);
  const struct {
    const char* what;
    const char* from;
    const char* to;
    int64_t offset;
    bool ok;
    int64_t moved;
    bool deleted, missing;
  } rows[] = {
      {"after the deleted text", "r1", "r2", 20, true, 15, false, false},
      {"inside it: where the text was", "r1", "r2", 12, true, 10, false, false},
      {"no patch chain back", "r2", "r1", 20, false, 20, false, true},
  };
  for (const auto& r : rows) {
    auto offset = QVChapterOffset::new_();
    offset->setChapterID(ns("c0"));
    offset->setOffset(r.offset);
    bool deleted = false, missing = false;
    EXPECT_EQ(book->updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
                  ns(r.from), ns(r.to), offset, &deleted, &missing),
              r.ok)
        << r.what;
    EXPECT_EQ(offset->offset(), r.moved) << r.what;
    EXPECT_EQ(deleted, r.deleted) << r.what;
    EXPECT_EQ(missing, r.missing) << r.what;
  }
  bool missing = false;
  EXPECT_FALSE(book->updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      ns("r1"), ns("r2"), nullptr, nullptr, &missing));
  EXPECT_TRUE(missing);
  book->releasePathches();
}

TEST_F(BookText, QuotesFoundAgain) {
  const std::string english = "Call me Ishmael. Some years ago never mind how long precisely";
  const std::string chinese = "天色渐晚城里的灯火亮了起来他沿着河边走";
  auto book = openMade({{"<p>" + english + "</p>"}, {"<p>" + chinese + "</p>"}});
  ASSERT_TRUE(book);
  const auto prefix = [](const std::string& text, NSUInteger n) {
    return ns(text)->substringToIndex(n);
  };
  const struct {
    const char* what;
    const char* chapter;
    Ref<NSString> quote;
    bool searched;
  } rows[] = {
      {"English, 39 characters: too short", "c0", prefix(english, 39), false},
      {"English, 40 characters", "c0", prefix(english, 40), true},
      {"Chinese, 10 characters: too short", "c1", prefix(chinese, 10), false},
      {"Chinese, 11 characters", "c1", prefix(chinese, 11), true},
  };
  for (const auto& r : rows) {
    QVFlowPosition start = QVFlowPositionNone(), end = QVFlowPositionNone();
    auto startOffset = QVChapterOffset::new_(), endOffset = QVChapterOffset::new_();
    bool deleted = true, found = true;
    ASSERT_TRUE(
        book->updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
            ns(r.chapter), r.quote, QVFlowPositionMake(0, 0, 0), &start, &end, startOffset,
            endOffset, &deleted, &found))
        << r.what;
    EXPECT_FALSE(deleted) << r.what;
    EXPECT_EQ(found, r.searched) << r.what;
    if (!r.searched) {
      EXPECT_EQ(start, QVFlowPositionNone()) << r.what;
      continue;
    }
    EXPECT_TRUE(start < end) << r.what;
    EXPECT_EQ(startOffset->chapterID()->utf8(), r.chapter);
    EXPECT_LT(startOffset->offset(), endOffset->offset()) << r.what;
  }
  // A short quote of a chapter no longer in the book reads as deleted.
  bool deleted = false, found = true;
  EXPECT_TRUE(
      book->updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
          ns("gone"), ns("short"), QVFlowPositionMake(0, 0, 0), nullptr, nullptr, nullptr,
          nullptr, &deleted, &found));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(found);
  EXPECT_FALSE(
      book->updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
          ns("c0"), ns("short"), QVFlowPositionMake(0, 0, 0), nullptr, nullptr, nullptr,
          nullptr, nullptr, &found));
}

TEST_F(BookText, MediaOverlays) {
  BookExtras extras;
  extras.metadata = "<meta name=\"media:active-class\" content=\"playing\"/>";
  extras.css = ".playing { color: #ff0000; }";
  extras.manifest =
      "<item id=\"s0\" href=\"c0.smil\" media-type=\"application/smil+xml\"/>"
      "<item id=\"a0\" href=\"a.mp3\" media-type=\"audio/mpeg\"/>";
  extras.files = {
      {"c0.smil",
       "<smil xmlns=\"http://www.w3.org/ns/SMIL\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
       "version=\"3.0\"><body>"
       "<par id=\"p1\"><text src=\"c0.xhtml#t1\"/><audio src=\"a.mp3\" clipBegin=\"0s\" clipEnd=\"1.5s\"/></par>"
       "<par id=\"p2\"><text src=\"c0.xhtml#missing\"/><audio src=\"a.mp3\" clipBegin=\"1.5s\" clipEnd=\"2s\"/></par>"
       "<par id=\"p3\"><text src=\"c0.xhtml#t2\"/><audio src=\"a.mp3\" clipBegin=\"2s\" clipEnd=\"4.25s\"/></par>"
       "</body></smil>"},
      {"a.mp3", "ID3 not really audio"}};
  auto book = openMade({{"<p id=\"t1\">Call me Ishmael.</p><p id=\"t2\">Some years ago.</p>", "", "",
                         "", "media-overlay=\"s0\""},
                        {"<p>no overlay</p>"}},
                       extras);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->hasMediaOverlay());
  auto pars = book->getChapterMediaOverlayParInfo(0);
  ASSERT_TRUE(pars);
  // The entry whose text is not in the chapter is left out.
  ASSERT_EQ(pars->count(), 2u);
  auto first = as<QVESmilParInfo>(pars->objectAtIndex(0));
  auto last = as<QVESmilParInfo>(pars->objectAtIndex(1));
  EXPECT_FLOAT_EQ(first->clipEnd(), 1.5f);
  EXPECT_FLOAT_EQ(last->clipBegin(), 2.0f);
  EXPECT_FLOAT_EQ(last->clipEnd(), 4.25f);
  EXPECT_TRUE(first->textStartPos() < first->textEndPos());
  EXPECT_TRUE(first->textEndPos() < last->textEndPos());
  EXPECT_TRUE(contains(first->audioURL(), "a.mp3")) << first->audioURL()->utf8();
  EXPECT_EQ(book->getChapterMediaOverlayParInfo(1), nullptr);
  EXPECT_EQ(book->getChapterMediaOverlayParInfo(2), nullptr);

  auto media = book->getChapterMedia_withUrl(0, first->audioURL());
  ASSERT_TRUE(media);
  ASSERT_TRUE(media->open());
  EXPECT_EQ(media->readAll()->length(), std::string("ID3 not really audio").size());
  EXPECT_EQ(book->getChapterMedia_withUrl(0, ns("OPS/none.mp3")), nullptr);
  EXPECT_EQ(book->getChapterMedia_withUrl(5, first->audioURL()), nullptr);

  auto colour = book->getMediaOverlayActiveColor();
  ASSERT_TRUE(colour);
  QVARGB argb{};
  DocUtil::convertUIColor_toQVARGB(colour, &argb);
  EXPECT_EQ(argb.red, 255);
  EXPECT_EQ(argb.green, 0);
  EXPECT_EQ(openMade(lettered(1))->getMediaOverlayActiveColor(), nullptr);
}

// Unpacks with the engine's own archive reader, names confined to the folder.
bool unpackForTest(const Ref<NSString>& pack, const Ref<NSString>& folder) {
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, pack->UTF8String()));
  if (!archive || archive->GetEntryCount() <= 0) return false;
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    char* name = archive->GetEntryName(i);
    uint8_t* bytes = archive->ReadEntry(i);
    auto target = Sandbox::confinedPath(folder, NSString::stringWithUTF8String(name));
    const bool ok = target && bytes;
    if (ok)
      NSData::dataWithBytes_length(bytes, std::strlen(reinterpret_cast<char*>(bytes)))
          ->writeToFile_atomically(target, true);
    std::free(name);
    std::free(bytes);
    if (!ok) return false;
  }
  return true;
}

TEST_F(BookText, PackedPages) {
  const std::string pack = epub_test::makeZip({{"index.html", "<html>page</html>"}});
  // The engine's ZIP reader takes the first end record in the file's last
  // 64 KiB, so the stored pack is kept out of them.
  const std::pair<std::string, std::string> filler{"filler.txt", std::string(70000, 'x')};
  BookExtras store;
  store.identifierId = "sorvel-book-id";
  store.identifier = "urn:uuid:ABCDEF01-2345";
  store.files = {{"page.zip", pack}, filler};
  BookExtras crafted = store;
  crafted.identifier = "../../escape";
  BookExtras plain;
  plain.files = {{"page.zip", pack}, filler};
  auto storeBook = openMade(lettered(1), store);
  auto craftedBook = openMade(lettered(1), crafted);
  auto plainBook = openMade(lettered(1), plain);
  ASSERT_TRUE(storeBook);
  ASSERT_TRUE(craftedBook);
  ASSERT_TRUE(plainBook);

  std::vector<Ref<NSString>> made;
  const auto extract = [&](const Ref<QVEBookWrapper>& book, const std::string& url, bool unzip) {
    const std::string file = dir_.file("out" + std::to_string(made.size()) + ".zip");
    auto index = book->extractFilesWithUrl_to_unzip(ns(url), ns(file), unzip);
    if (index) made.push_back(index->stringByDeletingLastPathComponent());
    return std::make_pair(index, std::filesystem::exists(file));
  };
  // Without a way to unpack: the copy is made, no page is answered.
  auto [none, copied] = extract(storeBook, "OPS/page.zip", true);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(copied);

  QVEBridgeServices services;
  services.unpackPack = unpackForTest;
  QVEBridgeServices::install(services);
  const auto tmp = NSTemporaryDirectory()->utf8();
  const struct {
    const char* what;
    Ref<QVEBookWrapper> book;
    const char* url;
    bool unzip;
    std::string folder;  // empty: no page answered
  } rows[] = {
      {"a store book's folder is its id", storeBook, "OPS/page.zip", true, "abcdef012345"},
      {"an id that is no plain name gives way to the local id", craftedBook, "OPS/page.zip", true,
       craftedBook->getLocalBookID()->utf8()},
      {"a book without a store id uses its local id", plainBook, "OPS/page.zip", true,
       plainBook->getLocalBookID()->utf8()},
      {"copied, not unpacked", storeBook, "OPS/page.zip", false, ""},
      {"no such resource", storeBook, "OPS/none.zip", true, ""},
  };
  for (const auto& r : rows) {
    auto [index, written] = extract(r.book, r.url, r.unzip);
    if (r.folder.empty()) {
      EXPECT_EQ(index, nullptr) << r.what;
      continue;
    }
    ASSERT_TRUE(index) << r.what;
    EXPECT_EQ(index->utf8(), (std::filesystem::path(tmp) / r.folder / "index.html").string())
        << r.what;
    EXPECT_EQ(bridge_test::readFile(index->utf8()), "<html>page</html>") << r.what;
  }
  for (const auto& folder : made) std::filesystem::remove_all(folder->utf8());
}

}  // namespace
