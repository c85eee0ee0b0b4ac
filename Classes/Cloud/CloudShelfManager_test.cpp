// The cloud shelf's records, state files, merges and push bookkeeping.
#include <tuple>

#include "Classes/Cloud/CloudShelfSupport_test.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

using namespace cloud_test;

namespace {

using M = CloudShelfManager;

Ref<NSMutableDictionary> Record(const char* cloudID, long long op, long long ms, const char* group, long long type,
                                long long flag, long long index = -1) {
  return NSMutableDictionary::of({{"Index"_ns, box(index)},
                                  {"CloudBookId"_ns, NSString::fromUTF8(cloudID)},
                                  {"LastOperation"_ns, box(op)},
                                  {"LastOperationTime"_ns, M::timeIntervalInMsToDate(ms)},
                                  {"GroupId"_ns, NSString::fromUTF8(group)},
                                  {"BookType"_ns, box(type)},
                                  {"DirtyFlag"_ns, box(flag)}});
}

Ref<NSDictionary> Json(const std::string& text) {
  auto data = NSData::dataWithBytes_length(text.data(), text.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

Ref<NSString> Text(const Ref<NSDictionary>& d, const char* key) { return as<NSString>(d->objectForKey(NSString::fromUTF8(key))); }

Ref<NSDictionary> State(const Ref<CloudShelfManager>& m, const char* type) {
  return as<NSDictionary>(m->cloudPullRequest()->objectForKey(NSString::fromUTF8(type)));
}

std::string StateText(const Ref<CloudShelfManager>& m, const char* type) {
  auto s = State(m, type);
  return s ? S(Text(s, "offset")) + "/" + S(Text(s, "count")) + "/" + S(Text(s, "t")) : "none";
}

class CloudShelfManagerTest : public CloudShelfTestCase {
 protected:
  void SetUp() override {
    CloudShelfTestCase::SetUp();
    use("A");
  }
  // A manager made anew on this device's files.
  Ref<CloudShelfManager> fresh() { return CloudShelfManager::alloc()->init(); }
  void writeFile(const Ref<NSString>& path, const id& plist) {
    NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyList_toFile(plist, path, nullptr));
  }
  // Runs the table write and waits for its answer.
  bool writeTable(const Ref<CloudShelfManager>& m) {
    int answered = -1;
    m->saveCloudShelfToDB([&answered](bool ok) { answered = ok; });
    settle();
    EXPECT_NE(answered, -1);
    return answered == 1;
  }
  long long rows() {
    long long n = -1;
    auto db = BookManagerDB::getDatabaseObject();
    NSSynchronized lock(db);
    if (auto rs = db->executeQuery("select count(*) from CloudShelf"_ns); rs && rs->next()) n = rs->longLongIntForColumnIndex(0);
    return n;
  }
};

TEST_F(CloudShelfManagerTest, MillisecondTimesRoundTripAndCompareWhole) {
  EXPECT_EQ(M::dateToTimeIntervalInMs(NSDate::dateWithTimeIntervalSince1970(1.2345678)), 1234);
  EXPECT_EQ(M::dateToTimeIntervalInMs(nullptr), 0);
  for (long long ms : {0LL, 1LL, 999LL, 1609459200123LL, 1767225599999LL, -1500LL})
    EXPECT_EQ(M::dateToTimeIntervalInMs(M::timeIntervalInMsToDate(ms)), ms) << ms;
  auto base = NSDate::dateWithTimeIntervalSince1970(1000.0001);
  EXPECT_EQ(M::compareTime_andRight(base, NSDate::dateWithTimeIntervalSince1970(1000.0005)), 0) << "same millisecond";
  EXPECT_EQ(M::compareTime_andRight(base, M::timeIntervalInMsToDate(1000001)), -1);
  EXPECT_EQ(M::compareTime_andRight(M::timeIntervalInMsToDate(1000001), base), 1);
  auto now = NSDate::date();
  EXPECT_FALSE(M::isOutOfDate(now->dateByAddingTimeInterval(-7776000)));
  EXPECT_TRUE(M::isOutOfDate(now->dateByAddingTimeInterval(-7776001)));
  EXPECT_TRUE(M::isOutOfDate(nullptr));
  EXPECT_EQ(S(M::getStringByOperation(2)), "update_group");
  EXPECT_EQ(S(M::getStringByOperation(4)), "delete_from_shelf");
  EXPECT_FALSE(M::getStringByOperation(0));
}

TEST_F(CloudShelfManagerTest, PullStateComesFromTheFilesOrFresh) {
  struct Case {
    const char* name;
    id pull;  // CloudPull.plist, nil: none
    id push;  // CloudPush.plist
    std::vector<std::string> want;  // "0", "1", "3" as offset/count/t
  } cases[] = {
      {"fresh install", nullptr, nullptr, {"0/50/0", "0/50/0", "0/50/0"}},
      {"only 0 and 3",
       NSDictionary::of({{"0"_ns, NSDictionary::of({{"offset"_ns, "20"_ns}, {"count"_ns, "0"_ns}, {"t"_ns, "700"_ns}})},
                         {"3"_ns, NSDictionary::of({{"offset"_ns, "3"_ns}, {"count"_ns, "0"_ns}, {"t"_ns, "9"_ns}})}}),
       nullptr,
       {"0/50/700", "0/50/0", "0/50/9"}},
      {"push time lifts t, never lowers it",
       NSDictionary::of({{"0"_ns, NSDictionary::of({{"offset"_ns, "0"_ns}, {"count"_ns, "0"_ns}, {"t"_ns, "1000"_ns}})},
                         {"1"_ns, NSDictionary::of({{"offset"_ns, "0"_ns}, {"count"_ns, "0"_ns}, {"t"_ns, "2000"_ns}})}}),
       NSDictionary::of({{"0"_ns, NSDictionary::of({{"version"_ns, box(4)}, {"server_change_time"_ns, box(1500)}})},
                         {"1"_ns, NSDictionary::of({{"server_change_time"_ns, "1500"_ns}})}}),
       {"0/50/1500", "0/50/2000", "none"}},
      {"junk gives defaults", "not a dictionary"_ns,
       NSDictionary::of({{"0"_ns, "junk"_ns}}),
       {"0/50/0", "0/50/0", "0/50/0"}},
      {"a junk entry is dropped",
       NSDictionary::of({{"0"_ns, NSDictionary::of({{"offset"_ns, box(1)}, {"count"_ns, NSArray::array()}, {"t"_ns, "5"_ns}})},
                         {"3"_ns, NSDictionary::of({{"offset"_ns, "0"_ns}, {"count"_ns, "0"_ns}, {"t"_ns, "77"_ns}})}}),
       nullptr,
       {"none", "0/50/0", "0/50/77"}},
  };
  for (const auto& c : cases) {
    auto fm = NSFileManager::defaultManager();
    fm->removeItemAtPath_error(AccountManager::cloudShelfPullConfigFile(), nullptr);
    fm->removeItemAtPath_error(AccountManager::cloudShelfPushConfigFile(), nullptr);
    if (c.pull) {
      if (auto d = as<NSDictionary>(c.pull)) writeFile(AccountManager::cloudShelfPullConfigFile(), d);
      else NSString::fromUTF8("junk")->writeToFile_atomically_encoding_error(AccountManager::cloudShelfPullConfigFile(), true, NSUTF8StringEncoding, nullptr);
    }
    if (c.push) writeFile(AccountManager::cloudShelfPushConfigFile(), c.push);
    auto m = fresh();
    EXPECT_EQ(StateText(m, "0"), c.want[0]) << c.name;
    EXPECT_EQ(StateText(m, "1"), c.want[1]) << c.name;
    EXPECT_EQ(StateText(m, "3"), c.want[2]) << c.name;
    EXPECT_TRUE(m->cloudReadingHistory()) << c.name;
    EXPECT_EQ(m->cloudReadingHistory()->count(), 0u) << c.name;
    EXPECT_FALSE(m->cloudSpaceDataCache()) << c.name;
  }
}

TEST_F(CloudShelfManagerTest, PagesAdvanceTheStateAndConvertEntries) {
  auto m = fresh();
  m->cloudPullRequest()->setObject_forKey(
      NSMutableDictionary::of({{"offset"_ns, "0"_ns}, {"count"_ns, "50"_ns}, {"t"_ns, "1000"_ns}}), "0"_ns);
  m->setTemporyPullTimeCache(NSMutableDictionary::dictionary());
  m->setCloudPushResult(NSMutableDictionary::of({{"0"_ns, NSDictionary::of({{"version"_ns, box(10)}})},
                                                 {"1"_ns, NSDictionary::of({{"version"_ns, box(15)}})}}));
  std::string books;
  for (int i = 0; i < 50; ++i)
    books += (i ? "," : "") + std::string("{\"book_id\":\"b") + std::to_string(i) +
             "\",\"status\":0,\"server_change_time\":" + std::to_string(i == 7 ? 5000 : 2000) +
             ",\"client_change_time\":" + std::to_string(100 + i) + "}";
  auto page = m->convertCloudShelfRawToLocal(
      Json("{\"0\":{\"more\":true,\"version\":12,\"books\":[" + books + "]},\"1\":{\"more\":false,\"version\":12}}"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->count(), 50u);
  EXPECT_EQ(StateText(m, "0"), "50/50/1000") << "t stays while more comes";
  EXPECT_TRUE(m->hasMoreToPull());
  EXPECT_EQ(Num(as<NSDictionary>(m->cloudPushResult()->objectForKey("0"_ns)), "version"), 12) << "raised";
  EXPECT_EQ(Num(as<NSDictionary>(m->cloudPushResult()->objectForKey("1"_ns)), "version"), 15) << "never lowered";
  EXPECT_EQ(Num(as<NSDictionary>(m->cloudPushResult()->objectForKey("3"_ns)), "version"), 0) << "absent type: version 0";
  EXPECT_EQ(StateText(m, "1"), "0/0/0") << "an empty type keeps t and is complete";

  // Entries: status 1 removes, anything else adds; wrong types skip the
  // entry; times and the group as texts or numbers.
  page = m->convertCloudShelfRawToLocal(Json(R"({"0":{"more":false,"version":"12","books":[
      {"book_id":"del","status":1,"server_change_time":"4000","client_change_time":"900"},
      {"book_id":"add","server_change_time":3000,"client_change_time":901,"group":"Sea"},
      {"book_id":"nostatus","status":2,"server_change_time":3000,"client_change_time":902},
      {"book_id":"badtime","server_change_time":3000,"client_change_time":[1]},
      {"book_id":"badgroup","server_change_time":3000,"client_change_time":1,"group":7},
      {"status":0,"server_change_time":3000,"client_change_time":1}]}})"));
  EXPECT_EQ(StateText(m, "0"), "56/0/5000") << "the last page lifts t to the pull's largest time";
  EXPECT_FALSE(m->hasMoreToPull());
  struct Want {
    const char* id;
    long long op, ms;
    const char* group;
  } wants[] = {{"del", 3, 900, ""}, {"add", 1, 901, "Sea"}, {"nostatus", 1, 902, ""}};
  EXPECT_EQ(page->count(), 3u);
  for (const auto& w : wants) {
    auto r = as<NSDictionary>(page->objectForKey(NSString::fromUTF8(w.id)));
    ASSERT_TRUE(r) << w.id;
    EXPECT_EQ(Num(r, "LastOperation"), w.op) << w.id;
    EXPECT_EQ(M::dateToTimeIntervalInMs(as<NSDate>(r->objectForKey("LastOperationTime"_ns))), w.ms) << w.id;
    EXPECT_EQ(S(as<NSString>(r->objectForKey("GroupId"_ns))), w.group) << w.id;
    EXPECT_EQ(Num(r, "Index"), -1);
    EXPECT_FALSE(r->objectForKey("DirtyFlag"_ns));
  }
  EXPECT_FALSE(m->convertCloudShelfRawToLocal(nullptr));
}

TEST_F(CloudShelfManagerTest, MergeGoesByWholeMilliseconds) {
  auto m = fresh();
  struct Case {
    const char* id;
    long long localMs;   // -1: no local record
    long long localFlag;
    long long pulledOp, pulledMs;
    long long wantOp, wantFlag;
    const char* wantGroup;
    bool wantRecord;
  } cases[] = {
      {"later", 1000, 0, 2, 1001, 2, 1, "Pulled", true},
      {"later-pending", 1000, 2, 1, 1001, 1, 3, "Pulled", true},
      {"earlier", 1000, 0, 3, 999, 1, 2, "Local", true},
      {"equal", 1000, 0, 3, 1000, 1, 0, "Local", true},
      {"new", -1, 0, 1, 5, 1, 1, "Pulled", true},
      {"new-removed", -1, 0, 3, 5, 0, 0, "", false},
  };
  auto pulled = NSMutableDictionary::dictionary();
  for (const auto& c : cases) {
    if (c.localMs >= 0) m->books()->setObject_forKey(Record(c.id, 1, c.localMs, "Local", 0, c.localFlag, 7), NSString::fromUTF8(c.id));
    pulled->setObject_forKey(Record(c.id, c.pulledOp, c.pulledMs, "Pulled", 0, 0), NSString::fromUTF8(c.id));
  }
  EXPECT_TRUE(m->mergeCloudDataWithLocalCache(pulled));
  for (const auto& c : cases) {
    auto r = m->getCloudBookById(NSString::fromUTF8(c.id));
    ASSERT_EQ(bool(r), c.wantRecord) << c.id;
    if (!r) continue;
    EXPECT_EQ(Num(r, "LastOperation"), c.wantOp) << c.id;
    EXPECT_EQ(Num(r, "DirtyFlag"), c.wantFlag) << c.id;
    EXPECT_EQ(S(as<NSString>(r->objectForKey("GroupId"_ns))), c.wantGroup) << c.id;
    if (c.localMs >= 0) EXPECT_EQ(Num(r, "Index"), 7) << c.id;
  }
  EXPECT_EQ(m->lastSyncStatus(), 1);
}

TEST_F(CloudShelfManagerTest, HistoryMergeKeepsWhatIsToPushAndTrustsOnlyAWholeAnswer) {
  auto m = fresh();
  auto h = [](const char* id, double t, long long type, long long flag) {
    return NSMutableDictionary::of({{"book_id"_ns, NSString::fromUTF8(id)},
                                    {"client_read_time"_ns, box(t)},
                                    {"book_type"_ns, box(type)},
                                    {"operation"_ns, box(1)},
                                    {"dirty_flag"_ns, box(flag)}});
  };
  auto history = m->cloudReadingHistory();
  for (auto [id, t, type, flag] : std::vector<std::tuple<const char*, double, long long, long long>>{
           {"newer", 100, 0, 0}, {"older", 300, 0, 0}, {"same", 200, 0, 2}, {"pending", 50, 1, 2},
           {"gone", 50, 1, 0}, {"cut", 50, 0, 0}})
    history->setObject_forKey(h(id, t, type, flag), NSString::fromUTF8(id));
  // Type 0 answers 200 entries (its limit), so "cut" may just be older than
  // what was sent; type 1 answers fewer, so "gone" is gone.
  std::string zero = R"({"book_id":"newer","client_read_time":150.5},{"book_id":"older","client_read_time":250},
                        {"book_id":"same","client_read_time":200},{"book_id":"fresh","client_read_time":"77"})";
  for (int i = 0; i < 196; ++i) zero += ",{\"book_id\":\"f" + std::to_string(i) + "\",\"client_read_time\":1}";
  EXPECT_TRUE(m->mergeCloudReadingHistoryWithLocalCache(Json("{\"0\":[" + zero + "],\"1\":[]}")));
  struct Want {
    const char* id;
    double t;  // < 0: not checked
    long long op, flag;
  } wants[] = {{"newer", 150.5, 1, 1}, {"older", 300, 1, 2}, {"same", 200, 1, 0}, {"fresh", 77, 1, 1},
               {"pending", 50, 1, 2},  {"gone", -1, 3, 1},   {"cut", 50, 1, 0}};
  for (const auto& w : wants) {
    auto r = as<NSDictionary>(history->objectForKey(NSString::fromUTF8(w.id)));
    ASSERT_TRUE(r) << w.id;
    if (w.t >= 0) EXPECT_DOUBLE_EQ(as<NSNumber>(r->objectForKey("client_read_time"_ns))->doubleValue(), w.t) << w.id;
    EXPECT_EQ(Num(r, "operation"), w.op) << w.id;
    EXPECT_EQ(Num(r, "dirty_flag"), w.flag) << w.id;
  }
  ASSERT_TRUE(m->saveReadingHistory());
  auto file = NSDictionary::dictionaryWithContentsOfFile(AccountManager::readingHistoryConfigFile());
  EXPECT_FALSE(file->objectForKey("gone"_ns)) << "removed records leave the file";
  EXPECT_TRUE(file->objectForKey("cut"_ns));
}

