// The bytes as the service's answers (a shelf page, the reading history,
// the group names, a push answer) run through conversion, both merges and
// the reconciliation with the library; then as each of the four state
// files read by a new manager. Nothing may crash, and the state stays
// readable: payloads are built from whatever came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

void writeBytes(const Ref<NSString>& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path->utf8()).parent_path());
  std::ofstream out(path->utf8(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void exercise(const Ref<CloudShelfManager>& m) {
  m->hasMoreToPull();
  m->getBaseVersionForPushing();
  m->prepareCloudShelfDataForPushing();
  m->prepareReadingHistoryForPushing();
  m->getUngroupedNewBooksToPush();
  m->syncWithBookManager();
  m->resetCloudDirtyFlagsForShelf();
  m->resetCloudDirtyFlagsForReadingHistories();
}

Ref<NSString> (*const kFiles[])() = {AccountManager::cloudShelfPullConfigFile, AccountManager::cloudShelfPushConfigFile,
                                      AccountManager::cloudShelfSpaceCacheFile, AccountManager::readingHistoryConfigFile};

void removeFiles() {
  for (auto file : kFiles) std::filesystem::remove(file()->utf8());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
  BookManager::registerWithAccountManager();
  CloudShelfManager::registerWithAccountManager();
  AccountManager::sharedManager()->postInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  removeFiles();
  auto bytes = NSData::dataWithBytes_length(data, size);
  id json = NSJSONSerialization::JSONObjectWithData_options_error(bytes, 0, nullptr);
  {
    auto m = CloudShelfManager::alloc()->init();
    m->setTemporyPullTimeCache(NSMutableDictionary::dictionary());
    auto page = m->convertCloudShelfRawToLocal(json);
    m->mergeCloudDataWithLocalCache(page);
    // A second page over the first: later records replace, equal ones stay.
    m->mergeCloudDataWithLocalCache(m->convertCloudShelfRawToLocal(json));
    m->mergeCloudReadingHistoryWithLocalCache(as<NSDictionary>(json));
    m->updateGroupsForLocalShelfBooks(as<NSDictionary>(json));
    m->updateCloudPushResultByCloudResponse(as<NSDictionary>(json));
    exercise(m);
    m->saveReadingHistory();
  }
  for (auto file : kFiles) {
    removeFiles();
    writeBytes(file(), data, size);
    exercise(CloudShelfManager::alloc()->init());
  }
  removeFiles();
  return 0;
}
