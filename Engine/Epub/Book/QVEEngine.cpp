#include "Engine/Epub/Book/Header/QVEEngine.h"

#include <mutex>
#include <new>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Book/QVEEngineState.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

// Start and stop run under one mutex; the count never goes below 0, so a
// stop without a start cannot make a later start and stop pair leave the
// engine running, nor a later start build it twice.
std::mutex g_startMutex;
int32_t g_startCount = 0;
int32_t g_startupRuns = 0;
bool g_started = false;
WordSegHandle g_wordSegmenter = nullptr;
bool g_htmlTablesBuilt = false;
bool g_cssNameTablesBuilt = false;
bool g_keywordTablesBuilt = false;

void StartEngine(const wchar_t* resourceDirectory) {
  // Kept for the style sheets' file:// and res:// font sources.
  QVEEngineState::SetResourceDirectory(resourceDirectory);
  // 1. The XML library.
  InitXmlLibrary();
  // 2. The typesetting core, with the resource directory (result ignored).
  LG_Initialize(resourceDirectory);
  // Formula pieces of chapters lay out through the formula engine.
  LG_InstallFormulaLayout();
  // Gallery and callout elements show their parts on flexible pages.
  QVEFlexPage::InstallNodePageMaker();
  // 3. The CSS colour table (it keeps its own built flag).
  if (!QVECSSColors::IsBuilt()) QVECSSColors::BuildTable();
  // 4. The HTML entity table (it keeps its own built flag).
  if (!QVEHTMLEntities::IsBuilt()) QVEHTMLEntities::BuildTable();
  // 5. The HTML tag, attribute, input-type and class tables.
  if (!g_htmlTablesBuilt) {
    QVEHTMLTags::BuildTable();
    QVEHTMLAttributes::BuildTable();
    QVEHTMLInputTypes::BuildTable();
    QVEHTMLTags::BuildBlockClassTable();
    QVEHTMLTags::BuildObjectClassTable();
    g_htmlTablesBuilt = true;
  }
  // 6. The CSS property-name, at-rule and media-feature tables.
  if (!g_cssNameTablesBuilt) {
    QVECSSPropertyNames::BuildTable();
    QVECSSAtRules::BuildTable();
    QVECSSMediaFeatures::BuildTable();
    g_cssNameTablesBuilt = true;
  }
  // 7. The CSS keyword tables.
  if (!g_keywordTablesBuilt) {
    QVECSSKeywords::BuildTables();
    g_keywordTablesBuilt = true;
  }
  // 8. The global EPUB font engine and the empty typesetting-engine pool
  //    (without it the font entry points answer 0).
  QVEFontEngine::Create();
  // 9. The dictionary word segmenter (result ignored).
  LoadWordSegmentDict(UnicodeString(resourceDirectory), &g_wordSegmenter);
  // Word expansion in chapters narrows CJK runs with it.
  QVEHTMLSetWordSegmenter(&g_wordSegmenter);
  g_started = true;
  ++g_startupRuns;
}

void StopEngine() {
  // 1. The word segmenter.
  QVEHTMLSetWordSegmenter(nullptr);
  FreeWordSegmentDict(&g_wordSegmenter);
  // 2. The global font engine and every pooled typesetting font engine.
  QVEFontEngine::Destroy();
  // 3. The CSS colour table and its flag.
  QVECSSColors::ClearTable();
  // 4. The HTML entity table and its flag.
  QVEHTMLEntities::ClearTable();
  // 5. The HTML tag, attribute, input-type and class tables.
  QVEHTMLTags::ClearTables();
  QVEHTMLAttributes::ClearTable();
  QVEHTMLInputTypes::ClearTable();
  g_htmlTablesBuilt = false;
  // 6. The CSS property-name table (and the at-rule list, which a second
  //    start would otherwise fill twice); the media-feature table keeps its
  //    entries, which a rebuild replaces.
  QVECSSPropertyNames::ClearTable();
  QVECSSAtRules::ClearTable();
  g_cssNameTablesBuilt = false;
  // 7. The CSS keyword tables.
  QVECSSKeywords::ClearTables();
  g_keywordTablesBuilt = false;
  // 8. The typesetting core.
  LG_Uninitialize();
  // 9. The XML library.
  CleanupXmlLibrary();
  QVEEngineState::ClearResourceDirectory();
  g_started = false;
}

}  // namespace

namespace qve_engine {

int32_t StartCount() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  return g_startCount;
}

int32_t StartupRuns() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  return g_startupRuns;
}

bool IsStarted() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  return g_started;
}

}  // namespace qve_engine

extern "C" {

int32_t QVE_Initialize(const wchar_t* resourceDirectory) {
  std::lock_guard<std::mutex> lock(g_startMutex);
  if (g_startCount++ > 0) return 1;
  StartEngine(resourceDirectory);
  return 1;
}

int32_t QVE_Destroy() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  if (g_startCount <= 0) return 0;
  const int32_t before = g_startCount--;
  if (before == 1) StopEngine();
  return 1;
}

IQVEBook* QVE_OpenBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory) {
  if (!path || !*path) return nullptr;
  auto* book = new (std::nothrow) QVEBook(workingDirectory);
  if (!book) return nullptr;
  if (book->Open(path, archiveKind) != 0) {
    delete book;
    return nullptr;
  }
  return book;
}

IQVEBook* QVE_OpenFictionBook(const wchar_t* path, int32_t archiveKind,
                              const wchar_t* workingDirectory, int32_t serialFlag,
                              const QVE_FICTION_TOCINFO* toc, const char* tocText,
                              const QVE_FICTION_EXTINFO* ext) {
  return new (std::nothrow)
      QVEBook(path, archiveKind, workingDirectory, serialFlag, toc, tocText, ext);
}

int32_t QVE_RegisterFont(const wchar_t* family, const wchar_t* path) {
  if (!family || !path) return 0;
  std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  return engine && engine->RegisterFontFile(family, path) ? 1 : 0;
}

int32_t QVE_RegisterFontFamily(const QV_FONT_LIST_RECORD* records, int32_t count) {
  if (!records || count <= 0) return 0;
  std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  return engine && engine->RegisterFontList(records, count) ? 1 : 0;
}

int32_t QVE_UnregisterFont(const wchar_t* family) {
  if (!family) return 0;
  std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  return engine && engine->UnregisterFont(family) ? 1 : 0;
}

int32_t QVE_SetDefaultFont(const wchar_t* family, uint32_t charset) {
  if (!family) return 0;
  std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  return engine && engine->SetCharsetFont(family, charset) ? 1 : 0;
}

int32_t QVE_SetBackupFont(const wchar_t* family) {
  if (!family) return 0;
  std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  return engine && engine->SetDefaultFont(family) ? 1 : 0;
}

bool QVE_FontCoversText(const wchar_t* family, const wchar_t* text) {
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  if (!family || !text || !engine) return false;
  bool rendered = false;
  for (const wchar_t* p = text; *p; ++p) {
    switch (*p) {
      case L'\t': case L'\n': case L'\v': case L'\f': case L'\r': case L' ':
        continue;
      default:
        break;
    }
    QV_GLYPH_MASK mask{};
    double x = 0, y = 0;
    if (!engine->RenderGlyph(static_cast<uint32_t>(*p), family, 16, QV_FONT_REGULAR,
                             QV_GLYPH_AA_UNHINTED, &mask, &x, &y, true, nullptr))
      return false;
    engine->FreeGlyph(&mask);
    rendered = true;
  }
  return rendered;
}

int32_t QVE_CloseBook(IQVEBook* book) {
  delete book;
  return 1;
}

}  // extern "C"
