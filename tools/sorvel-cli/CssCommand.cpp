// css: the style sheets of a book (or one .css file) as the engine parsed
// them, a line per record:
//   sheet<TAB>PATH
//   rule<TAB>NUMBER<TAB>SPECIFICITY<TAB>SELECTOR<TAB>GROUPS[<TAB>!IMPORTANT...]
//   font-face<TAB>FAMILY
//   import<TAB>URL<TAB>PATH[<TAB>MEDIA]
//   media<TAB>QUERIES, then its rules indented by two blanks, and "end media"
// Sheets that only imports reach follow the linked ones.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy(s);
  const char* p = copy.GetUtf8();
  return p ? p : "";
}

const char* GroupName(int32_t group) {
  static const char* const kNames[] = {"",
                                       "text",
                                       "text-emphasis",
                                       "font",
                                       "background",
                                       "border",
                                       "border-radius",
                                       "border-image",
                                       "border-length",
                                       "box-shadow",
                                       "list",
                                       "box-size",
                                       "margin",
                                       "padding",
                                       "",
                                       "positioning",
                                       "table",
                                       "visual",
                                       "ruby",
                                       "transform",
                                       "divide",
                                       "page-break"};
  return group >= 0 && group <= 21 ? kNames[group] : "";
}

const char* FeatureName(int32_t id) {
  static const char* const kNames[] = {"width",
                                       "min-width",
                                       "max-width",
                                       "height",
                                       "min-height",
                                       "max-height",
                                       "device-width",
                                       "min-device-width",
                                       "max-device-width",
                                       "device-height",
                                       "min-device-height",
                                       "max-device-height",
                                       "orientation",
                                       "aspect-ratio",
                                       "min-aspect-ratio",
                                       "max-aspect-ratio",
                                       "device-aspect-ratio",
                                       "min-device-aspect-ratio",
                                       "max-device-aspect-ratio",
                                       "color",
                                       "min-color",
                                       "max-color",
                                       "color-index",
                                       "min-color-index",
                                       "max-color-index",
                                       "monochrome",
                                       "min-monochrome",
                                       "max-monochrome",
                                       "resolution",
                                       "min-resolution",
                                       "max-resolution"};
  return id >= 0 && id <= 30 ? kNames[id] : "?";
}

std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

std::string FeatureText(const ICSSMediaFeature& f) {
  static const char* const kUnits[] = {"",   "",   "%",  "in", "cm",  "mm", "em",
                                       "ex", "pt", "pc", "px", "rem", "deg"};
  std::string out = std::string("(") + FeatureName(f.GetNameId());
  const int32_t kind = f.GetFeatureId();
  if (kind <= 3 && f.GetLengthValue()) {
    const QVECSSLength* l = f.GetLengthValue();
    out += ": " + Number(l->value) + (l->unit >= 0 && l->unit <= 12 ? kUnits[l->unit] : "");
  } else if (kind == 4 && f.GetOrientation() != -1) {
    out += f.GetOrientation() == 0 ? ": portrait" : ": landscape";
  } else if ((kind == 5 || kind == 6) && f.GetRatioValue() != 0.0) {
    out += ": " + Number(f.GetRatioValue());
  } else if (kind >= 7 && kind <= 9 && f.GetIntegerValue() != 0) {
    out += ": " + std::to_string(f.GetIntegerValue());
  } else if (kind == 10 && f.GetResolutionValue()) {
    out += ": " + std::to_string(f.GetResolutionValue()->value) +
           (f.GetResolutionValue()->unit ? "dpcm" : "dpi");
  }
  return out + ")";
}

std::string MediaText(const QVECSSMediaQueryList* list) {
  static const char* const kTypes[] = {"all",      "handheld",   "screen", "print", "braille",
                                       "embossed", "projection", "speech", "tty",   "tv"};
  std::string out;
  if (!list) return out;
  for (const auto& q : list->GetQueries()) {
    if (!out.empty()) out += ", ";
    if (q->modifier == 1) out += "not ";
    out += q->mediaType >= 0 && q->mediaType <= 9 ? kTypes[q->mediaType] : "unknown";
    for (const auto& f : q->features) out += " and " + FeatureText(*f);
  }
  return out;
}

void PrintRules(const QVECSSStyleSheet& sheet, const char* indent) {
  std::string selector;
  for (const QVECSSRuleSet* rule : sheet.GetRuleSets()) {
    rule->GetSelector().ToString(&selector);
    std::string groups;
    for (IQVECSSDeclaration* d : rule->GetDeclarations()) {
      if (!groups.empty()) groups += ' ';
      groups += GroupName(d->GetGroup());
    }
    std::printf("%srule\t%d\t%d\t%s\t%s", indent, static_cast<int>(rule->GetOrder()),
                static_cast<int>(rule->GetSelector().GetSpecificity()), selector.c_str(),
                groups.c_str());
    for (int32_t id : rule->GetImportantProperties().Ids()) {
      const char* name = QVECSSPropertyNames::GetName(id);
      std::printf("\t!%s", name ? name : "?");
    }
    std::printf("\n");
  }
}

