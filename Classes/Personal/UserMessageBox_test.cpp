#include "Classes/Personal/Header/UserMessageBox.h"

#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/MessageRoutes.h"

namespace {

using personal_test::S;

class MessageBoxTest : public personal_test::PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    UserMessageBox::registerWithAccountManager();
    center = NSNotificationCenter::defaultCenter();
    observer = center->addObserverForName_object_queue_usingBlock(Ref<NSString>(MessageBoxUnreadCountChange), nullptr,
                                                                  nullptr, [this](const Ref<NSNotification>&) { ++posts; });
  }
  void TearDown() override {
    center->removeObserver(observer);
    PersonalServiceTestCase::TearDown();
  }
  // Seeds n messages of a type for the user.
  void seed(const std::string& user, int type, int n) {
    for (int i = 0; i < n; ++i) {
      Ref<NSDictionary> params = type == 13 ? NSDictionary::of({{"message"_ns, "a notice"_ns}})
                                            : NSDictionary::of({{"reply_user_id"_ns, "42"_ns}, {"reply"_ns, "hi"_ns}});
      MessageRoutes::post(service->service(), user, type, params);
    }
  }
  Ref<NSDictionary> file() {
    return as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(hub()->userMessageBoxFile(), nullptr));
  }
  static constexpr const char* kCount = "/message/v0/box/remind/unread_count";
  Ref<NSNotificationCenter> center;
  id observer;
  int posts = 0;
};

TEST_F(MessageBoxTest, CountsComeFromTheServiceAtMostOnceAMinute) {
  const std::string me = signIn();
  seed(me, 5, 20);
  seed(me, 17, 3);
  seed(me, 13, 4);
  auto box = hub()->messageBox();
  ASSERT_TRUE(box);
  box->resetMessageBox();
  advance(0.01);
  box->checkNewMessageIfNeeded();
  settle();
  EXPECT_EQ(box->unreadMessageCount(), 27);
  EXPECT_EQ(box->unreadSystemCount(), 4);
  EXPECT_EQ(box->unreadOtherCount(), 23);
  EXPECT_GE(posts, 1);
  // Kept in the account's file, the threshold as text.
  auto saved = file();
  ASSERT_TRUE(saved);
  EXPECT_EQ(as<NSNumber>(saved->objectForKey("unreadMessageCount"_ns))->longLongValue(), 27);
  EXPECT_EQ(as<NSNumber>(saved->objectForKey("unreadMessageSystemCount"_ns))->longLongValue(), 4);
  EXPECT_FALSE(S(as<NSString>(saved->objectForKey("latestMessageID"_ns))).empty());

  // A second check within 60 s sends nothing.
  const int sent = requests(kCount);
  advance(59);
  box->checkNewMessageIfNeeded();
  settle();
  EXPECT_EQ(requests(kCount), sent);
  advance(1.5);
  box->checkNewMessageIfNeeded();
  settle();
  EXPECT_EQ(requests(kCount), sent + 1);
  // An unchanged total posts nothing.
  const int before = posts;
  advance(61);
  box->checkNewMessage();
  settle();
  EXPECT_EQ(posts, before);
}

TEST_F(MessageBoxTest, AKindIsReadUpToTheNewestOfItsFirstPageOnly) {
  const std::string me = signIn();
  seed(me, 5, 20);
  seed(me, 13, 2);
  auto box = hub()->messageBox();
  box->resetMessageBox();
  advance(0.01);
  box->checkNewMessageIfNeeded();
  settle();
  ASSERT_EQ(box->unreadOtherCount(), 20);

  // Marked read before any first page: counts drop and post, nothing sent.
  const int posted = requests(kCount);
  box->readSystemMessage();
  settle();
  EXPECT_EQ(box->unreadSystemCount(), 0);
  EXPECT_EQ(box->unreadMessageCount(), 20);
  EXPECT_EQ(requests(kCount), posted) << "no newest id, no report";

  // A later page does not remember; a first page does.
  bool done = false;
  box->fetchMessageWithMessageType_Start_count_complate_failed(UserMessageBox::otherTypes(), 16, 15,
                                                             [&](const Ref<NSDictionary>&) { done = true; }, nullptr);
  settle();
  EXPECT_TRUE(done);
  EXPECT_FALSE(box->latestMessageIDForTypes(UserMessageBox::otherTypes()));
  Ref<NSDictionary> page;
  box->fetchMessageWithMessageType_Start_count_complate_failed(UserMessageBox::otherTypes(), 1, 15,
                                                             [&](const Ref<NSDictionary>& a) { page = a; }, nullptr);
  settle();
  ASSERT_TRUE(page);
  EXPECT_EQ(as<NSArray>(page->objectForKey("messages"_ns))->count(), 15u);
  EXPECT_TRUE(as<NSNumber>(page->objectForKey("more"_ns))->boolValue());
  ASSERT_TRUE(box->latestMessageIDForTypes(UserMessageBox::otherTypes()));

  box->readOtherMessage();
  settle();
  EXPECT_EQ(box->unreadMessageCount(), 0);
  // The service has them read: a fresh check finds none.
  box->resetMessageBox();
  advance(0.01);
  box->checkNewMessageIfNeeded();
  settle();
  EXPECT_EQ(box->unreadMessageCount(), 2) << "the system messages were never reported read";
  EXPECT_EQ(box->unreadOtherCount(), 0);
  // Equal total and system count: nothing to do, nothing posted or sent.
  const int p = posts, r = requests(kCount);
  box->readOtherMessage();
  settle();
  EXPECT_EQ(posts, p);
  EXPECT_EQ(requests(kCount), r);
}

