// Engine failures as a person reads them: what could not be done, to which
// file, the engine's code and what the code means.
#include "tools/sorvel-cli/EngineErrors.h"

#include <cstdio>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/Progress.h"

namespace sorvel_cli {
namespace {

BookKind reportedKind = BookKind::kMissing;

struct Meaning {
  int32_t code;
  const char* text;
};

// Codes every engine answers alike; 1 says only that it failed.
constexpr Meaning kCommon[] = {
    {QVE_NOT_READY, "the book is not open or not prepared"},
    {QVE_BAD_ARGUMENT, "a value is out of range"},
    {QVE_NULL_OUTPUT, "nothing to write the answer into"},
    {QVE_NO_MEMORY, "out of memory"},
    {QV_STREAM_UNSUPPORTED, "the stream cannot do that"},
    {QV_STREAM_BADMODE, "the stream was opened in another mode"},
    {QV_STREAM_OPENFAILED, "the file cannot be opened"},
    {QV_STREAM_SEEKRANGE, "a position past the end of the file"},
    {QV_STREAM_SHORTREAD, "the file ends early"},
    {QV_STREAM_NOTREADABLE, "the file cannot be read"},
    {QV_STREAM_NOTWRITABLE, "the file cannot be written"},
};

constexpr Meaning kEpub[] = {
    {QVE_ERR_ARCHIVE, "not a readable file or archive"},
    {QVE_ERR_CHAPTER_FILE, "a chapter file is missing or unreadable"},
    {QVE_ERR_MIMETYPE, "the mimetype entry is missing or wrong"},
    {QVE_ERR_READ_FILE, "a file of the book cannot be read"},
    {QVE_ERR_BAD_XML, "a file of the book is not well-formed XML"},
    {QVE_ERR_XML_ROOT, "an XML file has no root element"},
    {QVE_ERR_OPF_ROOT, "the package document has no package element"},
    {QVE_ERR_OPF_NO_METADATA, "the package has no metadata"},
    {QVE_ERR_OPF_METADATA_NAME, "the package's metadata element is misnamed"},
    {QVE_ERR_OPF_NO_MANIFEST, "the package has no manifest"},
    {QVE_ERR_OPF_NO_ITEM, "a spine item is not in the manifest"},
    {QVE_ERR_OPF_EMPTY_SPINE, "the spine is empty"},
    {QVE_ERR_NOT_PREPARED, "the book is not prepared"},
    {QVE_ERR_BOOK_FONT_ENGINE, "the book's font engine cannot be started"},
    {QVE_ERR_NO_PACKAGE, "the book has no package document"},
    {QVE_ERR_PAGINATE_STRUCTURE, "the chapter cannot be parsed for pagination"},
    {QVE_ERR_NO_STRUCTURE, "the chapter has no structure"},
    {QVE_ERR_LAYOUT, "the page cannot be laid out"},
    {QVE_ERR_OUTPUT_SYSTEM, "the drawing surface cannot be had"},
    {QVE_ERR_BEGIN_PAINT, "the page cannot be drawn"},
    {QVE_ERR_NO_CHAPTER, "no such chapter or page"},
    {QVE_ERR_FONT_NOT_REGISTERED, "the font is not registered"},
};

constexpr Meaning kText[] = {
    {QVT_NOT_PREPARED, "the book is empty or too large"},
    {QVT_LAYOUT_FAILED, "the page cannot be laid out"},
};

constexpr Meaning kPdf[] = {
    {QVP_NOT_STARTED, "the PDF engine is not started"},
    {QVP_NEED_PASSWORD, "a password is needed"},
    {QVP_WRONG_PASSWORD, "the password is wrong"},
};

template <size_t N>
const char* Look(const Meaning (&table)[N], int32_t code) {
  for (const Meaning& m : table)
    if (m.code == code) return m.text;
  return nullptr;
}

}  // namespace

void SetReportedKind(BookKind kind) { reportedKind = kind; }

const char* CodeMeaning(int32_t code) {
  const char* text = nullptr;
  switch (reportedKind) {
    case BookKind::kPdf:
      text = Look(kPdf, code);
      break;
    case BookKind::kText:
      text = Look(kText, code);
      break;
    case BookKind::kMissing:
      // The book code for a path that does not open at all.
      if (code == QVE_ERR_ARCHIVE) text = "no such file or folder";
      break;
    default:
      break;
  }
  if (text == nullptr && reportedKind != BookKind::kPdf && reportedKind != BookKind::kText)
    text = Look(kEpub, code);
  return text ? text : Look(kCommon, code);
}

int ReportEngineError(const char* what, const char* path, int32_t code, const char* meaning) {
  Progress::ClearShown();
  if (meaning == nullptr) meaning = CodeMeaning(code);
  if (meaning != nullptr)
    std::fprintf(stderr, "sorvel-cli: %s %s: %d, %s\n", what, path, static_cast<int>(code),
                 meaning);
  else
    std::fprintf(stderr, "sorvel-cli: %s %s: %d\n", what, path, static_cast<int>(code));
  return 1;
}

}  // namespace sorvel_cli
