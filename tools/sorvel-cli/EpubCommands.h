#pragma once

#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {

// pages, render and page-text when the book is an EPUB; else null.
CommandFn FindEpubCommand(const char* name, const char* path);

}  // namespace sorvel_cli
