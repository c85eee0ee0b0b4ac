#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"

#include <mutex>

namespace {

// Start and stop write it while books of other hosts may read it.
std::mutex g_lock;

UnicodeString& Directory() {
  static UnicodeString* directory = new UnicodeString();  // never destroyed: read at any exit
  return *directory;
}

}  // namespace

namespace QVEEngineState {

void SetResourceDirectory(const wchar_t* directory) {
  std::lock_guard<std::mutex> guard(g_lock);
  Directory() = directory ? directory : L"";
}

void ClearResourceDirectory() {
  std::lock_guard<std::mutex> guard(g_lock);
  Directory().Clear();
}

UnicodeString GetResourceDirectory() {
  std::lock_guard<std::mutex> guard(g_lock);
  return Directory();
}

}  // namespace QVEEngineState