TEST_F(CloudShelfManagerTest, PushPayloadAndMarksOnlyForWhatWasSent) {
  auto m = fresh();
  m->books()->setObject_forKey(Record("p1", 1, 1000, "Sea", 0, 3), "p1"_ns);
  m->books()->setObject_forKey(Record("s1", 4, 2000, "", 1, 2), "s1"_ns);
  m->books()->setObject_forKey(Record("zero", 0, 5, "", 0, 2), "zero"_ns);
  m->books()->setObject_forKey(Record("quiet", 1, 5, "", 0, 1), "quiet"_ns);
  auto payload = m->prepareCloudShelfDataForPushing();
  ASSERT_TRUE(payload);
  auto base = as<NSDictionary>(payload->objectForKey("base"_ns));
  for (const char* t : {"0", "1", "3"}) EXPECT_EQ(S(as<NSString>(base->objectForKey(NSString::fromUTF8(t)))), "0") << t;
  auto update = as<NSDictionary>(payload->objectForKey("update_group"_ns));
  auto removal = as<NSDictionary>(payload->objectForKey("delete_from_shelf"_ns));
  ASSERT_TRUE(update && removal);
  EXPECT_EQ(update->count(), 1u);
  EXPECT_EQ(removal->count(), 1u);
  auto p1 = as<NSDictionary>(as<NSArray>(update->objectForKey("0"_ns))->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(p1->objectForKey("client_change_time"_ns))), "1000");
  EXPECT_EQ(S(as<NSString>(p1->objectForKey("group"_ns))), "Sea");
  EXPECT_EQ(as<NSArray>(removal->objectForKey("1"_ns))->count(), 1u);

  // An edit while the push is on its way keeps its mark.
  as<NSMutableDictionary>(m->getCloudBookById("p1"_ns))->setObject_forKey("Sky"_ns, "GroupId"_ns);
  m->updateCloudPushResultByCloudResponse(Json(R"({"0":{"version":3,"server_change_time":99}})"));
  m->resetCloudDirtyFlagsForShelf();
  EXPECT_EQ(Num(m->getCloudBookById("p1"_ns), "DirtyFlag"), 3) << "changed since it was sent";
  EXPECT_EQ(Num(m->getCloudBookById("s1"_ns), "DirtyFlag"), 0);
  EXPECT_EQ(Num(m->getCloudBookById("zero"_ns), "DirtyFlag"), 0) << "unsendable: cleared by a push";
  EXPECT_EQ(Num(m->getCloudBookById("quiet"_ns), "DirtyFlag"), 1);
  EXPECT_EQ(S(as<NSString>(m->getBaseVersionForPushing()->objectForKey("0"_ns))), "3");
  EXPECT_EQ(S(as<NSString>(m->getBaseVersionForPushing()->objectForKey("1"_ns))), "0");

  // The history alike: only records whose flag is exactly 2.
  auto history = m->cloudReadingHistory();
  history->setObject_forKey(NSMutableDictionary::of({{"book_id"_ns, "p1"_ns}, {"client_read_time"_ns, box(5LL)},
                                                     {"book_type"_ns, box(0)}, {"operation"_ns, box(1)},
                                                     {"dirty_flag"_ns, box(2)}}),
                            "p1"_ns);
  history->setObject_forKey(NSMutableDictionary::of({{"book_id"_ns, "s1"_ns}, {"client_read_time"_ns, box(6LL)},
                                                     {"book_type"_ns, box(1)}, {"operation"_ns, box(4)},
                                                     {"dirty_flag"_ns, box(2)}}),
                            "s1"_ns);
  history->setObject_forKey(NSMutableDictionary::of({{"book_id"_ns, "x"_ns}, {"client_read_time"_ns, box(6LL)},
                                                     {"book_type"_ns, box(1)}, {"operation"_ns, box(1)},
                                                     {"dirty_flag"_ns, box(3)}}),
                            "x"_ns);
  auto hp = m->prepareReadingHistoryForPushing();
  ASSERT_TRUE(hp);
  EXPECT_EQ(as<NSArray>(as<NSDictionary>(hp->objectForKey("added"_ns))->objectForKey("0"_ns))->count(), 1u);
  auto deleted = as<NSArray>(as<NSDictionary>(hp->objectForKey("deleted"_ns))->objectForKey("1"_ns));
  ASSERT_EQ(deleted->count(), 1u);
  EXPECT_EQ(S(as<NSString>(deleted->objectAtIndex(0))), "s1") << "a bare id";
  as<NSMutableDictionary>(history->objectForKey("p1"_ns))->setObject_forKey(box(9LL), "client_read_time"_ns);
  m->resetCloudDirtyFlagsForReadingHistories();
  EXPECT_EQ(Num(as<NSDictionary>(history->objectForKey("p1"_ns)), "dirty_flag"), 2) << "read again meanwhile";
  EXPECT_EQ(Num(as<NSDictionary>(history->objectForKey("s1"_ns)), "dirty_flag"), 0);
  EXPECT_EQ(Num(as<NSDictionary>(history->objectForKey("x"_ns)), "dirty_flag"), 3);

  // Nothing marked: no payload.
  auto quiet = fresh();
  quiet->books()->removeAllObjects();
  quiet->books()->setObject_forKey(Record("q", 1, 5, "", 0, 1), "q"_ns);
  EXPECT_FALSE(quiet->prepareCloudShelfDataForPushing());
}

