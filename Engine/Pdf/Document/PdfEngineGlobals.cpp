#include "Engine/Pdf/Header/PdfEngineGlobals.h"

#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

struct ResourceDir {
  std::mutex mutex;
  std::string utf8;
};

ResourceDir& Dir() {
  static ResourceDir* dir = new ResourceDir;
  return *dir;
}

}  // namespace

void SetPdfResourceDir(const UnicodeString& dir) {
  UnicodeString copy(dir);
  const char* utf8 = copy.GetUtf8();
  std::lock_guard<std::mutex> lock(Dir().mutex);
  Dir().utf8 = utf8 != nullptr ? utf8 : "";
}

std::string GetPdfResourceRoot() {
  std::lock_guard<std::mutex> lock(Dir().mutex);
  return Dir().utf8;
}

std::mutex& PdfEncodingMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
