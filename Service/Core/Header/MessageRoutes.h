// The message box of the local book service, as far as the social
// reminders need it: type 11 (a friend request or a new follower) and 12
// (an answer to a friend request), posted by the social area.
//
//   GET  /message/v0/box/remind?message_type=&start=&count=
//        {"result": 0, "messages": [{"message_id", "message_type",
//        "action_params", "time"}]}, the newest first
//   GET  /message/v0/box/remind/unread_count?message_type=
//        {"result": 0, "count", "deletion_threshold" (the newest id),
//        "interval"}
//   POST /message/v0/box/remind/unread_count  "deletion_threshold",
//        "message_type": the type read up to that message
//
// The signed-in user's ("user_id" and "token" cookies; signed out:
// {"result": 3}; a bad field {"result": 1}). Message ids are decimal texts
// that grow; pages are capped at kMaxCount.
#pragma once

#include <string>

#include "Platform/Foundation/Header/NSDictionary.h"

class ServiceCore;

namespace MessageRoutes {

constexpr int kMaxCount = 500;
// The check interval the unread counts ask for (seconds; unset: 600).
inline constexpr char kIntervalSetting[] = "message.interval";

void install(ServiceCore& service);
// Leaves a message for a user; answers its id.
long long post(ServiceCore& service, const std::string& userID, int type, const Ref<NSDictionary>& params);

}  // namespace MessageRoutes
