// The process-wide registry of font files for the PDF page renderer: which
// file serves a family, a default family and file per key (charset codes in
// practice), families known to be missing, and named in-memory font data.
// Names and paths are NUL-terminated UCS-4 wide strings.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

// Font bytes registered under a name; owned by the registry until it dies.
struct QV_MEMORY_FONT {
  uint8_t* data;
  uint32_t size;
  UnicodeString name;
};

class IQVFontManager {
 public:
  virtual ~IQVFontManager() = default;
  // Writes the family callers are to use for the name; non-zero when that
  // replaces the given one.
  virtual int32_t GetCanonicalFamily(const wchar_t* name, UnicodeString* out) = 0;
  virtual int32_t FindFamilyInLists(const wchar_t* name, UnicodeString* out) = 0;
  // 134 when a code point of the name is above U+4DFF, else 0.
  virtual int32_t GetCharsetOfFamily(const wchar_t* name) = 0;
  // Maps the built-in families to files of root + "Resource/Font/" (root ends
  // with a separator); flag non-zero adds the standard PDF font substitutes.
  // Existing mappings are kept.
  virtual void AddFontFolder(const wchar_t* root, int32_t flag) = 0;
  // 1 with the path of the file serving the family, else 0. matched (may be
  // null) receives the family itself on an exact hit, null on a hit by the
  // file's base name.
  virtual int32_t GetFontFile(const wchar_t* family, UnicodeString* path,
                              const wchar_t** matched) = 0;
  virtual int32_t GetFamilyAliases(const wchar_t* family, std::vector<UnicodeString>* out) = 0;
  virtual int32_t SetFamilyFile(const wchar_t* family, const wchar_t* path) = 0;
  // 1 when the family resolves to a file and is stored under the key.
  virtual int32_t SetDefaultFont(const wchar_t* family, int32_t key) = 0;
  // Valid until the key's entry is replaced or the registry dies; null when
  // the key is not set.
  virtual const wchar_t* GetDefaultFamily(int32_t key) = 0;
  virtual const wchar_t* GetDefaultFile(int32_t key) = 0;
  // Copies the bytes once per name; a second call answers the first record.
  virtual const QV_MEMORY_FONT* AddMemoryFont(const wchar_t* name, const uint8_t* data,
                                              uint32_t size) = 0;
  virtual bool HasMemoryFont(const wchar_t* name) = 0;
  virtual const QV_MEMORY_FONT* GetMemoryFont(const wchar_t* name) = 0;
};

// A new empty registry; the caller deletes it.
IQVFontManager* CreateFontManager();
