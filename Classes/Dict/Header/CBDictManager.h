// The dictionaries on the device: dictd files in the user's
// "Dictionaries" folder and in the system's dictd folder. Files open on
// first use and stay open; a word is looked up in every dictionary that is
// switched on, exact first, then case-folded. Nothing is downloaded, so
// suspending and resuming have no task to act on. Main thread, except
// lookup, which takes the manager's lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Dict/Header/DictdFile.h"
#include "Platform/Foundation/Header/Foundation.h"

struct CBDictInfo {
  std::string key;   // "user:name" or "system:name": what the switch is kept under
  std::string name;  // the dictionary's short name, else the file's
  std::string base;  // the path without ".index"
  bool system = false;
  bool enabled = true;
  bool broken = false;  // its files were refused
};

struct CBDictResult {
  std::string dictionary;
  std::string text;
};

class CBDictManager : public NSObject {
  NS_CLASS(CBDictManager, NSObject)
 public:
  static Ref<CBDictManager> defaultDictManager();

  // The user's folder ("Documents/Dictionaries") and the system's
  // ("/usr/share/dictd"); set apart for tests.
  std::string userFolder() const;
  void setUserFolder(const std::string& path);
  std::string systemFolder() const;
  void setSystemFolder(const std::string& path);

  // Scans both folders again (files opened before are kept).
  void reload();
  std::vector<CBDictInfo> dictionaries();
  void setDictionary_enabled(const std::string& key, bool enabled);

  // Every entry of the word in the switched-on dictionaries; with
  // systemOnly, the system folder's only.
  std::vector<CBDictResult> lookupWord(const std::string& utf8, bool systemOnly = false);

  void suspendAllTasks() { suspended_ = true; }
  void resumeAllsuspendedTasks() { suspended_ = false; }
  bool isSuspended() const { return suspended_; }

 private:
  struct Slot {
    CBDictInfo info;
    std::shared_ptr<Dictd::File> file;
    bool tried = false;
  };
  void scanLocked();
  void openLocked(Slot& slot);
  std::recursive_mutex mutex_;
  std::string userFolder_, systemFolder_;
  bool foldersSet_ = false, scanned_ = false, suspended_ = false;
  std::vector<Slot> slots_;
};
