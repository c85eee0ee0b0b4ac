// One open engine book and the lock every call on it, its pages and its
// contents entries is made under: an engine book is used by one thread at a
// time. The book wrapper nulls `book` under the lock when the book closes,
// so wrappers that screens still hold answer as empty ones.
#pragma once

#include <memory>
#include <mutex>

class IQVEBook;

struct QVEBookGuard {
  std::recursive_mutex mutex;
  IQVEBook* book = nullptr;
};

using QVEBookGuardRef = std::shared_ptr<QVEBookGuard>;
