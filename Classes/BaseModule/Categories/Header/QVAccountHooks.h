// What the shared utilities ask of the account layer, which sits above this
// module: the account module installs the answers at start. Until then, or
// where an answer is missing or nil, texts are "" and tests are false.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSString.h"

struct QVAccountAnswers {
  std::function<Ref<NSString>()> deviceID;      // SorvelAccount::deviceID
  std::function<Ref<NSString>()> appID;         // SorvelAccount::appID
  std::function<Ref<NSString>()> userIconUrl;   // the current account settings' userIconUrl
  std::function<bool()> isLoggedIn;             // AccountManager::isLoggedIn
  std::function<bool()> isVkAccount;            // the current account settings' isVkAccount
  std::function<Ref<NSString>()> apiRoot;       // QVServerURL::apiRoot, ending in "/"
  std::function<Ref<NSString>()> socialPrefix;  // QVServerURL::socialPrefix
};

class QVAccountHooks {
 public:
  QVAccountHooks() = delete;
  // Replaces every answer at once; callable from any thread.
  static void install(QVAccountAnswers answers);
  static void reset() { install({}); }

  static Ref<NSString> deviceID();
  static Ref<NSString> appID();
  static Ref<NSString> userIconUrl();
  static bool isLoggedIn();
  static bool isVkAccount();
  static Ref<NSString> apiRoot();
  static Ref<NSString> socialPrefix();
};
