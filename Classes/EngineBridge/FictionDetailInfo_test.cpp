#include "Classes/EngineBridge/Header/FictionDetailInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Platform/Data/Header/LibZipArchive.h"

using epub_test::ns;

namespace {

Ref<NSData> bytes(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }
std::string exists(const std::string& p) { return std::filesystem::exists(p) ? "yes" : "no"; }

// A serial's folder in a sandbox of the test's own.
class SerialFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = Sandbox::root();
    Sandbox::setRoot(dir_.path() + "/device");
  }
  void TearDown() override { Sandbox::setRoot(before_); }
  std::string folder(const std::string& id) { return AccountManager::fictionDataPath(ns(id))->utf8(); }
  void put(const std::string& id, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(folder(id));
    std::ofstream(folder(id) + "/" + name, std::ios::binary) << bytes;
  }
  bridge_test::TempDir dir_;
  std::string before_;
};

// Five chapters: the third hidden, the fourth a placeholder, the fifth free.
const char* kFive = R"({"item": {"title": "Serial", "authors": 7, "price": "100", "finish": "1",
  "special": 0.125, "updated": 5000000000,
  "toc": [
    {"chapter_id": 4294967297, "title": "One", "price": 10, "old_price": 12},
    {"chapter_id": "c2", "title": "Two", "price": 20, "old_price": 25, "dirty": true},
    {"chapter_id": "c3", "title": "Three", "price": 30, "hidden": true},
    {"chapter_id": "c4", "title": "Four", "price": 40, "dummy": "true"},
    {"chapter_id": "c5", "title": "Five", "price": 50, "free": 1}]}})";

