// Inside the library: book files in Documents and names from outside.
#pragma once

#include "Classes/Library/Header/BookManagerHost.h"

namespace library_files {

// The file of that name inside Documents; nil for a name that would leave it.
Ref<NSString> documentsFile(const Ref<BookManagerHost>& host, const Ref<NSString>& name);
// A name from outside made one plain file name: the last path component
// (either slash), no control characters, no leading dots or blanks, at
// most 200 bytes of UTF-8 with the extension kept; nil when nothing is left.
Ref<NSString> sanitizedFileName(const Ref<NSString>& name);
// Puts the file at tempPath into folder under name, or "name (2).ext",
// "name (3).ext"... when the name is taken; never over an existing file.
// Answers the name used, nil on failure (the temporary file is gone).
Ref<NSString> moveIntoFolderUnderFreeName(const Ref<NSString>& tempPath, const Ref<NSString>& folder,
                                          const Ref<NSString>& name);
// A new path in the temporary folder.
Ref<NSString> temporaryPath(const Ref<NSString>& extension);
// Copies a regular file as cp does (no sync); NO when it cannot.
bool copyFile(const Ref<NSString>& from, const Ref<NSString>& to);
// Makes the folder and those above it unless it is there.
void ensureFolder(const Ref<NSString>& folder);

}  // namespace library_files
