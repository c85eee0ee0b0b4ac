#include "Classes/Personal/Messages/Header/NSDictionary_MessageItem.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace NSDictionary_MessageItem {
namespace {

Ref<NSNumber> Number(const id& o) {
  auto n = as<NSNumber>(o);
  return n && !n->isBool() ? n : nullptr;
}

// A text or a whole number as text; nil otherwise (numbers past 64 bits too).
Ref<NSString> IDText(const id& o) { return NSDictionary_QvAnswer::idTextOf(o); }

Ref<NSString> NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0 ? s : nullptr; }

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

struct Keys {
  const char *sender, *time, *content, *ref;
};
// The action-parameter keys of a type (system messages: at the top level).
Keys KeysOf(NSInteger type) {
  switch (type) {
    case 5: return {"reply_user_id", "reply_time", "reply", "comment"};
    case 10: return {"re_reply_user_id", "re_reply_time", "re_reply", "reply"};
    case 13: return {nullptr, "create_time", "message", nullptr};
    case 17: return {"comment_user", "time", "content", "ref"};
    case 18: return {"user_id", "time", nullptr, "ref"};
    case 19: return {nullptr, "time", "content", "title"};
    default: return {nullptr, nullptr, nullptr, nullptr};
  }
}

// A key's value: the action parameters', or the record's for type 13.
id ValueOf(const Ref<NSDictionary>& m, const char* key) {
  if (!m || !key) return nullptr;
  if (messageType(m) == 13) return m->objectForKey(NSString::fromUTF8(key));
  auto p = actionParams(m);
  return p ? p->objectForKey(NSString::fromUTF8(key)) : nullptr;
}

}  // namespace

NSInteger messageType(const Ref<NSDictionary>& m) {
  auto n = m ? Number(m->objectForKey("message_type"_ns)) : nullptr;
  if (!n || n->isReal()) return 0;
  switch (n->longLongValue()) {
    case 5: case 10: case 13: case 17: case 18: case 19: return static_cast<NSInteger>(n->longLongValue());
    default: return 0;
  }
}

Ref<NSDictionary> actionParams(const Ref<NSDictionary>& m) {
  const NSInteger t = messageType(m);
  if (t == 0 || t == 13) return nullptr;
  return as<NSDictionary>(m->objectForKey("action_params"_ns));
}

NSInteger messageDiscoverySubType(const Ref<NSDictionary>& m) {
  const NSInteger t = messageType(m);
  if (t != 17 && t != 18) return 5;
  auto p = actionParams(m);
  auto n = p ? Number(p->objectForKey("type"_ns)) : nullptr;
  if (!n || n->isReal()) return 5;
  const long long v = n->longLongValue();
  return v >= 0 && v <= 4 ? static_cast<NSInteger>(v) : 5;
}

Ref<NSString> messageUserId(const Ref<NSDictionary>& m) {
  const NSInteger t = messageType(m);
  if (t == 19) return NSString::fromUTF8(kServiceSenderID);
  return NonEmpty(IDText(ValueOf(m, KeysOf(t).sender)));
}

Ref<NSDictionary> userCard(const Ref<NSDictionary>& m) {
  return m ? as<NSDictionary>(m->objectForKey("user_card"_ns)) : nullptr;
}

Ref<NSString> messageUserNickOrID(const Ref<NSDictionary>& m) {
  auto card = userCard(m);
  if (auto nick = NonEmpty(card ? as<NSString>(card->objectForKey("velchatNick"_ns)) : nullptr)) return nick;
  auto p = actionParams(m);
  if (auto alias = NonEmpty(p ? as<NSString>(p->objectForKey("reply_alias"_ns)) : nullptr)) return alias;
  // No card and no alias: the sender's id, so the row still names someone.
  if (auto cid = NonEmpty(card ? IDText(card->objectForKey("userId"_ns)) : nullptr)) return cid;
  return nullptr;
}

Ref<NSString> messageUserIcon(const Ref<NSDictionary>& m) {
  auto card = userCard(m);
  auto icon = NonEmpty(card ? as<NSString>(card->objectForKey("velchatIcon"_ns)) : nullptr);
  return icon ? NSString_QvStoreExtend::qvVkAccountIconURLWithSpec(icon, 2) : nullptr;
}

