#include "Engine/Epub/Base/Header/QVEFontEngine.h"

#include <atomic>
#include <new>
#include <string>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

namespace {

// Both live from program load to its end.
std::mutex gFontEngineMutex;
std::mutex gPoolMutex;

// Set and cleared under both mutexes; read without them.
std::atomic<IQVFontEngineLite*> gEngine{nullptr};
bool gCreated = false;
std::wstring gSymbolFamily;

// Under the pool mutex.
ILigareFontEngine* gPool[QVEFontEngine::kPoolSize] = {};
bool gInUse[QVEFontEngine::kPoolSize] = {};

}  // namespace

std::mutex& QVEFontEngine::FontEngineMutex() { return gFontEngineMutex; }

bool QVEFontEngine::Create() {
  std::lock_guard<std::mutex> engineLock(gFontEngineMutex);
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  if (gCreated) return true;
  IQVFontEngineLite* engine = nullptr;
  try {
    engine = CreateFontEngineLite(nullptr);
    if (!engine) return false;
    gSymbolFamily = kSymbolFamily;
  } catch (const std::bad_alloc&) {
    delete engine;
    return false;
  }
  engine->Initialize();
  for (int i = 0; i < kPoolSize; ++i) {
    LG_DestroyFontEngineLite(gPool[i]);
    gPool[i] = nullptr;
    gInUse[i] = false;
  }
  gEngine.store(engine);
  gCreated = true;
  return true;
}

void QVEFontEngine::Destroy() {
  std::lock_guard<std::mutex> engineLock(gFontEngineMutex);
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  if (!gCreated) return;
  delete gEngine.exchange(nullptr);
  gSymbolFamily.clear();
  for (int i = 0; i < kPoolSize; ++i) {
    LG_DestroyFontEngineLite(gPool[i]);
    gPool[i] = nullptr;
    gInUse[i] = false;
  }
  gCreated = false;
}

IQVFontEngineLite* QVEFontEngine::Get() { return gEngine.load(); }

const wchar_t* QVEFontEngine::GetDefaultFontName(uint32_t charset) {
  IQVFontEngineLite* engine = Get();
  return engine ? engine->GetFontForCharset(charset) : nullptr;
}

const wchar_t* QVEFontEngine::GetBackupFontName() {
  IQVFontEngineLite* engine = Get();
  return engine ? engine->GetDefaultFont() : nullptr;
}

const wchar_t* QVEFontEngine::FindFont(const wchar_t* family) {
  IQVFontEngineLite* engine = Get();
  return engine && family ? engine->FindFontFile(family, 0) : nullptr;
}

const wchar_t* QVEFontEngine::GetSymbolFontName() {
  IQVFontEngineLite* engine = Get();
  if (!engine) return nullptr;
  if (!engine->FindFontFile(kSymbolFamily, 0) && !engine->FindFontData(kSymbolFamily, 0)) {
    return nullptr;
  }
  return kSymbolFamily;
}

ILigareFontEngine* QVEFontEngine::AcquireTypographyEngine(int32_t fontMode, int32_t resolution) {
  fontMode = ToLigareFontMode(fontMode);
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    // Without the engine started there is no pool: the engine is the
    // caller's for this run.
    for (int i = 0; gCreated && i < kPoolSize; ++i) {
      if (!gPool[i]) {
        gPool[i] = LG_CreateFontEngineLite(fontMode, resolution);
        if (!gPool[i]) return nullptr;
        gInUse[i] = true;
        return gPool[i];
      }
      if (!gInUse[i]) {
        gInUse[i] = true;
        return gPool[i];
      }
    }
  }
  return LG_CreateFontEngineLite(fontMode, resolution);
}

int32_t QVEFontEngine::ReleaseTypographyEngine(ILigareFontEngine* engine) {
  if (!engine) return 0;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    for (int i = 0; i < kPoolSize; ++i) {
      if (gPool[i] == engine) {
        // The run's books may close before the engine's next run.
        engine->DropFontData();
        gInUse[i] = false;
        return 1;
      }
    }
  }
  LG_DestroyFontEngineLite(engine);
  return 1;
}
