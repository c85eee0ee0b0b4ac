// The commands that open PDF books.
#pragma once

#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {

// The PDF form of a command for a book that is a PDF, else null.
CommandFn FindPdfCommand(const char* name, const char* path);

}  // namespace sorvel_cli
