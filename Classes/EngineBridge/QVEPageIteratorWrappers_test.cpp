#include "Classes/EngineBridge/Header/QVEPageIteratorWrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

using epub_test::BookExtras;
using epub_test::EpubTest;
using epub_test::ns;

namespace {

std::string str(const Ref<NSString>& s) { return s ? s->UTF8String() : std::string("<nil>"); }

// Engine iterators that answer a list of prepared items.
class FakeFootnotes : public IQVEFootnoteIterator {
 public:
  struct Item {
    int32_t type;
    std::wstring note;
  };
  std::vector<Item> items;
  int at = -1, freed = 0;
  bool MoveToNext() override { return ++at < static_cast<int>(items.size()); }
  int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) override {
    info->box = QV_BOX(10, 20, 30, 60);
    info->noteType = items[at].type;
    info->note = new wchar_t[items[at].note.size() + 1];
    std::wcscpy(info->note, items[at].note.c_str());
    return 0;
  }
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override {
    delete[] info->note;
    info->note = nullptr;
    ++freed;
  }
  QV_FLOWPOSITION GetCurrentPosition() override { return {}; }
};

class FakeImages : public IQVEImageIterator {
 public:
  std::vector<int32_t> kinds;
  int at = -1, freed = 0;
  bool MoveToNext() override { return ++at < static_cast<int>(kinds.size()); }
  int32_t GetCurrentType() override { return kinds[at]; }
  int32_t GetCurrentImageInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    info->kind = kinds[at];
    info->box = QV_BOX(4, 8, 44, 28);
    info->shownPart[0] = 1, info->shownPart[1] = 2, info->shownPart[2] = 11, info->shownPart[3] = 7;
    info->placement = QVEPlacement{2, 0, 0, 3, 5, 6};
    return 0;
  }
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO*) override { ++freed; }
  QV_BOX GetCurrentBoundary() override { return {}; }
  int32_t GetCurrentImageBox(double*, double*, double*, double*) override { return 1; }
  int32_t GetCurrentImageSize(int32_t*, int32_t*) override { return 1; }
  wchar_t* GetCurrentImagePath() override { return nullptr; }
  void FreeString(wchar_t*) override {}
  int32_t GetCurrentImageTitles(TextPieceList**, TextPieceList**) override { return 1; }
  void FreeImageTitles(TextPieceList*, TextPieceList*) override {}
  QV_FLOWPOSITION GetCurrentPosition() override { return {}; }
  int32_t GetCurrentImageFormat() override { return 0; }
};

class FakeMedia : public IQVEMediaIterator {
 public:
  struct Item {
    int32_t kind;
    int32_t format;
  };
  std::vector<Item> items;
  int at = -1, freed = 0;
  QVE_MEDIA_SOURCE source;
  QVE_MEDIA_DETAILS details;
  wchar_t path[8] = L"a.mp4";
  wchar_t title[8] = L"Song";
  bool MoveToNext() override { return ++at < static_cast<int>(items.size()); }
  int32_t GetCurrentMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    info->kind = items[at].kind;
    info->box = QV_BOX(0, 0, 20, 10);
    source = QVE_MEDIA_SOURCE{};
    source.path = path;
    source.format = items[at].format;
    details = QVE_MEDIA_DETAILS{};
    details.sources = &source;
    details.sourceCount = 1;
    details.loop = 1;
    details.title = title;
    info->data = &details;
    return 0;
  }
  void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    info->data = nullptr;
    ++freed;
  }
  QV_BOX GetCurrentBoundary() override { return {}; }
  QV_FLOWPOSITION GetCurrentPosition() override { return {}; }
};

TEST(QVEMediaIteratorWrapper, TypesAndMimeTypes) {
  FakeMedia fake;
  fake.items = {{13, 5}, {14, 2}, {14, 9}, {14, 0}, {7, 2}};
  const struct {
    uint64_t type;
    const char* mime;
  } want[] = {{5, "audio/x-mpeg"}, {6, "video/mp4"}, {6, ""}, {6, "application/octet-stream"},
              {0, nullptr}};
  auto walk = QVEMediaIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, nullptr);
  for (const auto& w : want) {
    ASSERT_TRUE(walk->moveToNext());
    auto info = walk->getCurrentMediaInfo();
    EXPECT_EQ(info->objType(), w.type);
    if (!w.mime) {
      EXPECT_FALSE(info->mediaInfo());
      continue;
    }
    ASSERT_TRUE(info->mediaInfo());
    EXPECT_EQ(str(info->mediaInfo()->mimeType()), w.mime);
    EXPECT_EQ(str(info->mediaInfo()->srcUrl()), "a.mp4");
    EXPECT_EQ(str(info->mediaInfo()->title()), "Song");
    EXPECT_TRUE(info->mediaInfo()->loop());
    EXPECT_FALSE(info->mediaInfo()->autoplay());
    // No resource behind the source: no stream.
    EXPECT_FALSE(info->mediaInfo()->stream());
  }
  EXPECT_EQ(fake.freed, 5);
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_EQ(walk->getCurrentMediaInfo()->objType(), QVEHitTestObjectInfo::kNoObject);
}

