// The service's answer to the book picker's query is outside input: any
// bytes go into its reader. Nothing crashes, and what is kept reads back in
// the types the picker's rows rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Store/Compose/Header/SelectBookViewController.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (int status : {200, 404}) {
    if (auto books = SelectBookViewController::booksFromAnswer(status, body)) {
      check(books->count() <= SelectBookViewController::kMaxBooks);
      for (const id& o : *books) {
        auto book = as<NSDictionary>(o);
        check(static_cast<bool>(book));
        for (const char* key : {"title", "intro", "cover"}) {
          const id v = book->objectForKey(NSString::fromUTF8(key));
          check(!v || as<NSString>(v));
        }
        auto line = SelectBookCell::authorLineOf(book);
        check(static_cast<bool>(line));
      }
    }
  }
  return 0;
}
