// Makes the reader's own pages in every reading panel; each page asks its
// panel's reading view what it needs (writing mode, line gap, spreads).
#pragma once

namespace ReadingPageFactory {
// Sets the panels' page factory; a second call changes nothing.
void install();
// Back to the panels' plain pages.
void uninstall();
}  // namespace ReadingPageFactory
