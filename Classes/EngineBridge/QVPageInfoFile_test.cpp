#include "Classes/EngineBridge/Header/QVPageInfoFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

using bridge_test::TempDir;

QVPageInfoSettings settingsNow() {
  QVPageInfoSettings s;
  s.revision = "7";
  s.kernelVersion = "2.4.1";
  s.fileDate = 1700000000.75;  // file dates carry fractions
  s.bodyChFont = "Song";
  s.defaultChFont = "Hei";
  s.defaultEnFont = "Georgia";
  return s;
}

Ref<NSDictionary> breaksOf(std::initializer_list<std::pair<const char*, Ref<NSArray>>> rows) {
  auto d = NSMutableDictionary::dictionary();
  for (const auto& [key, numbers] : rows) d->setObject_forKey(numbers, nsstr(key));
  return d;
}

Ref<NSArray> nums(std::initializer_list<long long> values) {
  auto a = NSMutableArray::array();
  for (long long v : values) a->addObject(NSNumber::numberWithLongLong(v));
  return a;
}

}  // namespace

TEST(QVPageInfoFile, WrittenFileIsReadBackAndCheckedAgainstTheBook) {
  TempDir tmp;
  auto json = nsstr(tmp.file("PageBreak.json")), plist = nsstr(tmp.file("PageBreak.plist"));
  auto now = settingsNow();
  ASSERT_TRUE(QVPageInfoFile::save(
      json, now,
      breaksOf({{"1182x1986@42.0", nums({5, 0, 7})},
                {"1182x1986@48.0", nums({3, -1, -1})},
                {"1182x1986@54.0", nums({1000000000000000000LL, 2})},  // no real count
                {"1182x1986@60.0", NSArray::of({"5"_ns})}})));

  std::map<std::string, std::vector<long long>> got;
  auto collect = [&](const std::string& key, const Ref<NSArray>& numbers) {
    for (NSUInteger i = 0; i < numbers->count(); ++i) {
      got[key].push_back(numbers->objectAtIndexAs<NSNumber>(i)->longLongValue());
    }
  };
  // The same second with another fraction still matches.
  now.fileDate = 1700000000.1;
  EXPECT_EQ(QVPageInfoFile::load(json, plist, now, collect), QVPageInfoVerdict::kUsed);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got["1182x1986@42.0"], (std::vector<long long>{5, 0, 7}));
  EXPECT_EQ(got["1182x1986@48.0"], (std::vector<long long>{3, -1, -1}));

  // Settings that change the layout leave the file for the next write.
  const std::function<void(QVPageInfoSettings&)> unused[] = {
      [](QVPageInfoSettings& s) { s.bodyChFont = "Kai"; },
      [](QVPageInfoSettings& s) { s.defaultEnFont = "Times"; },
      [](QVPageInfoSettings& s) { s.readingStyle = 2; },
      [](QVPageInfoSettings& s) { s.pageCrop = CGRectMake(0.1, 0, 0.8, 1); },
      [](QVPageInfoSettings& s) { s.pageCropMirror = true; },
  };
  for (const auto& change : unused) {
    auto other = settingsNow();
    change(other);
    EXPECT_EQ(QVPageInfoFile::load(json, plist, other, nullptr), QVPageInfoVerdict::kNotUsed);
    EXPECT_TRUE(std::filesystem::exists(json->utf8()));
  }

  // Another revision, engine or file second deletes it.
  const std::function<void(QVPageInfoSettings&)> stale[] = {
      [](QVPageInfoSettings& s) { s.revision = "8"; },
      [](QVPageInfoSettings& s) { s.kernelVersion = "2.5.0"; },
      [](QVPageInfoSettings& s) { s.fileDate += 1; },
  };
  for (const auto& change : stale) {
    ASSERT_TRUE(QVPageInfoFile::save(json, settingsNow(), nullptr));
    auto other = settingsNow();
    change(other);
    EXPECT_EQ(QVPageInfoFile::load(json, plist, other, nullptr), QVPageInfoVerdict::kDeleted);
    EXPECT_FALSE(std::filesystem::exists(json->utf8()));
  }
  EXPECT_EQ(QVPageInfoFile::load(json, plist, now, nullptr), QVPageInfoVerdict::kMissing);
}

