#include "Classes/BaseModule/Categories/Header/QVUtility.h"

#include <sys/xattr.h>

#include <fstream>
#include <regex>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

using qv_test::BaseModuleTest;
using qv_test::kNoon;

class QVUtilityTest : public BaseModuleTest {};

std::string Str(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string Hex(const Ref<NSData>& d) {
  if (!d) return "(nil)";
  std::string s;
  char b[3];
  for (uint8_t v : d->span()) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

TEST_F(QVUtilityTest, UUIDsAreNewUpperCaseEightFourFourFourTwelve) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  auto a = QVUtility::createUUIDString(), b = QVUtility::createUUIDString();
  EXPECT_TRUE(std::regex_match(a->utf8(), form)) << a->utf8();
  EXPECT_FALSE(a->isEqualToString(b));
}

TEST_F(QVUtilityTest, FoldersAreMadeOnlyWhereNothingIs) {
  const std::string root = Scratch();
  auto fm = NSFileManager::defaultManager();
  bool dir = false;

  QVUtility::createDirectoryForFile(NSString::fromUTF8(root + "/a/b/c/cover.png"));
  EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(NSString::fromUTF8(root + "/a/b/c"), &dir) && dir);
  EXPECT_FALSE(fm->fileExistsAtPath(NSString::fromUTF8(root + "/a/b/c/cover.png")));

  // A file where the folder would go stays a file.
  const std::string file = root + "/taken";
  std::ofstream(file) << "x";
  QVUtility::checkCreateDirectory(NSString::fromUTF8(file));
  EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(NSString::fromUTF8(file), &dir) && !dir);

  // Empty and nil paths do nothing.
  QVUtility::checkCreateDirectory(""_ns);
  QVUtility::checkCreateDirectory(nullptr);
  QVUtility::createDirectoryForFile(nullptr);
}

TEST_F(QVUtilityTest, RelativeTimesOnTheVirtualClock) {
  struct Case {
    double now, ago;
    const char* text;
  } cases[] = {
      {kNoon, -100, "Just now"},              // the future counts as now
      {kNoon, 59, "Just now"},
      {kNoon, 60, "1 min ago"},
      {kNoon, 59 * 60 + 59, "59 min ago"},
      {kNoon, 3600, "1 hr ago"},
      {kNoon, 11 * 3600 + 59 * 60, "11 hr ago"},  // 00:01 today
      {kNoon, 12 * 3600 + 60, "Yesterday"},       // 23:59 yesterday
      // 00:10 now, 23:40 the day before: yesterday, however recent.
      {kNoon - 11 * 3600 - 50 * 60, 30 * 60, "Yesterday"},
      {kNoon, 36 * 3600 + 60, "2 days ago"},
      {kNoon, 3 * 86400, "03-07"},
      {kNoon, 365 * 86400, "03-11"},
      {kNoon, 400 * 86400, "2023-02-04"},
  };
  for (const auto& c : cases) {
    RunLoop::main().setVirtualWallTime(c.now);
    EXPECT_EQ(Str(QVUtility::readableUtcTime(c.now - c.ago)), c.text) << "now " << c.now << ", ago " << c.ago;
  }
  EXPECT_EQ(Str(QVUtility::utcTime(kNoon)), "2024-03");
  // In Chinese the same moments read in the Chinese table.
  qv_test::UseLanguage("zh-Hans");
  RunLoop::main().setVirtualWallTime(kNoon);
  EXPECT_EQ(Str(QVUtility::readableUtcTime(kNoon - 120)), "2分钟前");
  EXPECT_EQ(Str(QVUtility::readableUtcTime(kNoon - 13 * 3600)), "昨天");
}

