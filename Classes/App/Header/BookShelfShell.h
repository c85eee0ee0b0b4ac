// Gives the bookshelf page what it asks of the shell: view changes, the
// main screen's view, toolbar, page and scrolling, the navigation view.
#pragma once

namespace BookShelfShell {
// Installs the answers of the shared coordinator; once at start.
void install();
}  // namespace BookShelfShell