TEST_F(MessageBoxTest, AFailedPageRemembersNothingAndReachesTheFailureHandler) {
  const std::string me = signIn();
  seed(me, 13, 3);
  auto box = hub()->messageBox();
  struct Case {
    const char* answer;
  } cases[] = {{"500|{\"result\":0,\"messages\":[{\"message_id\":\"9\"}]}"},
               {"200|{\"result\":1}"},
               {"200|{\"result\":\"0\",\"messages\":[{\"message_id\":\"9\"}]}"},
               {"200|not json"},
               {"200|[1,2]"}};
  for (const auto& c : cases) {
    service->service().setSetting(MessageRoutes::kPageAnswerSetting, c.answer);
    bool failed = false, completed = false;
    box->fetchMessageWithMessageType_Start_count_complate_failed(
        UserMessageBox::systemTypes(), 1, 15, [&](const Ref<NSDictionary>&) { completed = true; }, [&] { failed = true; });
    settle();
    EXPECT_TRUE(failed) << c.answer;
    EXPECT_FALSE(completed) << c.answer;
    EXPECT_FALSE(box->latestMessageIDForTypes(UserMessageBox::systemTypes())) << c.answer;
  }
}

TEST_F(MessageBoxTest, CountAnswersAndFilesOfWrongTypesReadAsAbsent) {
  signIn();
  auto box = hub()->messageBox();
  box->resetMessageBox();
  // Count answers applied one after another.
  struct Step {
    const char* json;
    int64_t total, system;
    bool posts;
  } steps[] = {
      {R"({"result":0,"count":9,"detailed_count":{"13":4},"deletion_threshold":"100"})", 9, 4, true},
      // Same total: the system count stays, whatever "detailed_count" says.
      {R"({"result":0,"count":9,"detailed_count":{"13":1},"deletion_threshold":"100"})", 9, 4, false},
      {R"({"result":0,"count":"12","deletion_threshold":7})", 9, 4, false},
      {R"({"result":0,"count":3,"detailed_count":{"13":"5"}})", 3, 0, true},
      {R"({"result":0,"count":2,"detailed_count":{"13":5}})", 2, 5, true},
  };
  for (const auto& st : steps) {
    const int before = posts;
    auto a = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
        NSData::dataWithBytes_length(st.json, strlen(st.json)), 0, nullptr));
    box->applyCountAnswer(a);
    EXPECT_EQ(box->unreadMessageCount(), st.total) << st.json;
    EXPECT_EQ(box->unreadSystemCount(), st.system) << st.json;
    EXPECT_EQ(posts > before, st.posts) << st.json;
  }
  EXPECT_EQ(box->unreadOtherCount(), 0) << "a total below the system count shows no other kinds";
  EXPECT_EQ(S(box->latestMessageID()), "100");

  // A file of wrong types loads as an empty box.
  auto bad = NSDictionary::of({{"latestMessageID"_ns, NSNumber::numberWithInt(5)},
                               {"messageList"_ns, "no list"_ns},
                               {"unreadMessageCount"_ns, "7"_ns},
                               {"unreadMessageSystemCount"_ns, NSNumber::numberWithBool(true)}});
  box->applyConfig(bad);
  EXPECT_EQ(box->unreadMessageCount(), 0);
  EXPECT_EQ(box->unreadSystemCount(), 0);
  EXPECT_FALSE(box->latestMessageID());
  EXPECT_EQ(box->allMessages()->count(), 0u);
  // Saving with no threshold writes "".
  box->save();
  EXPECT_EQ(S(as<NSString>(file()->objectForKey("latestMessageID"_ns))), "");
  box->loadFromConfig();
  EXPECT_EQ(S(box->latestMessageID()), "");
}

TEST_F(MessageBoxTest, ALogoutResetsTheBoxAndItsNewestIds) {
  const std::string me = signIn();
  seed(me, 13, 2);
  auto box = hub()->messageBox();
  box->fetchMessageWithMessageType_Start_count_complate_failed(UserMessageBox::systemTypes(), 1, 15, nullptr, nullptr);
  box->resetMessageBox();
  advance(0.01);
  box->checkNewMessageIfNeeded();
  settle();
  ASSERT_EQ(box->unreadSystemCount(), 2);
  // The fetch above came before the reset and was answered after it.
  box->fetchMessageWithMessageType_Start_count_complate_failed(UserMessageBox::systemTypes(), 1, 15, nullptr, nullptr);
  settle();
  ASSERT_TRUE(box->latestMessageIDForTypes(UserMessageBox::systemTypes()));
  hub()->account()->logoutWithBlock(nullptr);
  settle();
  EXPECT_EQ(hub()->messageBox(), box) << "the same box for the hub's life";
  EXPECT_EQ(box->unreadMessageCount(), 0);
  EXPECT_FALSE(box->latestMessageIDForTypes(UserMessageBox::systemTypes()));
  EXPECT_LE(box->nextUpdateTime(), clock());
  // Signed out: a check only moves the clock.
  const int sent = requests(kCount);
  advance(120);
  box->checkNewMessageIfNeeded();
  box->checkNewMessage();
  settle();
  EXPECT_EQ(requests(kCount), sent);
  box->readSystemMessage();
  EXPECT_EQ(box->unreadSystemCount(), 0);
}

}  // namespace
