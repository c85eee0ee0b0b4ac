// The app's sandbox: the device folder that holds the app's home (with
// Documents, Library, Library/Caches, Library/Preferences and tmp) and, apart
// from it, the keychain. Files named by outside data (books, server answers,
// archives) are joined to a folder only through confinedPath.
#pragma once

#include <functional>
#include <string>

#include "Platform/Foundation/Header/NSString.h"

class Sandbox {
 public:
  // The device folder. Until set it is $SORVEL_SANDBOX, else a folder of
  // this process under the system's temporary folder, removed at exit.
  static std::string root();
  // Moves to another device folder, as a relaunch does: cached state (user
  // defaults, keychain) is written out and dropped, and read again on use.
  static void setRoot(const std::string& path);
  // Writes out and drops cached state; the next use reads the files again.
  static void relaunch();
  // Called by relaunch (the defaults and keychain stores register here).
  static void addRelaunchHook(std::function<void()> hook);

  static std::string homeDirectory();         // root/Home
  static std::string documentsDirectory();    // home/Documents
  static std::string libraryDirectory();      // home/Library
  static std::string cachesDirectory();       // home/Library/Caches
  static std::string preferencesDirectory();  // home/Library/Preferences
  static std::string temporaryDirectory();    // home/tmp
  static std::string keychainDirectory();     // root/Keychain (0700)

  // folder + "/" + name when name is a relative path that stays inside
  // folder: nil for an absolute name, a ".." component, a NUL or "\", or a
  // path whose existing part leads out of folder through a symbolic link.
  static Ref<NSString> confinedPath(const Ref<NSString>& folder, const Ref<NSString>& name);
};

Ref<NSString> NSHomeDirectory();
Ref<NSString> NSTemporaryDirectory();