TEST(QVEFootnoteIteratorWrapper, NoteKindsAndTheEnd) {
  UIGraphicsSetMainScreenScale(2);
  FakeFootnotes fake;
  fake.items = {{0, L"The note."}, {1, L"n1"}, {7, L"odd"}};
  auto walk = QVEFootnoteIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, nullptr);
  const struct {
    int32_t type;
    const char *text, *id;
  } want[] = {{1, "The note.", "<nil>"}, {2, "<nil>", "n1"}, {0, "<nil>", "<nil>"}};
  for (const auto& w : want) {
    ASSERT_TRUE(walk->moveToNext());
    auto note = walk->getCurrentFootnoteInfo();
    EXPECT_EQ(note->footnotetype(), w.type);
    EXPECT_EQ(str(note->noteText()), w.text);
    EXPECT_EQ(str(note->noteId()), w.id);
    // Points at scale 2, not rounded.
    EXPECT_EQ(note->boundingBox(), CGRectMake(5, 10, 10, 20));
  }
  EXPECT_EQ(fake.freed, 3);
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_EQ(walk->fnIteratorHandle(), nullptr);
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_EQ(walk->getCurrentFootnoteInfo()->footnotetype(), 0);
  EXPECT_FALSE(QVEFootnoteIteratorWrapper::new_()->moveToNext());
  UIGraphicsSetMainScreenScale(1);
}

TEST(QVEImageIteratorWrapper, KindsShownAndTheirTypes) {
  const struct {
    std::vector<int32_t> kinds;
    int64_t chapterType;
    std::vector<uint64_t> types;
  } rows[] = {
      {{6, 6, 6}, 0, {}},           // decorations only: nothing at once
      {{2, 6, 3, 5, 20}, 0, {2, 3, 4, 22}},
      {{2}, 5, {21}},               // spread halves
      {{2}, 6, {21}},
      {{1, 4, 13, 2}, 0, {2}},
  };
  for (const auto& r : rows) {
    FakeImages fake;
    fake.kinds = r.kinds;
    auto walk = QVEImageIteratorWrapper::alloc()->initWithHandle_pageHandle_chapterType(
        &fake, nullptr, r.chapterType);
    std::vector<uint64_t> got;
    while (walk->moveToNext()) {
      auto info = walk->getCurrentImageInfo();
      got.push_back(info->objType());
      EXPECT_TRUE(info->imageInfo());
      EXPECT_EQ(info->clipBox(), CGRectMake(1, 2, 10, 5));
      EXPECT_EQ(info->matrix().m22, 3);
      EXPECT_EQ(info->matrix().dy, 6);
    }
    EXPECT_EQ(got, r.types) << r.kinds.size();
    EXPECT_EQ(fake.freed, static_cast<int>(r.types.size()));
    EXPECT_FALSE(walk->moveToNext());
    EXPECT_EQ(walk->getCurrentImageInfo()->objType(), QVEHitTestObjectInfo::kNoObject);
  }
}

