// The PDF engine's start and stop, fonts and documents.
#include <cstring>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CMYKConverter.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

int32_t gStartCount = 0;
IQVFontManager* gFontManager = nullptr;
ThreadMediatorManager* gMediators = nullptr;
// The PDF engine's own segmenter: stopping frees only this one.
WordSegHandle gWordSeg = nullptr;
UnicodeString* gResourceDir = nullptr;

}  // namespace

WordSegCell** PdfWordSegmenter() { return &gWordSeg; }

std::mutex& PdfWordSegmentMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

bool ThreadMediatorManager::Register(const void* key, IThreadMediator* mediator) {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_.emplace(key, mediator).second;
}

bool ThreadMediatorManager::Unregister(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  delete it->second;
  map_.erase(it);
  return true;
}

IThreadMediator* ThreadMediatorManager::Find(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_.find(key);
  return it != map_.end() ? it->second : nullptr;
}

bool ThreadMediatorManager::Contains(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map_.find(key);
  return it != map_.end() && it->second != nullptr;
}

int32_t ThreadMediatorManager::Barrier() {
  std::lock_guard<std::mutex> lock(mutex_);
  return 0;
}

int32_t QVP_Initialize(const wchar_t* resourceDirectory) {
  int32_t before = gStartCount++;
  if (before > 0) return 0;
  gFontManager = CreateFontManager();
  UnicodeString dir;
  if (resourceDirectory != nullptr) {
    dir = UnicodeString(resourceDirectory);
  } else {
    char buffer[1024] = {};
    GetExecutableDir(buffer, sizeof(buffer));
    dir.SetUtf8(buffer);
  }
  if (gResourceDir == nullptr) {
    gResourceDir = new UnicodeString(dir);
    SetPdfResourceDir(dir);
  }
  gMediators = new ThreadMediatorManager;
  LG_Initialize(gResourceDir->GetBuffer());
  UnicodeString wordSegDir;
  if (resourceDirectory != nullptr) wordSegDir = UnicodeString(resourceDirectory);
  LoadWordSegmentDict(wordSegDir, &gWordSeg);
  return 0;
}

int32_t QVP_Destroy() {
  if (--gStartCount != 0) return 0;
  FreeWordSegmentDict(&gWordSeg);
  QVP_ReleaseEncodingCaches(&PdfEncodingMutex());
  delete gFontManager;
  gFontManager = nullptr;
  delete gMediators;
  gMediators = nullptr;
  LG_Uninitialize();
  return 0;
}

void QVP_ReleaseEncodingCaches(std::mutex* mutex) {
  if (mutex == nullptr) return;
  std::lock_guard<std::mutex> lock(*mutex);
  // The code-page converter and the legacy code maps; the CMap, glyph-list
  // and image caches join here with their readers.
  ReleaseCodePageCaches();
  // Waits for a table conversion in progress; the next one loads anew.
  CMYKConverter::ReleaseShared();
}

int32_t QVP_RegisterFont(const wchar_t* family, const wchar_t* path) {
  if (gFontManager != nullptr && family != nullptr && path != nullptr)
    gFontManager->SetFamilyFile(family, path);
  return 0;
}

int32_t QVP_SetGBToBig5(int32_t /*on*/) { return 3; }

int32_t QVP_OpenDoc(IQVPDoc** out) {
  if (gStartCount <= 0) return QVP_NOT_STARTED;
  if (out == nullptr) return QVP_FAILED;
  *out = new DLDoc;
  return 0;
}

int32_t QVP_CloseDoc(IQVPDoc** doc) {
  if (doc != nullptr && *doc != nullptr) {
    delete *doc;
    *doc = nullptr;
  }
  return 0;
}

IQVFontManager* QVP_GetFontManager() { return gFontManager; }
IThreadMediatorManager* QVP_GetThreadMediatorManager() { return gMediators; }
int32_t QVP_GetStartCount() { return gStartCount; }