Ref<NSString> messageDescriptionOrEmpty(const Ref<NSDictionary>& m) {
  static const char* kDiscovery[] = {"STRING_MESSAGE_DISCOVERY_LIKE_COMMENT", "STRING_MESSAGE_DISCOVERY_LIKE_FEED",
                                     "STRING_MESSAGE_DISCOVERY_REPLY_BOOK", "STRING_MESSAGE_DISCOVERY_REPLY_FEED",
                                     "STRING_MESSAGE_DISCOVERY_REREPLY_BOOK"};
  switch (messageType(m)) {
    case 5: return L("STRING_MESSAGE_COMMENT_REPLY");
    case 10: return L("STRING_MESSAGE_COMMENT_REREPLY");
    case 17:
    case 18: {
      const NSInteger sub = messageDiscoverySubType(m);
      return sub < 5 ? L(kDiscovery[sub]) : NSString::string();
    }
    default: return NSString::string();
  }
}

double messageTime(const Ref<NSDictionary>& m) {
  auto n = Number(ValueOf(m, KeysOf(messageType(m)).time));
  const double v = n ? n->doubleValue() : 0;
  return std::isfinite(v) && v > 0 ? v : 0;
}

Ref<NSString> messageTimeString(const Ref<NSDictionary>& m) {
  const double t = messageTime(m);
  return t > 0 ? QVUtility::readableUtcTime(t) : nullptr;
}

Ref<NSString> messageContent(const Ref<NSDictionary>& m) {
  return as<NSString>(ValueOf(m, KeysOf(messageType(m)).content));
}

Ref<NSString> messageRef(const Ref<NSDictionary>& m) { return as<NSString>(ValueOf(m, KeysOf(messageType(m)).ref)); }

Ref<NSString> messageObjectIdOfDiscovery(const Ref<NSDictionary>& m) {
  const NSInteger t = messageType(m);
  if (t != 17 && t != 18 && t != 19) return nullptr;
  auto p = actionParams(m);
  return p ? IDText(p->objectForKey("object_id"_ns)) : nullptr;
}

Ref<NSString> messageBookIdOfComment(const Ref<NSDictionary>& m) {
  const NSInteger t = messageType(m);
  if (t != 5 && t != 10) return nullptr;
  auto p = actionParams(m);
  return p ? IDText(p->objectForKey("book_id"_ns)) : nullptr;
}

Ref<NSString> messagePagePath(const Ref<NSDictionary>& m, const Ref<NSString>& exchangedBookID, bool pad) {
  const char* site = pad ? "hd" : "hs";
  Ref<NSString> idText;
  const char* page = nullptr;
  switch (messageType(m)) {
    case 5:
    case 10:
      idText = exchangedBookID;
      page = "comment/book";
      break;
    case 17: {
      const NSInteger sub = messageDiscoverySubType(m);
      page = sub == 1 || sub == 3 ? "comment/feed" : "comment/detail";
      idText = messageObjectIdOfDiscovery(m);
      break;
    }
    case 18:
      page = "comment/detail";
      idText = messageObjectIdOfDiscovery(m);
      break;
    case 19:
      page = "feed";
      idText = messageObjectIdOfDiscovery(m);
      break;
    default:
      return nullptr;
  }
  // Ids come from the service's records: escaped, so none reaches another
  // path, and "." and ".." (which escaping keeps) open nothing.
  if (!idText || idText->length() == 0 || idText->isEqualToString("."_ns) || idText->isEqualToString(".."_ns))
    return nullptr;
  return NSString::stringWithFormat("%s/%s/%@", site, page, DiscoverManager::escapedComponent(idText));
}

}  // namespace NSDictionary_MessageItem

namespace NSMutableDictionary_MessageItem {

void setUserCard(const Ref<NSMutableDictionary>& m, const Ref<NSDictionary>& card) {
  if (!m) return;
  if (card)
    m->setObject_forKey(card, "user_card"_ns);
  else
    m->removeObjectForKey("user_card"_ns);
}

}  // namespace NSMutableDictionary_MessageItem