TEST_F(CloudShelfManagerTest, TableWriteInsertsUpdatesDeletesAndHandsBackOnMain) {
  auto m = fresh();
  m->books()->setObject_forKey(Record("new", 1, 1000, "Sea", 0, 3), "new"_ns);
  m->books()->setObject_forKey(Record("never", 3, 1000, "", 0, 3), "never"_ns);
  m->books()->setObject_forKey(Record("clean", 1, 1000, "", 0, 2), "clean"_ns);
  ASSERT_TRUE(writeTable(m));
  auto added = m->getCloudBookById("new"_ns);
  EXPECT_GT(Num(added, "Index"), 0);
  EXPECT_EQ(Num(added, "DirtyFlag"), 2);
  EXPECT_FALSE(m->getCloudBookById("never"_ns)) << "no row, nothing written";
  EXPECT_EQ(Num(m->getCloudBookById("clean"_ns), "Index"), -1) << "bit 1 not set: not written";
  EXPECT_EQ(rows(), 1);

  // Removed, then written: the row goes. One changed while the write ran
  // keeps its mark and is written again.
  added->setObject_forKey(box(3), "LastOperation"_ns);
  added->setObject_forKey(box(3), "DirtyFlag"_ns);
  auto other = Record("other", 1, 1, "", 0, 3);
  m->books()->setObject_forKey(other, "other"_ns);
  int answered = -1;
  m->saveCloudShelfToDB([&answered](bool ok) { answered = ok; });
  other->setObject_forKey("Moved"_ns, "GroupId"_ns);  // before the answer comes back on main
  settle();
  ASSERT_EQ(answered, 1);
  EXPECT_FALSE(m->getCloudBookById("new"_ns));
  EXPECT_GT(Num(other, "Index"), 0) << "its row exists";
  EXPECT_EQ(Num(other, "DirtyFlag"), 3) << "changed meanwhile";
  EXPECT_EQ(rows(), 1);
  ASSERT_TRUE(writeTable(m));
  EXPECT_EQ(Num(other, "DirtyFlag"), 2);
  EXPECT_EQ(rows(), 1);
  auto again = fresh();
  EXPECT_EQ(S(as<NSString>(again->getCloudBookById("other"_ns)->objectForKey("GroupId"_ns))), "Moved");
}

