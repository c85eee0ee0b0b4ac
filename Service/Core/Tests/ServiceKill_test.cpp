// The service program killed (SIGKILL) while two dozen clients write: top-ups,
// chapter orders and reading notes. Started again on the same data folder,
// its store checks whole, every write it acknowledged is there, and each
// wallet holds what was credited less what was billed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Tests/Together.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kDeviceKey = "kill-test-device-key-0123";
constexpr int kSerial = 9003, kChapters = 30, kChapterPrice = 10, kTierValue = 600;

Ref<NSDictionary> Object(const std::string& body) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
}

long long Result(const RawAnswer& a) {
  auto o = Object(a.body);
  auto n = o ? as<NSNumber>(o->objectForKey("result"_ns)) : nullptr;
  return n ? n->longLongValue() : -1;
}

std::string Text(const RawAnswer& a, const char* key) {
  auto o = Object(a.body);
  auto s = o ? as<NSString>(o->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return s ? s->utf8() : "";
}

std::string Base64(const std::string& bytes) {
  return NSData::dataWithBytes_length(bytes.data(), bytes.size())
      ->base64EncodedStringWithOptions(0)
      ->utf8();
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

// The running program: its pid and port.
struct Program {
  pid_t pid = -1;
  int port = 0;
};

class ServiceKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = std::string(SORVEL_BINARY_DIR) + "/Service/sorvel-service";
    if (!fs::exists(bin_)) GTEST_SKIP() << "not built: " << bin_;
    dir_ = fs::temp_directory_path() / ("sorvel-kill-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "corpus" / "txt");
    // A serial of plain texts: its first chapter free, the rest sold.
    for (int i = 1; i <= kChapters; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "part-%02d-utf-8.txt", i);
      std::ofstream(dir_ / "corpus" / "txt" / name) << "Words of part " << i << ".\n";
    }
    std::ofstream(dir_ / "device.key") << kDeviceKey << "\n";
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    ASSERT_TRUE(ctx && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_keygen(ctx, &key_) > 0);
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    const std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    std::ofstream(dir_ / "settings.json")
        << "{" << JsonText(PurchaseRoutes::kReceiptKeySetting) << ": " << JsonText(pem) << ", "
        << JsonText(PurchaseRoutes::kTiersSetting) << R"(: {"tier1": {"price": 1, "value": 600}}, )"
        << JsonText(AccountRoutes::kIterationsSetting) << R"(: "1000"})";
  }
  void TearDown() override {
    if (program_.pid > 0) {
      ::kill(program_.pid, SIGKILL);
      ::waitpid(program_.pid, nullptr, 0);
    }
    if (key_) EVP_PKEY_free(key_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Starts the program on the data folder; answers once it listens.
  Program start() {
    Program p;
    int fds[2];
    if (::pipe(fds) != 0) return p;
    p.pid = ::fork();
    if (p.pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_WRONLY);  // its request log
      if (null >= 0) ::dup2(null, 2);
      const std::string data = (dir_ / "data").string(), key = (dir_ / "device.key").string(),
                        settings = (dir_ / "settings.json").string(),
                        corpus = (dir_ / "corpus").string();
      ::execl(bin_.c_str(), bin_.c_str(), "--port", "0", "--data", data.c_str(),
              "--device-key-file", key.c_str(), "--settings-file", settings.c_str(), "--corpus",
              corpus.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[128] = {};
    if (out && std::fgets(line, sizeof line, out) &&
        std::string(line).rfind("listening 127.0.0.1:", 0) == 0)
      p.port = std::atoi(line + 20);
    if (out) std::fclose(out);
    return p;
  }
  void killHard() {
    ::kill(program_.pid, SIGKILL);
    ::waitpid(program_.pid, nullptr, 0);
    program_ = {};
  }

  std::string device(const std::string& id) const {
    const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
    return "device_id=" + id + "; en_ts=" + ts +
           "; en_device_id=" + AccountRoutes::deviceSignature(kDeviceKey, id, ts);
  }
  // A transaction's receipt of the tier for the device.
  std::string receipt(const std::string& deviceID, const std::string& tx) const {
    const std::string body =
        Base64(R"({"app-account-token":")" + PurchaseRoutes::accountToken("device:" + deviceID) +
               R"(","environment":"Production","in_app":[{"original_transaction_id":")" + tx +
               R"(","product_id":"tier1","transaction_id":")" + tx + R"("}]})");
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    size_t len = signature.size();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &len,
                   reinterpret_cast<const unsigned char*>(body.data()), body.size());
    EVP_MD_CTX_free(md);
    return Base64(body + "." + Base64(signature.substr(0, len)));
  }

  std::string bin_;
  fs::path dir_;
  EVP_PKEY* key_ = nullptr;
  Program program_;
};

