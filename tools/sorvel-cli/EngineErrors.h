// What the engine's result codes mean, for the error lines of the commands.
#pragma once

#include <cstdint>

#include "tools/sorvel-cli/BookKind.h"

namespace sorvel_cli {

// The kind of the book the command reads: codes mean different things to
// different engines.
void SetReportedKind(BookKind kind);
// The meaning of an engine code for that kind of book; null when there is
// none to add (1 only says that it failed).
const char* CodeMeaning(int32_t code);

}  // namespace sorvel_cli
