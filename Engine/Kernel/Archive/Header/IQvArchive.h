// Containers of named entries: ZIP files, folder trees, Palm databases and
// ZIP files read lazily through a positional reader. Each entry comes out as
// a stream over the archive's own clone of the source.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

// Archive type codes (GetArchiveType and the factories). 1 names no archive.
enum QvArchiveType : int32_t {
  QV_ARCHIVE_ZIP = 0,
  QV_ARCHIVE_FOLDER = 2,
  QV_ARCHIVE_PDB = 3,
  QV_ARCHIVE_STREAMZIP = 4,
};

// Result codes of the archive operations.
enum QvArchiveResult : int32_t {
  QV_ARCHIVE_OK = 0,
  QV_ARCHIVE_FAIL = 1,
  QV_ARCHIVE_BADARG = 5,
  QV_ARCHIVE_NOTSUPPORTED_STREAM = 7,  // SetEntryData/SaveAs of the streaming ZIP
  QV_ARCHIVE_NOTSUPPORTED = 5000,      // SetEntryData/SaveAs of folder and Palm archives
};

// Entries are addressed by a zero-based index; names are the stored bytes
// ('/' separates, a trailing '/' marks a folder). Buffers and streams handed
// out belong to the caller; buffers are freed with free().
class IQvArchive {
 public:
  // Releases the entries and the source.
  virtual ~IQvArchive() = default;
  virtual int32_t GetArchiveType() = 0;
  // The folder archive rescans its tree and answers 1; the others answer 0.
  virtual int32_t Refresh() = 0;
  // Always 0.
  virtual int32_t Reserved4() = 0;
  // Keeps at most 255 bytes of the text; nothing reads it back.
  virtual void Reserved5(const char* text) = 0;
  // Number of entries; the factories never hand out an archive with -1.
  virtual int32_t GetEntryCount() = 0;
  // A malloc'ed NUL-terminated copy of the name, or null.
  virtual char* GetEntryName(int32_t index) = 0;
  // Decoded size; -1 for an invalid index (ZIP and Palm: also for a folder).
  virtual int64_t GetEntrySize(int32_t index) = 0;
  // A new stream in state 2 over the entry, or null. Open it with mode 3.
  virtual IQvStream* OpenEntry(int32_t index) = 0;
  // The whole decoded entry (GetEntrySize bytes) followed by at least one
  // zero byte, malloc'ed; null on failure.
  virtual uint8_t* ReadEntry(int32_t index) = 0;
  virtual bool IsFileEntry(int32_t index) = 0;
  // First entry with exactly that name (ASCII case folded when ignoreCase is
  // set), or -1.
  virtual int32_t FindEntry(const char* name, int32_t ignoreCase) = 0;
  // Replaces the entry's content for a later SaveAs; the data is borrowed
  // and must outlive the SaveAs.
  virtual int32_t SetEntryData(const void* data, int32_t length, int32_t index) = 0;
  // Writes the archive as a new ZIP file at path (system encoding).
  virtual int32_t SaveAs(const char* path) = 0;
};

// Factories: a new archive owned by the caller, or null when it cannot open.
// Type 2 takes a folder path; type 4 reads the file through a positional
// reader; types 0 and 3 read it through a file stream.
IQvArchive* CreateArchiveFromPath(int32_t type, const char* path);
IQvArchive* CreateArchive(int32_t type, const UnicodeString& path);
// Types 0 and 3 over a ready (not open) stream, which the archive takes over
// in every case, also when the answer is null.
IQvArchive* CreateArchiveOnStream(int32_t type, IQvStream* stream);