void PrintSheet(const QVECSSStyleSheet& sheet, const char* indent,
                std::vector<const QVECSSStyleSheet*>* queue) {
  PrintRules(sheet, indent);
  for (const QVECSSFontFaceRule* face : sheet.GetFontFaceRules()) {
    std::printf("%sfont-face\t%s\n", indent, Utf8(face->GetFamily()).c_str());
  }
  for (const QVECSSImportRule* rule : sheet.GetImportRules()) {
    std::printf("%simport\t%s\t%s", indent, Utf8(rule->GetUrl()).c_str(),
                Utf8(rule->GetResolvedPath()).c_str());
    if (rule->GetMediaList()) std::printf("\t%s", MediaText(rule->GetMediaList()).c_str());
    std::printf("\n");
    if (rule->GetStyleSheet()) queue->push_back(rule->GetStyleSheet());
  }
  for (const QVECSSMediaRule* rule : sheet.GetMediaRules()) {
    std::printf("%smedia\t%s\n", indent, MediaText(rule->GetQueryList()).c_str());
    if (rule->GetInnerSheet()) PrintSheet(*rule->GetInnerSheet(), "  ", queue);
    std::printf("%send media\n", indent);
  }
}

// Reads a whole resource through open; false when it cannot be read.
bool ReadText(const QVECSSOpenResourceFunction& open, const UnicodeString& path, std::string* out) {
  IQvStream* raw = nullptr;
  if (open(path, &raw) != 0 || !raw) return false;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return false;
  if (stream->GetSize() > QVECSSStyleSheet::kMaxSheetBytes) return false;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  if (stream->ReadAll(&bytes, &length) != 0 || length > QVECSSStyleSheet::kMaxSheetBytes) {
    std::free(bytes);
    return false;
  }
  out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  std::free(bytes);
  return true;
}

int PrintSheets(const char* what, const std::vector<UnicodeString>& paths,
                const QVECSSOpenResourceFunction& open) {
  QVECSSStyleSheetCache cache;
  cache.SetOpenResource(open);
  cache.SetResolveHref(
      [](const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
        return QVEPathUtil::ResolveHref(base, href, out);
      });
  std::vector<const QVECSSStyleSheet*> queue;
  for (const UnicodeString& path : paths) {
    const QVECSSStyleSheet* sheet = cache.FindStyleSheet(path.GetBuffer());
    std::string text;
    if (!sheet) {
      if (!ReadText(open, path, &text))
        return ReportEngineError("cannot read the style sheet", Utf8(path).c_str(), 1);
      sheet = cache.GetStyleSheet(path.GetBuffer(), text.c_str());
    }
    if (sheet) queue.push_back(sheet);
  }
  std::vector<const QVECSSStyleSheet*> printed;
  for (size_t i = 0; i < queue.size(); ++i) {
    bool seen = false;
    for (const QVECSSStyleSheet* s : printed) seen = seen || s == queue[i];
    if (seen) continue;
    printed.push_back(queue[i]);
    std::printf("sheet\t%s\n", Utf8(queue[i]->GetPath()).c_str());
    PrintSheet(*queue[i], "", &queue);
  }
  if (std::fflush(stdout) != 0)
    return ReportEngineError("cannot write the style sheets of", what, 1);
  return 0;
}

int PrintBookSheets(const char* path, int32_t archiveKind) {
  UnicodeString widePath;
  widePath.SetUtf8(path);
  QVEBook book(nullptr);
  int32_t rc = book.Open(widePath.GetBuffer(), archiveKind);
  if (rc == 0) rc = book.GetBaseBook()->Prepare();
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  std::vector<UnicodeString> sheets;
  book.GetBaseBook()->GetStyleSheetPaths(&sheets);
  return PrintSheets(path, sheets, book.GetBaseBook()->GetResourceOpenFunction());
}

// One file: its imports are found in its folder (and below it).
int PrintFileSheet(const char* path) {
  std::string file = path;
  std::string folder = ".";
  const size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) {
    folder = file.substr(0, slash ? slash : 1);
    file = file.substr(slash + 1);
  }
  QVECSSOpenResourceFunction open = [folder](const UnicodeString& p, IQvStream** out) -> int32_t {
    *out = CreateFileStream((folder + "/" + Utf8(p)).c_str());
    return *out ? 0 : 1;
  };
  UnicodeString name;
  name.SetUtf8(file.c_str());
  return PrintSheets(path, {name}, open);
}

}  // namespace

int RunCss(int /*argc*/, char** argv) {
  const char* path = argv[0];
  QVE_Initialize(L"");
  int status = 0;
  switch (DetectBookKind(path)) {
    case BookKind::kEpubZip:
      status = PrintBookSheets(path, QVE_ARCHIVE_KIND_ZIP);
      break;
    case BookKind::kEpubFolder:
      status = PrintBookSheets(path, QVE_ARCHIVE_KIND_FOLDER);
      break;
    case BookKind::kText:
      status = PrintFileSheet(path);
      break;
    case BookKind::kMissing:
      status = ReportEngineError("cannot open", path, 2002);
      break;
    default:
      status = ReportEngineError("cannot read", path, 1, "no style sheets in this kind of file");
      break;
  }
  QVE_Destroy();
  return status;
}

}  // namespace sorvel_cli
