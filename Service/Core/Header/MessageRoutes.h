// The message box of the local book service: the social reminders (type 11,
// a friend request or a new follower, and 12, an answer to one, posted by
// the social area) and the inbox of the message centre (5 and 10 replies
// under book comments, 13 system messages, 17 to 19 discovery events).
// message_type is a type list: decimal types joined by commas.
//
//   GET  /message/v0/box/remind?message_type=&start=&count=
//        {"result": 0, "messages": [{"message_id", "message_type",
//        "action_params", "time"}], "count" (messages in the page),
//        "more"}, the newest first, from position start (1 the first; 0
//        is the first too). Type 13 records carry "create_time" and their
//        params ("message") at the top level, no "action_params".
//   GET  /message/v0/box/remind/unread_count?message_type=
//        {"result": 0, "count", "detailed_count" ({"<type>": unread}),
//        "deletion_threshold" (the newest id), "interval"}
//   POST /message/v0/box/remind/unread_count  "deletion_threshold",
//        "message_type": each listed type read up to that message
//
// The signed-in user's ("user_id" and "token" cookies; signed out:
// {"result": 3}; a bad field {"result": 1}). Message ids are decimal texts
// that grow; pages are capped at kMaxCount.
//
// The messages and each reader's read marks are kept in the service's store
// (`message_*` tables), so a restart answers as before it; a mark the store
// cannot take answers status 500 ({"result": 1}) and changes nothing, a box
// the store cannot read the same.
#pragma once

#include <string>

#include "Platform/Foundation/Header/NSDictionary.h"

class ServiceCore;

namespace MessageRoutes {

constexpr int kMaxCount = 500;
// The check interval the unread counts ask for (seconds; unset: 600).
inline constexpr char kIntervalSetting[] = "message.interval";
// Answers the tests set ("STATUS|BODY") for the page and the count routes.
inline constexpr char kPageAnswerSetting[] = "message.page.answer";
inline constexpr char kCountAnswerSetting[] = "message.count.answer";
constexpr int kSystemType = 13;

void install(ServiceCore& service);
// The store's tables, installed after every older area's migrations since
// stored data folders count them in order.
void installStore(ServiceCore& service);
// Leaves a message for a user; answers its id, or 0 (nothing left) when
// the store refuses it or params are no JSON object.
long long post(ServiceCore& service, const std::string& userID, int type,
               const Ref<NSDictionary>& params);

}  // namespace MessageRoutes