TEST_F(CloudShelfManagerTest, LocalEventsBecomeOperations) {
  passportSignIn();
  auto p1 = addPurchased("p1");
  auto m = shelf();
  auto rec = m->insertBookToCloudShelf(p1);
  ASSERT_TRUE(writeTable(m));
  auto sea = library()->createBookGroup("Sea"_ns);
  struct Case {
    bool autoSync;
    long long groupID;  // the book's group before the notice
    long long op;
    const char* wantGroup;
    long long wantOp;
  } cases[] = {
      {false, sea->bookGroupID(), 2, "", 1},    // setting off: nothing
      {true, sea->bookGroupID(), 2, "Sea", 2},  // into the group
      {true, -1, 2, "Sea", 2},                  // a negative id keeps the name
      {true, 9999, 2, "", 2},                   // a group that went
      {true, 0, 3, "", 3},
  };
  for (const auto& c : cases) {
    hub()->userSetting()->setAutoSyncCloudShelf(c.autoSync);
    p1->setBookGroupId(c.groupID);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kSorvelBookOperationNotification, nullptr,
        NSDictionary::of({{kBookOperationInfoKeyBookInfo, p1}, {kBookOperationInfoKeyOperation, box(c.op)}}));
    EXPECT_EQ(S(as<NSString>(rec->objectForKey("GroupId"_ns))), c.wantGroup) << c.groupID;
    EXPECT_EQ(Num(rec, "LastOperation"), c.wantOp) << c.groupID;
  }
  EXPECT_EQ(Num(rec, "DirtyFlag"), 3);
  EXPECT_EQ(Num(fresh()->getCloudBookById("p1"_ns), "LastOperation"), 3) << "the one row written at once";

  // A read book gets a history record once; a removal from the recent
  // books marks it.
  rec->setObject_forKey(box(1), "LastOperation"_ns);
  hub()->userSetting()->addRecentBook(p1);
  auto h = as<NSDictionary>(m->cloudReadingHistory()->objectForKey("p1"_ns));
  ASSERT_TRUE(h);
  EXPECT_EQ(Num(h, "dirty_flag"), 2);
  EXPECT_EQ(Num(h, "client_read_time"), M::dateToTimeIntervalInMs(p1->lastReadTime()));
  hub()->userSetting()->removeRecentBook(p1);
  EXPECT_EQ(Num(h, "operation"), 3);
}

