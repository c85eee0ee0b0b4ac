// Tells the kind of a book from its content, so that every command opens a
// path with the engine that reads it.
#pragma once

namespace sorvel_cli {

enum class BookKind {
  kMissing,     // no such file or folder, or unreadable
  kEpubZip,     // a ZIP file with an EPUB container or mimetype
  kEpubFolder,  // a folder with an EPUB container or mimetype
  kPdf,         // "%PDF-" near the start
  kText,        // any other file
  kOther,       // a folder or ZIP file that is no EPUB
};

BookKind DetectBookKind(const char* path);

}  // namespace sorvel_cli