// A PNG of one colour.
std::string png(int width, int height) {
  auto buffer = QVPageBuffer::make(width, height);
  std::memset(buffer->bytes(), 0x80, static_cast<size_t>(width) * height * 4);
  auto data = UIImagePNGRepresentation(QVPageBuffer::imageFrom(std::move(buffer), true));
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

class PageIterators : public EpubTest {
 protected:
  Ref<QVEPageWrapper> firstPage() {
    BookExtras extras;
    extras.files = {{"pic.png", png(60, 40)}, {"fn.png", png(8, 8)}};
    extras.manifest = "<item id=\"pic\" href=\"pic.png\" media-type=\"image/png\"/>"
                      "<item id=\"fn\" href=\"fn.png\" media-type=\"image/png\"/>";
    auto book = openMade({{"<p>A note<a class='sorvel-footnote' href='#n1'><img src='fn.png'/></a>"
                           " here.</p><p><img src='pic.png' width='60' height='40'/></p>"
                           "<ol class='sorvel-footnote-content'>"
                           "<li class='sorvel-footnote-item' id='n1'><p>The note.</p></li></ol>"}},
                         extras);
    if (!book) return nullptr;
    setCurrent(book, 0, 0);
    return page(book, 0, 0);
  }
};

TEST_F(PageIterators, WalksMarksAndPicturesOfAPage) {
  auto pg = firstPage();
  ASSERT_TRUE(pg);
  auto notes = pg->getFootnoteIteratorWrapper();
  ASSERT_TRUE(notes);
  ASSERT_TRUE(notes->moveToNext());
  auto note = notes->getCurrentFootnoteInfo();
  EXPECT_EQ(note->footnotetype(), 2);
  EXPECT_NE(str(note->noteId()).find("n1"), std::string::npos) << str(note->noteId());
  EXPECT_GT(note->boundingBox().size.width, 0);
  EXPECT_FALSE(notes->moveToNext());

  auto images = pg->getImageIteratorWrapper();
  ASSERT_TRUE(images);
  ASSERT_TRUE(images->moveToNext());
  auto info = images->getCurrentImageInfo();
  EXPECT_EQ(info->objType(), 2u);
  ASSERT_TRUE(info->imageInfo());
  ASSERT_TRUE(info->imageInfo()->srcImageData());
  EXPECT_EQ(info->imageInfo()->srcImageData()->size().width, 60);
  // The picture is what a touch at its centre hits.
  const CGRect box = info->boundingBox();
  auto hit = pg->hitTestObjectByPoint(
      CGPointMake(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
  EXPECT_EQ(hit->objType(), info->objType());
  EXPECT_EQ(hit->boundingBox(), box);
  EXPECT_FALSE(images->moveToNext());
}

// Walking a freed element tree would read freed memory: the walk ends when
// the page lets its elements go.
TEST_F(PageIterators, FreedElementsEndTheWalk) {
  auto pg = firstPage();
  ASSERT_TRUE(pg);
  auto notes = pg->getFootnoteIteratorWrapper();
  auto images = pg->getImageIteratorWrapper();
  ASSERT_TRUE(notes && images);
  ASSERT_TRUE(images->moveToNext());
  pg->freeEngineElements();
  EXPECT_EQ(notes->fnIteratorHandle(), nullptr);
  EXPECT_FALSE(notes->moveToNext());
  EXPECT_EQ(images->getCurrentImageInfo()->objType(), QVEHitTestObjectInfo::kNoObject);
  EXPECT_FALSE(images->moveToNext());
  // A new walk over the page made again still works.
  auto again = pg->getImageIteratorWrapper();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->moveToNext());
}

}  // namespace

namespace {

TEST_F(PageIterators, AudioAndVideoWithPostersAndStreams) {
  const std::string clip = "not really a film, but its bytes must come through whole";
  const std::string song(3000, 's');
  BookExtras extras;
  extras.files = {{"pic.png", png(30, 20)}, {"clip.mp4", clip}, {"a.mp3", song}};
  extras.manifest = "<item id=\"pic\" href=\"pic.png\" media-type=\"image/png\"/>"
                    "<item id=\"clip\" href=\"clip.mp4\" media-type=\"video/mp4\"/>"
                    "<item id=\"song\" href=\"a.mp3\" media-type=\"audio/mpeg\"/>";
  auto book = openMade({{"<p>Listen.</p><p><audio class='sorvel-audio' placeholder='pic.png' title='Song' "
                         "controls='controls'><source src='a.mp3' type='audio/mpeg'/></audio></p>"
                         "<p><video class='sorvel-video' poster='pic.png' loop='loop'>"
                         "<source src='clip.mp4' type='video/mp4'/></video></p>"}},
                       extras);
  ASSERT_TRUE(book);
  setCurrent(book, 0, 0);
  auto pg = page(book, 0, 0);
  ASSERT_TRUE(pg);
  auto walk = pg->getMediaIteratorWrapper();
  ASSERT_TRUE(walk);
  std::vector<Ref<QVEHitTestObjectInfo>> found;
  while (walk->moveToNext()) found.push_back(walk->getCurrentMediaInfo());
  ASSERT_EQ(found.size(), 2u);
  const struct {
    uint64_t type;
    const std::string* bytes;
    bool poster;
  } want[] = {{5, &song, true}, {6, &clip, true}};
  for (size_t i = 0; i < found.size(); ++i) {
    auto media = found[i]->mediaInfo();
    EXPECT_EQ(found[i]->objType(), want[i].type) << i;
    ASSERT_TRUE(media) << i;
    EXPECT_EQ(media->poster() != nullptr, want[i].poster) << i;
    ASSERT_TRUE(media->stream()) << i << " " << str(media->srcUrl());
    const std::string path = dir_.path() + "/saved" + std::to_string(i);
    ASSERT_TRUE(media->stream()->saveToFile(ns(path)));
    EXPECT_EQ(bridge_test::readFile(path), *want[i].bytes) << i;
  }
  EXPECT_EQ(str(found[1]->mediaInfo()->mimeType()), "video/mp4");
  EXPECT_TRUE(found[1]->mediaInfo()->loop());
  EXPECT_TRUE(found[0]->mediaInfo()->controls());
  EXPECT_EQ(str(found[0]->mediaInfo()->title()), "Song");
}

}  // namespace

namespace {

// A new layout drops the pages: a walk held across it ends instead of
// reading the freed pages.
TEST_F(PageIterators, NewLayoutMidWalk) {
  auto pg = firstPage();
  ASSERT_TRUE(pg);
  auto images = pg->getImageIteratorWrapper();
  auto notes = pg->getFootnoteIteratorWrapper();
  ASSERT_TRUE(images && notes);
  auto book = as<QVEBookWrapper>(open_.back());
  layOut(book, 280, 380);
  EXPECT_FALSE(images->moveToNext());
  EXPECT_FALSE(notes->moveToNext());
  EXPECT_EQ(notes->getCurrentFootnoteInfo()->footnotetype(), 0);
}

}  // namespace
