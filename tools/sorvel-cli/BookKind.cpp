#include "tools/sorvel-cli/BookKind.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace sorvel_cli {
namespace {

// A PDF header may follow some leading junk; readers look this far.
constexpr size_t kPdfHeaderWindow = 1024;

bool IsEpubArchive(IQvArchive* archive) {
  return archive && (archive->FindEntry("META-INF/container.xml", 0) >= 0 ||
                     archive->FindEntry("mimetype", 0) >= 0);
}

BookKind Detect(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return BookKind::kMissing;
  if (S_ISDIR(st.st_mode)) {
    std::unique_ptr<IQvArchive> folder(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, path));
    return IsEpubArchive(folder.get()) ? BookKind::kEpubFolder : BookKind::kOther;
  }
  FILE* file = std::fopen(path, "rb");
  if (!file) return BookKind::kMissing;
  char head[kPdfHeaderWindow];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got >= 4 && std::memcmp(head, "PK", 2) == 0) {
    std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path));
    if (IsEpubArchive(zip.get())) return BookKind::kEpubZip;
    if (zip) return BookKind::kOther;
  }
  if (std::string(head, got).find("%PDF-") != std::string::npos) return BookKind::kPdf;
  return BookKind::kText;
}

}  // namespace

BookKind DetectBookKind(const char* path) {
  // A command asks several times for its one book (dispatch, then every
  // book object it opens); a zip's directory is read once.
  static std::mutex lock;
  static std::string lastPath;
  static BookKind lastKind = BookKind::kMissing;
  if (!path) return BookKind::kMissing;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (lastKind != BookKind::kMissing && lastPath == path) return lastKind;
  }
  const BookKind kind = Detect(path);
  std::lock_guard<std::mutex> hold(lock);
  lastPath = path;
  lastKind = kind;
  return kind;
}

}  // namespace sorvel_cli
