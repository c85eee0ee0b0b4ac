#include "Classes/Reader/View/Header/ReadingView.h"

// Parts of the view that land with the page loader; idle until then.

void ReadingView::tryLoadAllImageWithAsync(bool) {}
