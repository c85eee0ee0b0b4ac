#include <new>

#include "Engine/Kernel/Archive/FolderArchive.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Archive/PdbArchive.h"
#include "Engine/Kernel/Archive/StreamZipArchive.h"
#include "Engine/Kernel/Archive/ZipArchive.h"
#include "Engine/Kernel/Stream/Header/IQvInputStream.h"

// The factories hand out only archives that opened.
static IQvArchive* KeepIfOpen(IQvArchive* archive) {
  if (archive != nullptr && archive->GetEntryCount() < 0) {
    delete archive;
    return nullptr;
  }
  return archive;
}

IQvArchive* CreateArchiveOnStream(int32_t type, IQvStream* stream) {
  switch (type) {
    case QV_ARCHIVE_ZIP: {
      auto* archive = new (std::nothrow) ZipArchive(stream);
      if (archive == nullptr) delete stream;
      return KeepIfOpen(archive);
    }
    case QV_ARCHIVE_PDB: {
      auto* archive = new (std::nothrow) PdbArchive(stream);
      if (archive == nullptr) delete stream;
      return KeepIfOpen(archive);
    }
    default:
      delete stream;
      return nullptr;
  }
}

IQvArchive* CreateArchiveFromPath(int32_t type, const char* path) {
  if (type > QV_ARCHIVE_STREAMZIP) return nullptr;
  if (type == QV_ARCHIVE_FOLDER) {
    if (path == nullptr || *path == '\0') return nullptr;
    return KeepIfOpen(new (std::nothrow) FolderArchive(path));
  }
  if (type == QV_ARCHIVE_STREAMZIP) {
    IQvInputStream* input = CreateFileInputStream(path);
    auto* archive = new (std::nothrow) StreamZipArchive(input);
    if (archive == nullptr) delete input;
    return KeepIfOpen(archive);
  }
  // Entries read through clones of the source: one open file serves them.
  return CreateArchiveOnStream(type, CreateSharedFileStream(path));
}

IQvArchive* CreateArchive(int32_t type, const UnicodeString& path) {
  UnicodeString copy(path);
  return CreateArchiveFromPath(type, copy.GetSysString());
}