TEST_F(CloudShelfManagerTest, ReconcileMakesRemovesAndLeavesUnknownBooksWaiting) {
  passportSignIn();
  auto m = shelf();
  auto p1 = addPurchased("p1");
  auto trial = addPurchased("t1");
  trial->setContentType("trial"_ns);
  trial->setCloudStatus(0);
  auto gone = addPurchased("gone");
  gone->setCloudStatus(0);  // left the purchase lists
  m->books()->setObject_forKey(Record("t1", 1, 5, "", 0, 0), "t1"_ns);
  m->books()->setObject_forKey(Record("gone", 1, 5, "", 0, 0), "gone"_ns);
  m->books()->setObject_forKey(Record("unknown", 1, 5, "", 0, 0), "unknown"_ns);
  m->cloudReadingHistory()->setObject_forKey(
      NSMutableDictionary::of({{"book_id"_ns, "gone"_ns}, {"client_read_time"_ns, box(1LL)}, {"book_type"_ns, box(0)},
                               {"operation"_ns, box(1)}, {"dirty_flag"_ns, box(0)}}),
      "gone"_ns);
  m->syncWithBookManager();
  EXPECT_EQ(Num(m->getCloudBookById("p1"_ns), "DirtyFlag"), 3) << "a new record for a bought book";
  EXPECT_EQ(p1->cloudData(), m->getCloudBookById("p1"_ns));
  EXPECT_EQ(Num(m->getCloudBookById("t1"_ns), "LastOperation"), 1) << "a sample keeps its record's operation";
  EXPECT_EQ(trial->cloudData(), m->getCloudBookById("t1"_ns));
  EXPECT_EQ(Num(m->getCloudBookById("gone"_ns), "LastOperation"), 4);
  EXPECT_EQ(Num(as<NSDictionary>(m->cloudReadingHistory()->objectForKey("gone"_ns)), "operation"), 4);
  auto unknown = m->getCloudBookById("unknown"_ns);
  EXPECT_EQ(Num(unknown, "LastOperation"), 1) << "no list knows it yet: it waits";
  EXPECT_EQ(Num(unknown, "DirtyFlag"), 0) << "and is not pushed as removed";
  EXPECT_FALSE(book("unknown"));
}

