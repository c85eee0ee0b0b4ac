#include "Classes/Server/Header/QVServerSession.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gMutex;
std::shared_ptr<const QVServerSessionAnswers> gAnswers = std::make_shared<const QVServerSessionAnswers>();

// A snapshot, so an answer runs without the lock.
std::shared_ptr<const QVServerSessionAnswers> answers() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gAnswers;
}

}  // namespace

void QVServerSession::install(QVServerSessionAnswers a) {
  auto next = std::make_shared<const QVServerSessionAnswers>(std::move(a));
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswers = std::move(next);
}

Ref<NSString> QVServerSession::userID() {
  auto a = answers();
  return a->userID ? a->userID() : nullptr;
}

Ref<NSString> QVServerSession::token() {
  auto a = answers();
  return a->token ? a->token() : nullptr;
}

Ref<NSString> QVServerSession::encryptedDeviceID(const Ref<NSString>& timestamp) {
  auto a = answers();
  return a->encryptedDeviceID ? a->encryptedDeviceID(timestamp) : nullptr;
}
