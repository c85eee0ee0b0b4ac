#pragma once
// The EPUB engine's process-wide font engine, in which the host registers
// its fonts (every book's own font engine stands in front of it), and the
// pool of typesetting font engines that layout runs borrow.
#include <cstdint>
#include <mutex>

class IQVFontEngineLite;
class ILigareFontEngine;

class QVEFontEngine {
 public:
  // Engines kept alive between layout runs; more concurrent runs get
  // engines of their own.
  static constexpr int kPoolSize = 5;
  // The family of symbol characters.
  static constexpr const wchar_t* kSymbolFamily = L"QV-SYMBOL";

  // Creates the global engine and an empty pool; true when they exist.
  static bool Create();
  // Deletes the global engine and every pooled engine, in use or not.
  static void Destroy();

  // The global engine, or null.
  static IQVFontEngineLite* Get();
  // The default font of a charset, the fallback family, the file of a
  // registered family: pointers into the global engine, or null.
  static const wchar_t* GetDefaultFontName(uint32_t charset);
  static const wchar_t* GetBackupFontName();
  static const wchar_t* FindFont(const wchar_t* family);
  // "QV-SYMBOL" once the host has registered a font of that family.
  static const wchar_t* GetSymbolFontName();

  // An engine for one layout run, given back with ReleaseTypographyEngine
  // on every path. Mode and resolution apply only to an engine made now.
  static ILigareFontEngine* AcquireTypographyEngine(int32_t fontMode, int32_t resolution);
  // 0 for null, else 1; an engine from outside the pool is deleted.
  static int32_t ReleaseTypographyEngine(ILigareFontEngine* engine);

  // Serialises the entry points that change the global engine.
  static std::mutex& FontEngineMutex();
};