TEST_F(CloudShelfManagerTest, AReAddSurvivesARestart) {
  passportSignIn();
  auto p1 = addPurchased("p1");
  auto m = shelf();
  auto rec = m->insertBookToCloudShelf(p1);
  ASSERT_TRUE(writeTable(m));
  // Taken off the shelf (its one row written at once), then stored again.
  rec->setObject_forKey(box(3), "LastOperation"_ns);
  ASSERT_TRUE(m->saveOperationToBook(rec));
  EXPECT_TRUE(m->saveLocalBookId(p1));
  EXPECT_EQ(Num(rec, "LastOperation"), 1) << "on the shelf again";
  EXPECT_EQ(Num(rec, "DirtyFlag") & 2, 2) << "to be pushed";
  EXPECT_TRUE(p1->cloudStatus() & kCloudStatusCloudShelf);
  auto after = fresh()->getCloudBookById("p1"_ns);
  ASSERT_TRUE(after);
  EXPECT_EQ(Num(after, "LastOperation"), 1) << "the whole row was written";
  EXPECT_EQ(S(as<NSString>(after->objectForKey("LocalBookId"_ns))), "p1");
  EXPECT_FALSE(m->saveLocalBookId(BookInfo::alloc()->init())) << "a book with no record and no cloud copy";
}