TEST_F(QVUtilityTest, SizeTexts) {
  struct Case {
    float bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},      {921600, "900.0 KB"},
      {921601, "0.9 MB"},  {943718400, "900.0 MB"}, {1e9f, "0.9 GB"},     {5368709120.0f, "5.0 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(QVUtility::getSizeText(c.bytes)), c.text) << c.bytes;
}

TEST_F(QVUtilityTest, SourceNamesOfComments) {
  struct Case {
    Ref<NSString> name;
    const char* text;
  } cases[] = {
      {nullptr, ""},                    // unknown
      {""_ns, ""},
      {"WEB"_ns, " web"},
      {"my kINDLE paperwhite"_ns, " Kindle app"},
      {"iPhone"_ns, " iPhone app"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(QVUtility::readableDeviceName(c.name)), c.text) << Str(c.name);
}

TEST_F(QVUtilityTest, AntiForgeryPairForAFixedIdAndSecond) {
  QVAccountHooks::install({.deviceID = [] { return "D003-0F2B7A"_ns; }});
  RunLoop::main().setVirtualWallTime(kNoon + 0.75);  // the fraction is dropped
  auto pair = QVUtility::genCsrfCode();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->objectForKeyAs<NSNumber>("_t"_ns)->longLongValue(), 1710043200);
  // (c x 31 + unit) mod 65536 over "D003-0F2B7A&1710043200".
  EXPECT_EQ(pair->objectForKeyAs<NSNumber>("_c"_ns)->longLongValue(), 32544);
  EXPECT_TRUE(QVUtility::genCsrfCode()->isEqual(pair));  // the same second, the same pair
  RunLoop::main().setVirtualWallTime(kNoon + 1);
  EXPECT_EQ(QVUtility::genCsrfCode()->objectForKeyAs<NSNumber>("_c"_ns)->longLongValue(), 32545);

  // Without an account answer the id is empty.
  QVAccountHooks::reset();
  RunLoop::main().setVirtualWallTime(kNoon);
  EXPECT_EQ(QVUtility::genCsrfCode()->objectForKeyAs<NSNumber>("_c"_ns)->longLongValue(), 4174);
}

TEST_F(QVUtilityTest, FileDigests) {
  const std::string root = Scratch();
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(root + "/" + name, std::ios::binary) << bytes;
    return NSString::fromUTF8(root + "/" + name);
  };
  EXPECT_EQ(Hex(QVUtility::qvSHA1OfFile(write("empty", ""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Hex(QVUtility::qvSHA1OfFile(write("abc", "abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Past one 4 MiB slice, the digest of the whole file.
  std::string big(4 * 1048576 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 12));
  unsigned char md[CC_SHA1_DIGEST_LENGTH];
  CC_SHA1(big.data(), static_cast<CC_LONG>(big.size()), md);
  EXPECT_EQ(Hex(QVUtility::qvSHA1OfFile(write("big", big))), Hex(NSData::dataWithBytes_length(md, sizeof md)));
  EXPECT_FALSE(QVUtility::qvSHA1OfFile(NSString::fromUTF8(root + "/missing")));
  EXPECT_FALSE(QVUtility::qvSHA1OfFile(NSString::fromUTF8(root)));  // a folder
  EXPECT_FALSE(QVUtility::qvSHA1OfFile(nullptr));
}

TEST_F(QVUtilityTest, DeviceMacStringIsARandomIdKeptPerInstall) {
  const std::regex form("([0-9A-F]{2}:){5}[0-9A-F]{2}");
  auto first = QVUtility::deviceMacString();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(first->utf8(), form)) << first->utf8();
  EXPECT_EQ(std::stoi(first->utf8().substr(0, 2), nullptr, 16) & 3, 2) << "locally administered, unicast";
  Sandbox::relaunch();
  EXPECT_EQ(Str(QVUtility::deviceMacString()), Str(first)) << "kept across launches";

  // Another install makes its own.
  const std::string before = Sandbox::root();
  Sandbox::setRoot(Scratch() + "/device");
  auto other = QVUtility::deviceMacString();
  Sandbox::setRoot(before);
  ASSERT_TRUE(other);
  EXPECT_NE(Str(other), Str(first));
}

TEST_F(QVUtilityTest, BackupExclusionMarksTheFile) {
  const std::string file = Scratch() + "/book.epub";
  std::ofstream(file) << "x";
  auto path = NSString::fromUTF8(file);
  if (::setxattr(file.c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
  auto excluded = [&] {
    id v;
    NSURL::fileURLWithPath(path)->getResourceValue_forKey_error(&v, NSURLIsExcludedFromBackupKey, nullptr);
    return as<NSNumber>(v) && as<NSNumber>(v)->boolValue();
  };
  QVUtility::setBackupPolicyForPath_exclude(path, true);
  EXPECT_TRUE(excluded());
  QVUtility::setBackupPolicyForPath_exclude(path, false);
  EXPECT_FALSE(excluded());
  QVUtility::setBackupPolicyForPath_exclude(NSString::fromUTF8(file + ".missing"), true);  // nothing there
}

TEST_F(QVUtilityTest, BundleAnswersAndTheLocaleKeptForTheProcess) {
  EXPECT_EQ(Str(QVUtility::buildNumber()), "100");
  EXPECT_EQ(Str(QVUtility::shortVersion()), "1.0.0");
  EXPECT_EQ(Str(QVUtility::productName()), "Sorvel Reader");
  EXPECT_EQ(Str(QVUtility::appITunesUrl()), "https://itunes.apple.com/app/id1000000001");
  EXPECT_EQ(Str(QVUtility::appITunesReviewUrl()), "itms-apps://itunes.apple.com/app/id1000000001?action=write-review");

  EXPECT_TRUE(QVUtility::currentLocaleIsWesternLanguage());
  SystemProfile::setPreferredLanguages({"zh-Hans-CN"});
  EXPECT_TRUE(QVUtility::currentLocaleIsWesternLanguage()) << "worked out once";
  qv_test::UseLanguage("zh-Hans-CN");
  EXPECT_FALSE(QVUtility::currentLocaleIsWesternLanguage());
}

TEST_F(QVUtilityTest, ReachabilityAnswers) {
  struct Case {
    NetworkStatus status;
    bool network, wifi;
  } cases[] = {{NotReachable, false, false}, {ReachableViaWiFi, true, true}, {ReachableViaWWAN, true, false}};
  for (const auto& c : cases) {
    Reachability::setSimulatedStatus(c.status);
    EXPECT_EQ(QVUtility::isConnectToNetwork(), c.network) << c.status;
    EXPECT_EQ(QVUtility::isConnectToWiFiNetwork(), c.wifi) << c.status;
  }
  Reachability::setSimulatedStatus(-1);
}

}  // namespace
