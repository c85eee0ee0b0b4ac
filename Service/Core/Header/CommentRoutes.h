// The store's comment lookups a reading screen makes for a store book:
// GET /store/v0/lib/exchange_id?source_id=S answers {"id": I}, the id the
// book's comments are filed under, and GET /store/v0/comment/book/<I>
// (count=0) answers {"total": N}.
//
// A book's id is "c_" and the hexadecimal bytes of its source id, so any
// source id gives a plain token. The total is the setting
// "comment.total.<I>", 0 when unset. The setting kAnswerSetting makes both
// routes misbehave for client tests: "text" answers a body that is no JSON,
// "id:X" answers X (as given, quoted) for every exchange id.
#pragma once

#include <string>

class ServiceCore;

namespace CommentRoutes {

inline constexpr char kAnswerSetting[] = "comment.answer";
inline constexpr char kTotalSettingPrefix[] = "comment.total.";

void install(ServiceCore& service);
// The id the exchange answers for a source id.
std::string exchangeIdFor(const std::string& sourceId);

}  // namespace CommentRoutes
