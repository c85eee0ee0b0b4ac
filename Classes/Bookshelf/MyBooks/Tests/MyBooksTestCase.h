// The my-books screens against the local service: a signed-in reader whose
// purchases the service keeps, brought into the library by its refreshes.
// sellFixture() sells 40 books (titles of the corpus and made ones, two-
// level labels, "Vol 9" and "Vol 10", two gifts) and 2 serials, and gives
// one book a newer revision in the library.
#pragma once

#include <string>
#include <vector>

#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Service/Core/Header/PurchaseRoutes.h"

namespace mybooks_test {

using namespace personal_test;
using PurchaseRoutes::Kind;

inline constexpr const char* kReader = "reader@example.com";
// Sale times count ten-minute steps from here (spring 2025).
inline constexpr long long kTimeBase = 1745000000;

struct Sale {
  std::string id, title, author, type;
  std::vector<std::string> labels;
  long long time;
};

inline std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class MyBooksTestCase : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    BookManager::registerWithAccountManager();
    // The shell's alert queue: the newest alert is the one on screen.
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                         [this] { return alerts.empty() ? nullptr : alerts.back(); }});
    signIn(kReader);
    ASSERT_TRUE(library());
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    alerts.clear();
    BookManager::setBookFileProbe(nullptr);
    PersonalServiceTestCase::TearDown();
  }
  Ref<BookManager> library() { return hub()->bookManager(); }
  // Presses a button of the alert on screen (0 cancels) and takes it away.
  void pressAlert(NSInteger button) {
    ASSERT_FALSE(alerts.empty());
    auto alert = alerts.back();
    alerts.pop_back();
    if (button == 0) {
      if (alert->cancelBlock()) alert->cancelBlock()();
    } else if (alert->dismissBlock()) {
      alert->dismissBlock()(static_cast<int32_t>(button - 1));
    }
  }

  void sell(Kind kind, const Sale& s) {
    std::string labels = "[";
    for (size_t i = 0; i < s.labels.size(); ++i) labels += (i ? "," : "") + Quoted(s.labels[i]);
    labels += "]";
    const std::string json = std::string("{") + Quoted(kind == Kind::book ? "book_id" : "fiction_id") + ":" +
                             Quoted(s.id) + ",\"title\":" + Quoted(s.title) + ",\"authors\":" + Quoted(s.author) +
                             ",\"type\":" + Quoted(s.type) + ",\"labels\":" + labels +
                             ",\"time\":" + std::to_string(kTimeBase + s.time * 600) + ",\"cover\":\"\"}";
    ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), kReader, kind, json)) << json;
  }
  // Both lists from the service into the library.
  void refreshLists() {
    int answers = 0;
    library()->asynUpdatePurchaseList([&](bool) { ++answers; });
    settle();
    library()->asynUpdatePurchaseFictionList([&](bool) { ++answers; });
    settle();
    EXPECT_GT(answers, 1);
  }
  // A library record of a bought book in a download state.
  Ref<BookInfo> holdBook(const std::string& bookID, const std::string& title, NSInteger status) {
    auto b = BookInfo::alloc()->init();
    b->setBookID(NSString::fromUTF8(bookID));
    b->setTitle(NSString::fromUTF8(title));
    b->setBookType(1);
    b->setFormat(3);
    b->setContentType("full"_ns);
    b->setBookURL(NSString::fromUTF8(bookID + ".epub"));
    b->setDownloadStatus(status);
    EXPECT_TRUE(library()->insertBooks(NSArray::of({b})));
    return library()->getBookInfoByBookID(NSString::fromUTF8(bookID));
  }

  // The 40 books and 2 serials of the acceptance, newest last in time.
  static std::vector<Sale> FixtureBooks() {
    std::vector<Sale> out = {
        {"moby", "Moby-Dick", "Herman Melville", "buy", {"Fiction-->Sea stories", "Classics-->American"}, 1000},
        {"waste", "The Waste Land", "T. S. Eliot", "buy", {"Poetry-->Modern"}, 1010},
        {"kusa", "Kusamakura", "Natsume Soseki", "buy", {"Fiction-->Japanese"}, 1020},
        {"child", "Children's Literature", "Charles Madison Curry", "buy", {"Classics-->Anthologies"}, 1030},
        {"blanche", "Page Blanche", "Boulet", "buy", {"Comics-->French"}, 1040},
        {"georgia", "Georgia", "Anonymous", "buy", {"History-->America"}, 1050},
        {"haruko", "Haruko", "Unknown", "buy", {"Comics-->Japanese"}, 1060},
        {"jlreq", "Requirements for Japanese Text Layout", "W3C", "buy", {"Reference-->Typography"}, 1070},
        {"regime", "Regime Anticancer", "David Servan-Schreiber", "buy", {"Health"}, 1080},
        {"links", "Internal Links", "Test Writer", "buy", {}, 1090},
        {"vol9", "Vol 9", "Serial Writer", "buy", {"Fiction-->Sagas"}, 1100},
        {"vol10", "Vol 10", "Serial Writer", "buy", {"Fiction-->Sagas"}, 1110},
        {"gift1", "A Gift of Stories", "Giver One", "Gift", {"Fiction-->Short stories"}, 1120},
        {"gift2", "Redeemed Essays", "Giver Two", "redeem", {"Essays-->Modern"}, 1130},
        {"update", "Revised Atlas", "Map Maker", "buy", {"Reference-->Maps"}, 1140},
    };
    const char* mains[] = {"Fiction", "History", "Science", "Essays", "Poetry"};
    const char* subs[] = {"Early", "Middle", "Late"};
    for (int i = 0; static_cast<int>(out.size()) < 40; ++i)
      out.push_back({"made" + std::to_string(i), "Made Book " + std::to_string(i), "Author " + std::to_string(i % 7),
                     "buy", {std::string(mains[i % 5]) + "-->" + subs[i % 3]}, 2000 + 10 * i});
    return out;
  }
  static std::vector<Sale> FixtureSerials() {
    return {{"f1", "Sword of the North", "Serial Writer", "buy", {"Wuxia-->Classic"}, 1500},
            {"f2", "Night Market", "Lane Writer", "buy", {"City-->Romance"}, 1600}};
  }
  void sellFixture() {
    for (const auto& s : FixtureBooks()) sell(Kind::book, s);
    for (const auto& s : FixtureSerials()) sell(Kind::fiction, s);
    refreshLists();
    updated = holdBook("update", "Revised Atlas", 6);
  }

  Ref<BookInfo> updated;
  std::vector<Ref<QVAlertViewController>> alerts;
};

}  // namespace mybooks_test