TEST_F(CloudShelfManagerTest, ResetEmptiesTableFilesAndCloudSpace) {
  auto m = fresh();
  m->books()->setObject_forKey(Record("a", 1, 5, "", 0, 3), "a"_ns);
  ASSERT_TRUE(writeTable(m));
  auto attached = m->getCloudBookById("a"_ns);
  m->setCloudSpaceDataCache(NSMutableDictionary::of({{"c"_ns, NSMutableDictionary::of({{"id"_ns, "9"_ns}})}}));
  m->saveCloudSpaceCache();
  m->cloudReadingHistory()->setObject_forKey(NSMutableDictionary::of({{"book_id"_ns, "a"_ns}}), "a"_ns);
  m->resetCloudManager();
  EXPECT_EQ(Num(attached, "LastOperation"), 4) << "books still holding it see it removed";
  EXPECT_EQ(m->books()->count(), 0u);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(m->cloudReadingHistory()->count(), 0u);
  EXPECT_EQ(StateText(m, "1"), "0/50/0");
  EXPECT_FALSE(m->getCachedCloudSpaceInfo("c"_ns)) << "the next account sees nothing of this one";
  EXPECT_FALSE(fresh()->getCachedCloudSpaceInfo("c"_ns));
  EXPECT_FALSE(m->synchronizedAtLeastOnce());
}

}  // namespace

