// The favourites' and cart's answers and files are outside input: any bytes
// go in as a reload answer, a details answer and a list file. Nothing
// crashes, and what is kept holds the types the library relies on.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/Personal/Header/UserBookList.h"
#include "Platform/Foundation/Header/NSFileManager.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkRecords(const Ref<NSArray>& records) {
  for (const id& o : *records) check(static_cast<bool>(as<NSDictionary>(o)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  if (auto items = UserBookList::itemsOfListAnswer(body)) checkRecords(items);
  if (auto book = UserBookList::bookOfDetailsAnswer(body)) {
    auto kept = UserBookList::validBookInfo(book);
    check(kept && kept->count() <= 12);
  }
  // The bytes as the cart's file, read signed out as the device keeps it.
  static const std::string path = "/tmp/personal_book_lists_fuzz-" + std::to_string(getpid()) + ".plist";
  static Ref<UserShoppingCart> cart = std::static_pointer_cast<UserShoppingCart>(
      UserShoppingCart::alloc()->initWithLocalPath_remoteURL_updateInterval(NSString::fromUTF8(path), nullptr, 3000));
  body->writeToFile_atomically(NSString::fromUTF8(path), true);
  cart->load();
  checkRecords(cart->getBooks());
  check(cart->countOfItemsCanBuy() >= 0 && cart->countOfItemsCanBuy() <= cart->countOfItems());
  auto keys = cart->dictionary()->allKeys();
  for (const id& k : *keys) {
    auto bookID = as<NSString>(k);
    check(bookID && bookID->length() > 0 && cart->isInShoppingCart(bookID));
    cart->removeBookByBookId(bookID);
  }
  return 0;
}
