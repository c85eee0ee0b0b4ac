#pragma once

#include <functional>

#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/PageOptions.h"

class IQVEPage;

namespace sorvel_cli {

// pages, render, page-text and find when the book is an EPUB; else null.
CommandFn FindEpubCommand(const char* name, const char* path);
int RunEpubFind(int argc, char** argv);
// Starts the engine, lays the book out up to page NUMBER (from 1 over the
// whole book), builds that page's elements and hands it to use; use's
// answer is the exit status.
int WithEpubPage(const char* path, const PageOptions& o, long number,
                 const std::function<int(IQVEPage*)>& use);

}  // namespace sorvel_cli
