// Every test of this library runs with the engine's tables built.
#include "Engine/Epub/Html/HtmlTestUtil.h"

namespace {
const ::testing::Environment* const kTables =
    ::testing::AddGlobalTestEnvironment(new qve_html_test::TablesEnvironment);
}  // namespace
