#pragma once

#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {

// pages, render, page-text and find when the book is an EPUB; else null.
CommandFn FindEpubCommand(const char* name, const char* path);
int RunEpubFind(int argc, char** argv);

}  // namespace sorvel_cli
