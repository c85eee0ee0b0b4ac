#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<const QVAccountAnswers> g_answers = std::make_shared<const QVAccountAnswers>();

// A snapshot, so an answer runs without the lock and a concurrent install
// cannot free the function while it runs.
std::shared_ptr<const QVAccountAnswers> Answers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_answers;
}

Ref<NSString> Text(const std::function<Ref<NSString>()>& fn) {
  Ref<NSString> s = fn ? fn() : nullptr;
  return s ? s : NSString::string();
}

}  // namespace

void QVAccountHooks::install(QVAccountAnswers answers) {
  auto next = std::make_shared<const QVAccountAnswers>(std::move(answers));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = std::move(next);
}

Ref<NSString> QVAccountHooks::deviceID() { return Text(Answers()->deviceID); }
Ref<NSString> QVAccountHooks::appID() { return Text(Answers()->appID); }
Ref<NSString> QVAccountHooks::userIconUrl() { return Text(Answers()->userIconUrl); }
Ref<NSString> QVAccountHooks::apiRoot() { return Text(Answers()->apiRoot); }
Ref<NSString> QVAccountHooks::socialPrefix() { return Text(Answers()->socialPrefix); }

bool QVAccountHooks::isLoggedIn() {
  auto a = Answers();
  return a->isLoggedIn && a->isLoggedIn();
}

bool QVAccountHooks::isVkAccount() {
  auto a = Answers();
  return a->isVkAccount && a->isVkAccount();
}
