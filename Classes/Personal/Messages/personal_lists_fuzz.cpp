// The message box's answers and its file are outside input: any bytes go in
// as a count answer, a page answer (each record through the accessors and
// the page it would open) and as "Config/MessageBox.plist". Nothing
// crashes, and what is kept reads back in the types the screens rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Messages/Header/NSDictionary_MessageItem.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {

namespace Item = NSDictionary_MessageItem;

void check(bool ok) {
  if (!ok) std::abort();
}

// A page path names one page: the id part holds no slash, dot segment or
// query of its own.
void checkPath(const Ref<NSString>& path) {
  if (!path) return;
  const std::string p = path->utf8();
  const size_t last = p.rfind('/');
  check(last != std::string::npos && last + 1 < p.size());
  for (char c : p.substr(last + 1))
    check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~' || c == '%');
  check(p.substr(last + 1) != "." && p.substr(last + 1) != "..");
}

void record(const id& o) {
  auto m = as<NSDictionary>(o);
  if (!m) return;
  const NSInteger type = Item::messageType(m);
  check(type == 0 || type == 5 || type == 10 || type == 13 || type == 17 || type == 18 || type == 19);
  const NSInteger sub = Item::messageDiscoverySubType(m);
  check(sub >= 0 && sub <= 5);
  (void)Item::messageUserId(m);
  (void)Item::messageUserNickOrID(m);
  (void)Item::messageUserIcon(m);
  check(static_cast<bool>(Item::messageDescriptionOrEmpty(m)));
  check(Item::messageTime(m) >= 0);
  (void)Item::messageContent(m);
  (void)Item::messageRef(m);
  for (bool pad : {false, true}) {
    checkPath(Item::messagePagePath(m, Item::messageBookIdOfComment(m), pad));
    checkPath(Item::messagePagePath(m, "../x"_ns, pad));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  static Ref<UserMessageBox> box = UserMessageBox::alloc()->initWithAccountManager(nullptr);
  // A count answer.
  if (auto answer = UserMessageBox::answerFrom(200, body)) {
    box->applyCountAnswer(answer);
    (void)box->unreadMessageCount();
    check(box->unreadOtherCount() >= 0);
    check(static_cast<bool>(box->allMessages()));
    if (auto messages = as<NSArray>(answer->objectForKey("messages"_ns)))
      for (const id& m : *messages) record(m);
  }
  check(!UserMessageBox::answerFrom(500, body));
  // Any JSON object as a record too.
  record(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  // The box's file.
  id plist = NSPropertyListSerialization::propertyListWithData_options_format_error(body, 0, nullptr, nullptr);
  box->applyConfig(as<NSDictionary>(plist));
  for (const id& m : *box->allMessages()) check(static_cast<bool>(as<NSDictionary>(m)));
  return 0;
}
