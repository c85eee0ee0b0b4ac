// Image-segment reflow reads scanned pages through the page-image analyser:
// installing it makes mode 2 cut text lines instead of taking whole pages.
#pragma once

// Sets the process's reflow page analyser to this library's; idempotent.
void InstallReflowPageAnalyzer();
