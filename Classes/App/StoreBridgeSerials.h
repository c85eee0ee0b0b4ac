// The store pages' serial commands as the shell answers them.
#pragma once

struct QVJavaScriptApiAnswers;

namespace StoreBridgeSerials {
// Sets the serial answers: details, chapter files, chapter downloads and
// the detail refresh.
void addTo(QVJavaScriptApiAnswers& answers);
}  // namespace StoreBridgeSerials