TEST_F(SerialFolder, NormalAndRawLists) {
  for (const char* name : {"4294967297", "c2", "c3", "c4"}) put("77", name, "QVZA");
  put("77", "detail.json", kFive);
  auto raw = FictionDetailInfo::alloc()->initWithBookID_withRawData(ns("77"), true);
  EXPECT_EQ(raw->chapterCount(), 5);
  EXPECT_TRUE(raw->chapterIsHidden(2));
  EXPECT_EQ(exists(folder("77") + "/c3"), "yes") << "raw mode touches no file";

  auto d = FictionDetailInfo::alloc()->initWithBookID(ns("77"));
  EXPECT_EQ(d->fictionTitle()->utf8(), "Serial");
  EXPECT_EQ(d->fictionAuthors()->utf8(), "7");
  EXPECT_TRUE(d->isFinished());
  EXPECT_FALSE(d->isFreeRead());
  EXPECT_EQ(d->updateTime(), 5000000000LL);
  EXPECT_EQ(d->specialPrice(), static_cast<double>(0.125f));
  ASSERT_EQ(d->chapterCount(), 4);
  EXPECT_EQ(exists(folder("77") + "/c3"), "no");
  EXPECT_EQ(exists(folder("77") + "/c4"), "no");
  const struct {
    int64_t index;
    const char* id;
    int64_t price, oldPrice;
    const char* path;
    bool onLocal, free, dirty, dummy;
  } rows[] = {
      {0, "4294967297", 10, 12, "4294967297", true, false, false, false},
      {1, "c2", 20, 25, "blank", false, false, true, false},
      {2, "c4", 40, 0, "blank", false, false, false, true},
      {3, "c5", 50, 0, "blank", false, true, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(d->chapterIDForIndex(r.index)->utf8(), r.id);
    EXPECT_EQ(d->chapterIndexForChapterId(ns(r.id)), r.index);
    EXPECT_EQ(d->priceFromChapter(r.index), r.price);
    EXPECT_EQ(d->oldPriceFromChapter(r.index), r.oldPrice);
    EXPECT_EQ(d->chapterPathForIndex(r.index)->utf8(), r.path);
    EXPECT_EQ(d->chapterFileOnLocal(r.index), r.onLocal);
    EXPECT_EQ(d->chapterIsFree(r.index), r.free);
    EXPECT_EQ(d->chapterIsDirty(r.index), r.dirty);
    EXPECT_EQ(d->chapterIsDummy(r.index), r.dummy);
  }
  // The dirty chapter's file was there when parsed: the table keeps it.
  EXPECT_EQ(as<NSString>(as<NSArray>(d->tocInfosForKernel()->objectForKey("paths"_ns))->objectAtIndex(1))->utf8(), "c2");
  for (int64_t out : {-1LL, 4LL}) {
    EXPECT_EQ(d->chapterIDForIndex(out), nullptr);
    EXPECT_EQ(d->priceFromChapter(out), 0);
    EXPECT_EQ(d->chapterPathForIndex(out)->utf8(), "blank");
  }
  EXPECT_EQ(d->chapterIndexForChapterId(ns("c3")), -1);
  EXPECT_TRUE(d->chapterIdsOnLoacal()->containsObject(ns("4294967297")));
  EXPECT_EQ(d->chapterIdsOnLoacal()->count(), 1u);
}

TEST_F(SerialFolder, EmptyDetails) {
  const char* bodies[] = {"", "{not json", R"({"result": 1, "item": {"toc": [{"chapter_id": "a"}]}})",
                          R"({"item": {}})", R"([1, 2])", R"({"result": "2", "item": {"price": 5}})"};
  for (const char* body : bodies) {
    put("e", "detail.json", body);
    auto d = FictionDetailInfo::alloc()->initWithBookID(ns("e"));
    EXPECT_EQ(d->chapterCount(), 0) << body;
    EXPECT_FALSE(d->isFreeRead()) << body;
    EXPECT_FALSE(d->price()) << body;
  }
  // No "result" is a valid detail; a price of 0 or none reads free.
  auto free = FictionDetailInfo::alloc()->initWithBookID_andData(
      ns("f"), bytes(R"({"item": {"price": 0, "toc": [{"chapter_id": "a", "price": 9, "old_price": 9}]}})"));
  EXPECT_TRUE(free->isFreeRead());
  EXPECT_EQ(free->priceFromChapter(0), 0);
  EXPECT_EQ(free->oldPriceFromChapter(0), 9);
  EXPECT_TRUE(free->chapterIsFree(0));
  // A price past 32 bits is a price.
  auto dear = FictionDetailInfo::alloc()->initWithBookID_andData(ns("f"), bytes(R"({"item": {"price": 4294967296}})"));
  EXPECT_FALSE(dear->isFreeRead());
  // An id that names no folder gives an empty detail, whatever is asked.
  auto none = FictionDetailInfo::alloc()->initWithBookID(ns(".."));
  EXPECT_EQ(none->chapterCount(), 0);
  EXPECT_FALSE(none->chapterFileExist(ns("a")));
}

TEST_F(SerialFolder, ChapterIdsNameFilesOnlyInsideTheFolder) {
  put("s", "x", "keep");
  std::ofstream(folder("s") + "/../x") << "outside";
  put("s", "detail.json", R"({"item": {"price": 1, "toc": [
    {"chapter_id": "../x", "hidden": true}, {"chapter_id": "../x"}, {"chapter_id": "/etc/passwd"}]}})");
  auto d = FictionDetailInfo::alloc()->initWithBookID(ns("s"));
  EXPECT_EQ(exists(folder("s") + "/../x"), "yes");
  ASSERT_EQ(d->chapterCount(), 2);
  EXPECT_EQ(d->chapterPathForIndex(0)->utf8(), "blank");
  EXPECT_EQ(d->chapterPathForIndex(1)->utf8(), "blank");
  EXPECT_FALSE(d->chapterFileExist(ns("../x")));
}

