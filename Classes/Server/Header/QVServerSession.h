// What the request decoration asks of the account layer above this module:
// the signed-in account's id and token, and the anonymous device pair. The
// account module installs the answers at start; until then, or where an
// answer is missing, texts are nil. (Device id, app id and whether a user
// is signed in come from QVAccountHooks.)
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSString.h"

struct QVServerSessionAnswers {
  std::function<Ref<NSString>()> userID;  // AccountSettings::userEmail
  std::function<Ref<NSString>()> token;   // AccountSettings::token
  // SorvelAccount::encryptDeivceIDWithTimestamp:
  std::function<Ref<NSString>(const Ref<NSString>& timestamp)> encryptedDeviceID;
};

class QVServerSession {
 public:
  QVServerSession() = delete;
  // Replaces every answer at once; callable from any thread.
  static void install(QVServerSessionAnswers answers);
  static void reset() { install({}); }

  static Ref<NSString> userID();
  static Ref<NSString> token();
  static Ref<NSString> encryptedDeviceID(const Ref<NSString>& timestamp);
};
