// The EPUB book wrapper's state, shared by its two source files. Everything
// here is read and written under guard->mutex, the parse lock.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"

struct QVEBookWrapper::State {
  QVEBookGuardRef guard = std::make_shared<QVEBookGuard>();
  bool fiction = false;
  CGRect pageBox = CGRectZero;
  QVE_PARSER_OPTION option{};
  QVE_PARSER_OPTION optionFullScreen{};
  std::deque<Ref<QVEPageWrapper>> pages;  // newest first
  std::vector<int64_t> chapters;          // in parsing order
  // Every page wrapper made, by chapter, for as long as anyone holds it.
  std::map<int64_t, std::vector<Weak<QVEPageWrapper>>> handed;
  Ref<NSString> fictionFolder;
  Ref<NSArray> fictionIDs;
  Ref<NSArray> fictionPaths;
  Ref<FictionDetailInfo> detail;
};

using QVEParseLock = std::lock_guard<std::recursive_mutex>;
