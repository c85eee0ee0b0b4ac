#include "Classes/Reader/View/Header/ReadingView.h"

// Parts of the view that land with the page loader, selection, hit tests
// and highlights; idle until then.

void ReadingView::reHighLightString() {}
void ReadingView::fadeOutTempView() {}
void ReadingView::selectNoRect() {}
int64_t ReadingView::firstComicFrame() { return -1; }