TEST(QVPageInfoFile, StyleFourComparesItsValues) {
  TempDir tmp;
  auto json = nsstr(tmp.file("PageBreak.json"));
  auto now = settingsNow();
  now.readingStyle = 4;
  now.lineGap = 1.5f;
  ASSERT_TRUE(QVPageInfoFile::save(json, now, nullptr));
  EXPECT_EQ(QVPageInfoFile::load(json, nullptr, now, nullptr), QVPageInfoVerdict::kUsed);
  now.lineGap = 1.6f;
  EXPECT_EQ(QVPageInfoFile::load(json, nullptr, now, nullptr), QVPageInfoVerdict::kNotUsed);
}

TEST(QVPageInfoFile, OlderPlistAndBrokenFiles) {
  TempDir tmp;
  auto json = nsstr(tmp.file("PageBreak.json")), plist = nsstr(tmp.file("PageBreak.plist"));
  auto now = settingsNow();
  {
    std::ofstream out(plist->utf8());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>revision</key><string>7</string><key>kernelVersion</key><string>2.4.1</string>"
           "<key>BodyChFont</key><string>Song</string><key>defaultChFont</key><string>Hei</string>"
           "<key>defaultEnFont</key><string>Georgia</string><key>fileLastModifyDate</key><string>"
        << QVPageInfoFile::formatDate(now.fileDate)
        << "</string><key>pageBreaks</key><dict><key>10x20@14.0</key><array><integer>4</integer>"
           "</array></dict></dict></plist>";
  }
  int heard = 0;
  EXPECT_EQ(QVPageInfoFile::load(json, plist, now,
                                 [&](const std::string& key, const Ref<NSArray>&) {
                                   heard += key == "10x20@14.0";
                                 }),
            QVPageInfoVerdict::kUsed);
  EXPECT_EQ(heard, 1);

  for (const char* bad : {"", "{", "[1,2]", "{\"revision\":7}", "null"}) {
    {
      std::ofstream out(json->utf8());
      out << bad;
    }
    EXPECT_EQ(QVPageInfoFile::load(json, plist, now, nullptr), QVPageInfoVerdict::kDeleted) << bad;
    EXPECT_FALSE(std::filesystem::exists(json->utf8()));
  }
  // Nothing is written without what the check needs.
  auto missing = now;
  missing.defaultChFont.clear();
  EXPECT_FALSE(QVPageInfoFile::save(json, missing, nullptr));
  EXPECT_FALSE(std::filesystem::exists(json->utf8()));
  // A device where no body font was ever chosen keeps its pagination too,
  // until one is chosen.
  auto plain = now;
  plain.bodyChFont.clear();
  ASSERT_TRUE(QVPageInfoFile::save(json, plain, nullptr));
  EXPECT_EQ(QVPageInfoFile::load(json, plist, plain, nullptr), QVPageInfoVerdict::kUsed);
  EXPECT_EQ(QVPageInfoFile::load(json, plist, now, nullptr), QVPageInfoVerdict::kNotUsed);
}

TEST(QVPageInfoFile, DatesAtWholeSeconds) {
  const double t = 1700000000.999;
  auto text = QVPageInfoFile::formatDate(t);
  EXPECT_EQ(QVPageInfoFile::parseDate(text), 1700000000.0);
  for (const char* bad : {"", "2023-11-14", "2023-11-14T22:13:20Z", "yesterday"}) {
    EXPECT_EQ(QVPageInfoFile::parseDate(bad), -1) << bad;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The harness over its corpus (the text tables' case among it): every input
// leaves nothing behind on the main loop, or a fuzzing run would grow
// without bound.
TEST(QVPageInfoFile, HarnessLeavesTheMainLoopEmpty) {
  const auto corpus = std::filesystem::path(SORVEL_TESTDATA) / "fuzz/page_info";
  ASSERT_TRUE(std::filesystem::exists(corpus / "text-table.bin"));
  RunLoop::main().runUntilIdle();
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream in(e.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
  }
}
