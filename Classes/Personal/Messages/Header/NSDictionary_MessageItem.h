// Typed reading of a message record of the message box: "message_id",
// "message_type" (5 and 10 replies under book comments, 13 system, 17 and
// 18 discovery-feed events, 19 posts of the service's own sender),
// "action_params" with the type's fields, a system message's "create_time"
// and "message", and the sender's "user_card" the list adds. A member of
// the wrong type reads as absent.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

namespace NSDictionary_MessageItem {

// The sender of type 19 posts.
inline constexpr const char* kServiceSenderID = "800383";

// 5, 10, 13, 17, 18 or 19; 0 for any other value.
NSInteger messageType(const Ref<NSDictionary>& m);
Ref<NSDictionary> actionParams(const Ref<NSDictionary>& m);
// 0 to 4 for types 17 and 18, else 5.
NSInteger messageDiscoverySubType(const Ref<NSDictionary>& m);
Ref<NSString> messageUserId(const Ref<NSDictionary>& m);
Ref<NSDictionary> userCard(const Ref<NSDictionary>& m);
// The card's nick, else the reply alias, else the card's id; nil for none.
Ref<NSString> messageUserNickOrID(const Ref<NSDictionary>& m);
Ref<NSString> messageUserIcon(const Ref<NSDictionary>& m);
Ref<NSString> messageDescriptionOrEmpty(const Ref<NSDictionary>& m);
// The type's time as a relative text; nil when missing or not positive.
Ref<NSString> messageTimeString(const Ref<NSDictionary>& m);
double messageTime(const Ref<NSDictionary>& m);
Ref<NSString> messageContent(const Ref<NSDictionary>& m);
Ref<NSString> messageRef(const Ref<NSDictionary>& m);
Ref<NSString> messageObjectIdOfDiscovery(const Ref<NSDictionary>& m);
Ref<NSString> messageBookIdOfComment(const Ref<NSDictionary>& m);

// The path under the site root a tap opens ("hs/..." on phones, "hd/..."
// on iPad) with the id percent-encoded; nil for types that open nothing
// or an empty id. Types 5 and 10 take the exchanged store id.
Ref<NSString> messagePagePath(const Ref<NSDictionary>& m, const Ref<NSString>& exchangedBookID, bool pad);

}  // namespace NSDictionary_MessageItem

namespace NSMutableDictionary_MessageItem {

// The sender's card under "user_card" (nil removes it).
void setUserCard(const Ref<NSMutableDictionary>& m, const Ref<NSDictionary>& card);

}  // namespace NSMutableDictionary_MessageItem
