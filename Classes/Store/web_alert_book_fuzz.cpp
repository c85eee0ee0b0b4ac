// The store's answer to a book the page in an alert asks for is outside
// input: any bytes, read as the library reads an answer, then taken through
// the rest of getting the book. Nothing crashes and the page's completion
// runs exactly once, whichever way the alert and the purchase go.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Store/Header/QVStoreAlertAnswers.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the user's answers: the button of the upgrade
  // alert, and whether the purchase completes.
  const uint8_t pick = data[0];
  std::vector<Ref<QVAlertViewController>> asked;
  QVAlertViewController::installQueue({[&](const Ref<QVAlertViewController>& a) { asked.push_back(a); }, nullptr});
  VelcoinPurchaseTask::setRecordOnly(true);
  VelcoinPurchaseTask::clearStartedTasks();

  auto answer = BookManager::storeBookAnswer(NSData::dataWithBytes_length(data + 1, size - 1));
  int calls = 0;
  QVStoreAlertAnswers::getBookWithStoreAnswer(nullptr, "B1"_ns, answer, [&](bool) { ++calls; });
  for (size_t i = 0; i < asked.size(); ++i) {
    auto a = asked[i];
    const int button = pick % 3;
    if (button == 0) {
      if (a->cancelBlock()) a->cancelBlock()();
    } else if (a->dismissBlock()) {
      a->dismissBlock()(button - 1);
    }
  }
  for (const auto& task : VelcoinPurchaseTask::startedTasks()) {
    if (pick & 0x80) task->completePurchase();
    else task->cancelPurchase();
    task->cancelPurchase();
  }
  check(calls == 1);
  QVAlertViewController::installQueue({});
  VelcoinPurchaseTask::clearStartedTasks();
  return 0;
}