TEST_F(SerialFolder, DiscountStrategy) {
  const double now = NSDate::date()->timeIntervalSince1970();
  const auto detail = [](const std::string& item) {
    return FictionDetailInfo::alloc()->initWithBookID_andData(ns("d"), bytes("{\"item\": {" + item + "}}"));
  };
  const std::string future = std::to_string(static_cast<long long>(now) + 100);
  const struct {
    std::string item;
    std::map<int64_t, int64_t> strategy;
  } cases[] = {
      {"\"allow_discount\": true, \"discount\": {\"end\": " + future + ".5, \"strategy\": [[10, 5], [30, 10], [20, 20], [7], [10, 6]]}",
       {{10, 6}, {20, 20}, {30, 10}}},
      {"\"allow_discount\": false, \"discount\": {\"end\": " + future + ", \"strategy\": [[10, 5]]}", {}},
      {"\"allow_discount\": true, \"discount\": {\"end\": 1000, \"strategy\": [[10, 5]]}", {}},
      {"\"allow_discount\": \"1\", \"discount\": {\"strategy\": [[10, 5]]}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail(c.item)->discountStrategy(), c.strategy) << c.item;
}

TEST_F(SerialFolder, TableOfContentsAndRedirect) {
  put("t", "a", "QVZA");
  put("t", "detail.json", R"({"item": {"toc": [{"chapter_id": "a", "title": "A & B"}, {"chapter_id": "b", "title": "B"},
    {"chapter_id": "c", "title": "C"}]}})");
  auto d = FictionDetailInfo::alloc()->initWithBookID(ns("t"));
  auto toc = d->tocInfosForKernel();
  EXPECT_EQ(as<NSString>(toc->objectForKey("toc"_ns))->utf8(),
            "<navMap><navPoint id=\"navPoint-0\" playOrder=\"0\"><navLabel><text>A &amp; B</text></navLabel>"
            "<content src=\"a\"/></navPoint><navPoint id=\"navPoint-1\" playOrder=\"1\"><navLabel><text>B</text>"
            "</navLabel><content src=\"blank\"/></navPoint><navPoint id=\"navPoint-2\" playOrder=\"2\"><navLabel>"
            "<text>C</text></navLabel><content src=\"blank\"/></navPoint></navMap>");
  d->redirectChapterToc(NSArray::of({box(2), box(99), box(-1)}));
  toc = d->tocInfosForKernel();
  auto text = as<NSString>(toc->objectForKey("toc"_ns))->utf8();
  EXPECT_NE(text.find("<text>C</text></navLabel><content src=\"c\"/></navPoint></navMap>"), std::string::npos) << text;
  EXPECT_EQ(as<NSString>(as<NSArray>(toc->objectForKey("paths"_ns))->objectAtIndex(2))->utf8(), "c");
  EXPECT_EQ(as<NSArray>(toc->objectForKey("paths"_ns))->count(), 3u);
  auto empty = FictionDetailInfo::alloc()->initWithBookID(ns("none"));
  EXPECT_EQ(as<NSString>(empty->tocInfosForKernel()->objectForKey("toc"_ns))->utf8(), "<navMap/>");
}

TEST_F(SerialFolder, MergingANewerDetail) {
  put("m", "c1", "QVZA");
  put("m", "detail.json", R"({"item": {"price": 5, "toc": [{"chapter_id": "c1", "title": "One", "price": 1},
    {"chapter_id": "c2", "title": "Two", "price": 2, "old_price": 3}, {"chapter_id": "c3", "title": "Three"},
    {"chapter_id": "c4", "title": "Four"}]}})");
  auto open = FictionDetailInfo::alloc()->initWithBookID(ns("m"));
  put("m", "detail.json", R"({"item": {"price": 5, "updated": 9, "special": 1.5, "toc": [
    {"chapter_id": "c1", "title": "One again", "dirty": true}, {"chapter_id": "c2", "title": "Two again", "price": 7, "free": true},
    {"chapter_id": "c4", "dummy": true}, {"chapter_id": "c5", "title": "Five"}]}})");
  open->updateWithObject(FictionDetailInfo::alloc()->initWithBookID_withRawData(ns("m"), true));
  EXPECT_EQ(open->chapterCount(), 4);
  EXPECT_EQ(open->updateTime(), 9);
  EXPECT_TRUE(open->hasSpecialPrice());
  EXPECT_EQ(open->chapterNameForIndex(0)->utf8(), "One");
  EXPECT_FALSE(open->chapterIsDirty(0));
  EXPECT_EQ(open->chapterNameForIndex(1)->utf8(), "Two again");
  EXPECT_EQ(open->priceFromChapter(1), 7);
  EXPECT_EQ(open->oldPriceFromChapter(1), 3);
  EXPECT_TRUE(open->chapterIsFree(1));
  EXPECT_TRUE(open->chapterIsDirty(2)) << "no longer listed";
  EXPECT_TRUE(open->chapterIsDirty(3)) << "a placeholder now";
}