namespace {

// A peer whose shelf answers are scripted page by page.
class CloudShelfPagingTest : public CloudShelfManagerTest {
 protected:
  void SetUp() override {
    CloudShelfManagerTest::SetUp();
    peer_.route("GET", "/sync/shelf", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      std::lock_guard<std::mutex> lock(mutex_);
      size_t i = served_++;
      if (i >= pages_.size() || pages_[i].empty()) {
        out.status = 500;
        out.body = "{}";
        return;
      }
      out.contentType = "application/json";
      out.body = pages_[i];
    });
    ASSERT_GT(peer_.start(), 0);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSString::fromUTF8("http://127.0.0.1:" + std::to_string(peer_.port()) + "/"), kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  void TearDown() override {
    peer_.stop();
    CloudShelfManagerTest::TearDown();
  }
  static std::string Page(const std::string& books, bool more) {
    return "{\"code\":0,\"data\":{\"0\":{\"more\":" + std::string(more ? "true" : "false") +
           ",\"version\":1,\"books\":[" + books + "]}}}";
  }
  Ref<NSDictionary> pull(const Ref<CloudShelfManager>& m) {
    Ref<NSDictionary> got;
    bool done = false;
    m->resetCloudPullRequest();
    m->setTemporyPullTimeCache(NSMutableDictionary::dictionary());
    m->pullAllDataFromCloudShelf_withComplete(NSDictionary::dictionary(), [&](const Ref<NSDictionary>& r) {
      got = r;
      done = true;
    });
    settle();
    EXPECT_TRUE(done);
    return got;
  }
  LocalHTTPServer peer_;
  std::mutex mutex_;
  std::vector<std::string> pages_;
  size_t served_ = 0;
};

TEST_F(CloudShelfPagingTest, AFailedOrEmptyPageEndsThePullWithWhatCame) {
  const std::string one = R"({"book_id":"a","server_change_time":10,"client_change_time":1})";
  const std::string two = R"({"book_id":"b","server_change_time":20,"client_change_time":2})";
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    size_t records, served;
    const char* state;  // type 0 after the pull
  } cases[] = {
      {"two pages", {Page(one, true), Page(two, false)}, 2, 2, "2/0/20"},
      {"500 on the second page", {Page(one, true), ""}, 1, 2, "1/50/0"},
      {"more with an empty page", {Page(one, true), Page("", true), Page(two, false)}, 1, 2, "1/50/0"},
      {"a page of junk entries still counts", {Page(R"(7,{"book_id":3})", true), Page(two, false)}, 1, 2, "3/0/20"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pages_ = c.pages;
      served_ = 0;
    }
    auto m = fresh();
    auto got = pull(m);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->count(), c.records) << c.name;
    EXPECT_EQ(served_, c.served) << c.name;
    EXPECT_EQ(StateText(m, "0"), c.state) << c.name;
  }
}

}  // namespace
