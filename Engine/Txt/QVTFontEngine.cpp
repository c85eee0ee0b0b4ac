#include "Engine/Txt/QVTFontEngine.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

// Serialises every change of the engine's registrations and defaults.
std::mutex gMutex;
// Swapped under gMutex; read without it by the drawing and lookup paths.
std::atomic<IQVFontEngineLite*> gEngine{nullptr};
// Written and read from any thread without a lock.
std::atomic<bool> gUseBookStyle{false};
std::atomic<bool> gGBToBig5{false};

bool FileExists(const wchar_t* path) {
  UnicodeString wide(path);
  struct stat st;
  const char* utf8 = wide.GetUtf8();
  return utf8 != nullptr && stat(utf8, &st) == 0 && S_ISREG(st.st_mode);
}

struct ExitCleanup {
  ~ExitCleanup() { delete gEngine.exchange(nullptr); }
} gExitCleanup;

}  // namespace

namespace QVTFontEngine {

int32_t Create() {
  IQVFontEngineLite* engine = CreateFontEngineLite(nullptr);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    IQVFontEngineLite* old = gEngine.exchange(engine);
    if (old != engine) delete old;
  }
  if (engine == nullptr) return 0;
  engine->Initialize();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (FileExists(kDefaultFamilyFile)) engine->RegisterFontFile(kDefaultFamily, kDefaultFamilyFile);
    engine->SetCharsetFont(kDefaultFamily, 134);
  }
  {
    std::lock_guard<std::mutex> lock(gMutex);
    engine->SetCharsetFont(kDefaultFamily, 0);
  }
  return 1;
}

void Destroy() {
  std::lock_guard<std::mutex> lock(gMutex);
  delete gEngine.exchange(nullptr);
}

IQVFontEngineLite* Get() { return gEngine.load(); }

int32_t RegisterFont(const wchar_t* family, const wchar_t* path) {
  if (family == nullptr || path == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr && e->RegisterFontFile(family, path) ? 1 : 0;
}

int32_t UnregisterFont(const wchar_t* family) {
  if (family == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr && e->UnregisterFont(family) ? 1 : 0;
}

int32_t SetDefaultFont(const wchar_t* family, int32_t charset) {
  if (family == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr && e->SetCharsetFont(family, static_cast<uint32_t>(charset)) ? 1 : 0;
}

int32_t SetBackupFont(const wchar_t* family) {
  if (family == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr && e->SetDefaultFont(family) ? 1 : 0;
}

const wchar_t* GetDefaultFontName(int32_t charset) {
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr ? e->GetFontForCharset(static_cast<uint32_t>(charset)) : nullptr;
}

const wchar_t* GetBackupFontName() {
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr ? e->GetDefaultFont() : nullptr;
}

const wchar_t* FindFontFile(const wchar_t* family) {
  IQVFontEngineLite* e = gEngine.load();
  return e != nullptr && family != nullptr ? e->FindFontFile(family, 0) : nullptr;
}

bool UseBookStyle() { return gUseBookStyle.load(std::memory_order_relaxed); }
bool GBToBig5() { return gGBToBig5.load(std::memory_order_relaxed); }
void SetUseBookStyle(bool flag) { gUseBookStyle.store(flag, std::memory_order_relaxed); }
void SetGBToBig5(bool flag) { gGBToBig5.store(flag, std::memory_order_relaxed); }

}  // namespace QVTFontEngine