// What the clients were told was done.
struct Acknowledged {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0, running = 0;
  std::set<std::string> transactions;                      // credited
  std::set<std::pair<std::string, std::string>> chapters;  // device, chapter bought
  std::set<std::string> feeds;                             // feed ids
  std::set<std::string> devices;
  void add(const std::function<void()>& record) {
    std::lock_guard lock(mutex);
    record();
    ++count;
    changed.notify_all();
  }
};

TEST_F(ServiceKillTest, AKillDuringWritersKeepsEveryAcknowledgedWrite) {
  constexpr int kRounds = 3, kWriters = 24, kAcksBeforeKill = 60;
  Acknowledged acked;
  std::vector<std::string> readers;  // one signed-in reader per feed writer, made once
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    program_ = start();
    ASSERT_GT(program_.port, 0);
    const int port = program_.port;
    if (readers.empty())
      for (int i = 0; i < kWriters / 3; ++i) {
        const std::string email = "reader" + std::to_string(i) + "@example.com";
        auto a = SendRaw(port, {"POST",
                                "/account/v0/register",
                                {{"email", email}, {"password", "a long password"}},
                                "",
                                {},
                                {}});
        auto data =
            Object(a.body) ? Object(a.body)->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
        auto token = data ? data->objectForKeyAs<NSString>("token"_ns) : nullptr;
        ASSERT_TRUE(token) << a.body;
        readers.push_back("user_id=" + email + "; token=" + token->utf8());
      }
    const int before = acked.count;
    acked.running = kWriters;
    std::latch go(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        struct Done {
          Acknowledged& a;
          ~Done() {
            std::lock_guard lock(a.mutex);
            --a.running;
            a.changed.notify_all();
          }
        } done{acked};
        const std::string id = "r" + std::to_string(round) + "w" + std::to_string(w);
        go.arrive_and_wait();
        for (int step = 0;; ++step) {
          RawAnswer a;
          if (w % 3 == 2) {
            a = SendRaw(port, {"POST",
                               "/sns/v0/feeds/note/add",
                               {{"book_id", "b"},
                                {"book_name", "B"},
                                {"notes", id + " note " + std::to_string(step)}},
                               readers[static_cast<size_t>(w / 3)],
                               {},
                               {}});
            if (a.status == 0) return;
            if (const std::string feed = Text(a, "feed_id"); !feed.empty())
              acked.add([&] { acked.feeds.insert(feed); });
            continue;
          }
          // Top-up writers credit one new transaction a step; buyers
          // alternate a top-up with the next chapter.
          const bool topUp = w % 3 == 0 || step % 2 == 0;
          if (topUp) {
            const std::string tx = id + "-tx" + std::to_string(step);
            a = SendRaw(port, {"POST",
                               "/store/v0/payment/iap/recharge6",
                               {{"receipt", receipt(id, tx)}},
                               device(id),
                               {},
                               {}});
            if (a.status == 0) return;
            if (Result(a) == 0)
              acked.add([&] {
                acked.transactions.insert(tx);
                acked.devices.insert(id);
              });
          } else {
            const int chapter = 2 + step / 2;
            if (chapter > kChapters) return;
            const std::string cid = std::to_string(kSerial * 1000 + chapter);
            a = SendRaw(port, {"POST",
                               "/store/v0/payment/fiction/create",
                               {{"fiction_id", std::to_string(kSerial)},
                                {"chapter_id", cid},
                                {"payment_name", "DC"},
                                {"price", std::to_string(kChapterPrice)}},
                               device(id),
                               {},
                               {}});
            if (a.status == 0) return;
            if (Result(a) == 0) acked.add([&] { acked.chapters.insert({id, cid}); });
          }
        }
      });
    bool midway = false;
    {
      // Killed once enough writes were answered, while the rest are under way.
      std::unique_lock lock(acked.mutex);
      acked.changed.wait(
          lock, [&] { return acked.count >= before + kAcksBeforeKill || acked.running == 0; });
      midway = acked.running > 0;
    }
    killHard();
    for (auto& t : writers) t.join();
    EXPECT_TRUE(midway) << "every writer stopped before the kill";

    program_ = start();
    ASSERT_GT(program_.port, 0) << "the program starts again on the killed data folder";
    auto db = SQLiteDatabase::databaseWithPath(
        NSString::fromUTF8((dir_ / "data" / "service.db").string()));
    ASSERT_TRUE(db->open());
    auto rows = [&](const std::string& sql) {
      std::vector<std::vector<std::string>> out;
      auto rs = db->executeQuery(NSString::fromUTF8(sql));
      while (rs && rs->next()) {
        std::vector<std::string> row;
        for (int c = 0; c < rs->columnCount(); ++c) {
          auto s = rs->stringForColumnIndex(c);
          row.push_back(s ? s->utf8() : "");
        }
        out.push_back(row);
      }
      return out;
    };
    EXPECT_EQ(rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    std::set<std::string> credited, feeds;
    std::set<std::pair<std::string, std::string>> chapters;
    for (const auto& r : rows("SELECT transaction_id FROM purchase_receipts"))
      credited.insert(r[0]);
    for (const auto& r : rows("SELECT id FROM social_feeds")) feeds.insert(r[0]);
    for (const auto& r : rows("SELECT account, chapter_id FROM currency_fiction_chapters"))
      chapters.insert({r[0].substr(r[0].find(':') + 1), r[1]});
    std::lock_guard lock(acked.mutex);
    for (const auto& tx : acked.transactions)
      EXPECT_TRUE(credited.count(tx)) << "top-up lost: " << tx;
    for (const auto& f : acked.feeds) EXPECT_TRUE(feeds.count(f)) << "feed lost: " << f;
    for (const auto& c : acked.chapters)
      EXPECT_TRUE(chapters.count(c)) << "chapter lost: " << c.first << " " << c.second;
    // Every wallet: its credits less its bills (kept as negative amounts),
    // whatever the kill cut off.
    for (const auto& w :
         rows("SELECT account, balance,"
              " (SELECT COUNT(*) FROM purchase_receipts r WHERE r.account = w.account),"
              " (SELECT COALESCE(SUM(amount), 0) FROM currency_bills b"
              "  WHERE b.account = w.account AND b.environment = 2)"
              " FROM purchase_wallets w WHERE environment = 2"))
      EXPECT_EQ(std::stoll(w[1]), std::stoll(w[2]) * kTierValue + std::stoll(w[3])) << w[0];
    // Each chapter held is billed once.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM currency_fiction_chapters")[0][0],
              rows("SELECT COUNT(*) FROM currency_bills")[0][0]);
    db->close();
    // The restarted program answers and writes.
    EXPECT_FALSE(Text(SendRaw(program_.port, {"POST",
                                              "/sns/v0/feeds/note/add",
                                              {{"book_id", "b"}, {"notes", "after"}},
                                              readers[0],
                                              {},
                                              {}}),
                      "feed_id")
                     .empty());
    killHard();
  }
  // Each kind of write was acknowledged before some kill.
  EXPECT_GE(acked.devices.size(), 8u);
  EXPECT_FALSE(acked.chapters.empty());
  EXPECT_FALSE(acked.feeds.empty());
}

}  // namespace
