// The service's social answers (friends, summaries, feeds, voters, the id
// check, the message box's reminders) and the account's "Friends.plist"
// are outside input: any bytes go into each reader. Nothing crashes, and
// what is kept reads back in the types the client relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/SNS/Header/SocialManager.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  auto answer = SocialManager::answerFromBody(body);
  // A manager without a hub: it reads, keeps and saves nothing on disk.
  auto social = SocialManager::alloc()->initWithAccountManager(nullptr);
  if (answer) {
    for (const char* key : {"items", "feeds", "reply", "messages", "follower", "friends"}) {
      auto list = as<NSArray>(answer->objectForKey(NSString::fromUTF8(key)));
      auto icons = SocialManager::userIconsForList_userIdKey_toUserIdKey(list, "user_id"_ns, "to_user_id"_ns);
      check(static_cast<bool>(icons));
    }
    auto notes = SocialManager::friendNotesFromItems(as<NSArray>(answer->objectForKey("items"_ns)));
    for (const id& n : *notes) {
      auto record = as<NSDictionary>(n);
      check(static_cast<bool>(record));
      for (const char* key : {"author", "editor", "book_id", "book_title", "cover_url", "lastupdatetime"})
        check(static_cast<bool>(as<NSString>(record->objectForKey(NSString::fromUTF8(key)))));
    }
    for (bool icons : {false, true}) {
      auto voters = SocialManager::votersFrom(as<NSArray>(answer->objectForKey("useful"_ns)),
                                              as<NSArray>(answer->objectForKey("vip"_ns)), icons);
      check(voters->count() <= 500);
      for (const id& v : *voters) check(static_cast<bool>(as<NSString>(as<NSDictionary>(v)->objectForKey("user_id"_ns))));
    }
    social->applyNewFans(as<NSArray>(answer->objectForKey("messages"_ns)));
    check(social->newFriendCount() <= social->newFriendRequestReceivedCount());
    social->filterCachedNewFriends(as<NSArray>(answer->objectForKey("follower"_ns)));
    social->applyState(answer);
  }
  // The same bytes as the state file.
  auto state = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData_options_format_error(body, 0, nullptr, nullptr));
  social->applyState(state);
  check(static_cast<bool>(social->latestFriendRequestMessageID()));
  check(static_cast<bool>(social->mySummary()));
  for (auto keys = social->dictNewFriends()->allKeys(); const id& k : *keys) check(static_cast<bool>(as<NSString>(k)));
  social->processFriendsData();
  (void)social->getMyFollowerCount();
  return 0;
}
