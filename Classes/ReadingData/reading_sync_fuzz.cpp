// Bytes as the service's answer to every sync exchange, and as reading
// data to merge: nothing crashes, and every exchange ends once (finish or
// fail; an upload answered "unchanged" ends quietly) with nothing left in
// flight.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/ReadingData/Header/NoteManager.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;

std::mutex gMutex;
std::string gAnswer;

// Every exchange writes the account's settings and the reading data, so
// the device folder is in memory where the system has a folder there; it
// goes at exit.
const std::string& DeviceFolder() {
  static const std::string* folder = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    auto* f = new std::string((base / ("reading_sync_fuzz." + std::to_string(getpid()))).string());
    std::atexit([] { std::filesystem::remove_all(DeviceFolder()); });
    return f;
  }();
  return *folder;
}

struct World {
  LocalHTTPServer server;
  Ref<AccountManager> hub;
  Ref<SyncManager> sync;
  Ref<NoteManager> notes;
  int endings = 0;
  std::vector<id> observers;

  World() {
    server.route("GET", ".*", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      std::lock_guard<std::mutex> lock(gMutex);
      out.body = gAnswer;
    });
    server.route("POST", ".*", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      std::lock_guard<std::mutex> lock(gMutex);
      out.body = gAnswer;
    });
    int port = server.start("127.0.0.1", 0);
    if (port <= 0) std::abort();
    Sandbox::setRoot(DeviceFolder());
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port) + "/"), kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    SorvelAccount::setSignInPrompter([](const Ref<NSString>&) {});
    hub = AccountManager::sharedManager();
    sync = SyncManager::alloc()->initWithAccountManager(hub);
    notes = NoteManager::alloc()->initWithAccountManager(hub);
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {kProgressSyncFinishNotification, kProgressSyncFailNotification,
                      kReadingDataSyncFinishNotification, kReadingDataSyncFailNotification}) {
      observers.push_back(center->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr, [this](const Ref<NSNotification>&) { ++endings; }));
    }
  }
};

World& TheWorld() {
  static World* w = new World();
  return *w;
}

void Settle() {
  for (int i = 0; i < 50; ++i) {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    if (NetEngine::shared().activeCount() == 0 && RunLoop::main().pendingCount() == 0) return;
  }
}

Ref<ReadingDataModel> Model() {
  auto m = ReadingDataModel::alloc()->initWithPath(
      NSString::fromUTF8(Sandbox::temporaryDirectory() + "/fuzz/ReadingData.xml"));
  m->setBookID("1001"_ns);
  m->setIsSorvelBook(true);
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {1, 2, 0}, {1, 2, 9}, "text"_ns, "note"_ns);
  d->setDataId("d1"_ns);
  m->addDigest(d);
  return m;
}

// Runs one exchange; answers whether it ended the way it may.
void Exchange(World& w, const std::function<void()>& start, bool quietAllowed) {
  w.endings = 0;
  start();
  Settle();
  if (w.sync->pendingRequests() != 0) std::abort();
  if (w.endings > 1 || (w.endings == 0 && !quietAllowed)) std::abort();
}

}  // namespace

// The server, the account and the managers are made once, before the first
// input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  World& w = TheWorld();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gAnswer.assign(reinterpret_cast<const char*>(data), size);
  }
  auto m = Model();
  Exchange(w, [&] { w.sync->updateProgress_currentPositon_ignoreDeviceID(m, {}, true); }, false);
  Exchange(w, [&] { w.sync->updateReadingData(m); }, false);
  m->setModified(true);
  const std::string text(reinterpret_cast<const char*>(data), size);
  // "Unchanged" ends without a notification.
  const bool quiet = text.find("12") != std::string::npos;
  Exchange(w, [&] { w.sync->commitReadingData_dataSource_digestItems(m, nullptr, nullptr); }, quiet);

  // The bytes as reading data merged straight into a model.
  auto doc = XMLDocument::alloc()->initWithData_error(NSData::dataWithBytes_length(data, size), nullptr);
  if (doc && doc->rootElement()) {
    auto n = Model();
    n->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(doc->rootElement(), 3, nullptr,
                                                                                 nullptr, false);
    auto again = n->xmlStringForSyncReadingData();
    if (!again) std::abort();
    if (!XMLDocument::alloc()->initWithXMLString_error(again, nullptr)) std::abort();
  }
  return 0;
}
