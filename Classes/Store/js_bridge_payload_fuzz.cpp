// A command's JSON argument is outside input: any bytes go into every page
// record and every command that reads JSON. Nothing crashes, and whatever
// is mapped reads back as the record's own types.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebModel.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void Map(const Ref<NSString>& text) {
  auto record = QVModelMapper::modelOfClass<T>(text);
  check(!record || isKind<T>(record));
}

void CheckArray(const Ref<NSArray>& a, bool (*is)(const id&)) {
  if (!a) return;
  for (const id& e : *a) check(is(e));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string root =
      (std::filesystem::temp_directory_path() / ("js-bridge-fuzz-" + std::to_string(::getpid()))).string();
  Sandbox::setRoot(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = NSString::alloc()->initWithBytes_length_encoding(data, size, NSUTF8StringEncoding);
  if (!text) return 0;
  Map<WebModel>(text);
  Map<LoginModel>(text);
  Map<DownloadBookModel>(text);
  Map<UpdatePurchasedInfo>(text);
  Map<WebRechargeModel>(text);
  Map<OpenBookModel>(text);
  Map<OpenWebModel>(text);
  if (auto share = QVModelMapper::modelOfClass<ShareModel>(text)) check(!share->params() || isKind<ShareParams>(share->params()));
  if (auto pages = QVModelMapper::modelOfClass<OpenMultiPagesModel>(text))
    CheckArray(pages->data(), [](const id& e) { return isKind<OpenWebModel>(e); });
  if (auto book = QVModelMapper::modelOfClass<AddBookToShelfModel>(text)) {
    CheckArray(book->categories(), [](const id& e) { return isKind<Categories>(e); });
    CheckArray(book->related(), [](const id& e) { return isKind<Related>(e); });
    CheckArray(book->author_detail(), [](const id& e) { return isKind<Author_Detail>(e); });
  }
  // The commands that read JSON, with no host: each answers or does
  // nothing. (ajax is left out: it would start a request.)
  auto api = QVJavaScriptApi::alloc()->init();
  api->showProgress(text);
  api->openInputView(text);
  api->publishComment(text);
  api->alert(text);
  api->confirm(text);
  api->showMenu(text);
  api->login(text);
  api->readBook(text);
  api->downloadBook(text);
  api->addBookToBookshelf(text);
  api->updatePurchasedInfo(text);
  api->pay(text);
  api->balance(text);
  api->recharge(text);
  api->querySerialDetail(text);
  api->downloadSerialChapters(text);
  api->updateChapterInfo(text);
  api->queryBook(text);
  api->getFictionPurchasedStatus(text);
  QVJavaScriptApi::setExpectedChapterCount(0);
  return 0;
}
