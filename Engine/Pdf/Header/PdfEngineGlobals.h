// Engine-wide state of the PDF engine that its start sets and the rest reads.
#pragma once

#include <mutex>
#include <string>

class UnicodeString;
struct WordSegCell;

// The directory under which resource files lie ("<dir>/Resource/...").
void SetPdfResourceDir(const UnicodeString& dir);
// Its UTF-8 text; empty while not set.
std::string GetPdfResourceRoot();
// Guards the making and freeing of the process-wide encoding objects.
std::mutex& PdfEncodingMutex();
// The engine's own word segmenter slot (filled at start when the resource
// directory holds a dictionary) and the mutex that each use of it holds.
WordSegCell** PdfWordSegmenter();
std::mutex& PdfWordSegmentMutex();