// The store's first thirty chapters of Moby-Dick as a serial: chapter 1 on
// the device, chapters 2 to 6 arrive, are pointed at and read.
using SerialOfStoreChapters = epub_test::EpubTest;

TEST_F(SerialOfStoreChapters, ThirtyChapterSerialOfMobyDick) {
  const std::string corpus = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->UnzipOpenFile(ns(corpus)));
  std::vector<std::string> chapters;
  for (int i = 1; i <= 30; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "OPS/chapter_%03d.xhtml", i);
    ASSERT_TRUE(zip->locateFileInZip(ns(name))) << name;
    ASSERT_TRUE(zip->openCurrentFileInZip(nullptr));
    auto data = zip->readCurrentFileData(nullptr);
    zip->closeCurrentFileInZip();
    ASSERT_TRUE(data);
    chapters.emplace_back(static_cast<const char*>(data->bytes()), data->length());
  }
  zip->UnzipCloseFile();

  const std::string before = Sandbox::root();
  Sandbox::setRoot(dir_.path() + "/device");
  const std::string folder = AccountManager::fictionDataPath(ns("md"))->utf8();
  std::filesystem::create_directories(folder);
  std::string toc;
  for (int i = 1; i <= 30; ++i)
    toc += std::string(i > 1 ? "," : "") + "{\"chapter_id\": \"" + std::to_string(1000 + i) + "\", \"title\": \"Chapter " +
           std::to_string(i) + "\", \"price\": " + (i == 1 ? "0" : "15") + "}";
  std::ofstream(folder + "/detail.json") << "{\"item\": {\"title\": \"Moby-Dick\", \"price\": 100, \"toc\": [" << toc << "]}}";
  std::ofstream(folder + "/1001", std::ios::binary) << epub_test::serialChapterFile(chapters[0]);

  auto detail = FictionDetailInfo::alloc()->initWithBookID(ns("md"));
  ASSERT_EQ(detail->chapterCount(), 30);
  auto book = as<QVEBookWrapper>(DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
      ns(folder), ns("md"), detail->tocInfosForKernel(), nullptr));
  ASSERT_TRUE(book);
  open_.push_back(book);
  ASSERT_TRUE(book->prepareParseContent());
  layOut(book, 300, 400);
  EXPECT_EQ(book->getChapterCount(), 30);
  EXPECT_TRUE(detail->chapterFileOnLocal(0));
  EXPECT_FALSE(detail->chapterFileOnLocal(2));

  auto indexes = NSMutableArray::array();
  for (int i = 2; i <= 6; ++i) {
    std::ofstream(folder + "/" + std::to_string(1000 + i), std::ios::binary)
        << epub_test::serialChapterFile(chapters[static_cast<size_t>(i - 1)]);
    indexes->addObject(box(i - 1));
  }
  detail->redirectChapterToc(indexes);
  auto info = detail->tocInfosForKernel();
  for (int i = 2; i <= 6; ++i) {
    auto chapter = ns(std::to_string(1000 + i));
    EXPECT_TRUE(book->redirectChapter_withPath(chapter, chapter));
    book->clearChapterData(chapter);
  }
  EXPECT_EQ(as<NSString>(as<NSArray>(info->objectForKey("paths"_ns))->objectAtIndex(2))->utf8(), "1003");
  auto third = page(book, 0, 2);
  ASSERT_TRUE(third);
  auto text = third->getTextContent()->utf8();
  EXPECT_NE(text.find("Spouter"), std::string::npos) << text.substr(0, 300);

  // A serial opened anew from the redirected list reads it too.
  auto again = as<QVEBookWrapper>(DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(ns(folder), ns("md"), info, nullptr));
  ASSERT_TRUE(again);
  open_.push_back(again);
  ASSERT_TRUE(again->prepareParseContent());
  layOut(again, 300, 400);
  auto page3 = page(again, 0, 2);
  ASSERT_TRUE(page3);
  EXPECT_NE(page3->getTextContent()->utf8().find("Spouter"), std::string::npos);
  Sandbox::setRoot(before);
}

}  // namespace
