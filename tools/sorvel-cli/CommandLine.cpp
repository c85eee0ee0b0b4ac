#include "tools/sorvel-cli/CommandLine.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace sorvel_cli {
namespace {

const Command* current = nullptr;

constexpr Option kOptions[] = {
    {"--size", "WxH", "page size in pixels (default 600x800)"},
    {"--font-size", "PX", "body font size in pixels (default 16)"},
    {"--dpi", "N", "resolution in dots per inch (default 96)"},
    {"--margin", "PX",
     "page margin on every side in pixels (default 24; fixed PDF pages have none)"},
    {"--pages", "A-B", "pages A to B, each written where %d stands in OUT.png"},
    {"--reflow", nullptr, "PDF: the text laid out again into --size pages"},
    {"--password", "PW", "PDF: the password, tried as user, then owner password"},
    {"--no-css", nullptr, "EPUB: chapters parsed without the book's style sheets"},
    {"--text", nullptr, "only the chapter's text"},
    {"--vertical", nullptr, "columns set right to left"},
};

// "-" alone and negative numbers are arguments, not options.
bool LooksLikeOption(const char* a) {
  return a[0] == '-' && a[1] != '\0' && !std::isdigit(static_cast<unsigned char>(a[1])) &&
         a[1] != '.';
}

bool IsHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

size_t CountWords(const char* text) {
  size_t n = 0;
  for (const char* p = text; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    ++n;
    while (*p && *p != ' ') ++p;
  }
  return n;
}

// Whether the command's option list names `name` as a whole word.
bool Takes(const Command& c, std::string_view name) {
  std::string_view list = c.options;
  while (!list.empty()) {
    const size_t space = list.find(' ');
    const std::string_view word = list.substr(0, space);
    if (word == name) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

bool Fail(const Command& c, const std::string& why) {
  std::fprintf(stderr, "sorvel-cli: %s\n", why.c_str());
  PrintCommandUsage(c, stderr);
  return false;
}

}  // namespace

void SetCurrentCommand(const Command* command) { current = command; }

const Option* FindOption(const char* name) {
  for (const Option& o : kOptions)
    if (std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}

bool ParseCommandLine(const Command& c, int argc, char** argv, ParsedLine* out) {
  std::vector<std::string> fixed, options;
  bool ended = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (!ended && std::strcmp(a, "--") == 0) {
      ended = true;
      continue;
    }
    if (ended || !LooksLikeOption(a)) {
      fixed.emplace_back(a);
      continue;
    }
    if (IsHelp(a)) {
      out->help = true;
      continue;
    }
    const char* equals = std::strchr(a, '=');
    const std::string name = equals ? std::string(a, equals) : std::string(a);
    const Option* o = FindOption(name.c_str());
    if (o == nullptr || !Takes(c, name)) return Fail(c, "unknown option '" + name + "'");
    options.push_back(name);
    if (o->value == nullptr) {
      if (equals) return Fail(c, name + " takes no value");
      continue;
    }
    if (equals) {
      options.emplace_back(equals + 1);
    } else if (i + 1 < argc) {
      options.emplace_back(argv[++i]);
    } else {
      return Fail(c, name + " needs a value (" + o->value + ")");
    }
  }
  if (out->help) return true;
  const size_t wanted = CountWords(c.arguments);
  if (fixed.size() < wanted) return Fail(c, std::string(c.name) + " needs " + c.arguments);
  if (fixed.size() > wanted) return Fail(c, "unexpected argument '" + fixed[wanted] + "'");
  out->storage = std::move(fixed);
  out->storage.insert(out->storage.end(), options.begin(), options.end());
  out->args.clear();
  for (std::string& s : out->storage) out->args.push_back(s.data());
  return true;
}

void PrintCommandUsage(const Command& c, FILE* out) {
  const bool options = c.options[0] != '\0';
  std::fprintf(out, "usage: sorvel-cli %s %s%s\n  %s\n", c.name, c.arguments,
               options ? " [options]" : "", c.summary);
  if (!options) return;
  std::fprintf(out, "options (anywhere after the command; -- ends them):\n");
  for (const Option& o : kOptions) {
    if (!Takes(c, o.name)) continue;
    std::string form = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
    std::fprintf(out, "  %-16s %s\n", form.c_str(), o.help);
  }
}

void PrintUsage(const Command* commands, size_t count, FILE* out) {
  std::fprintf(out,
               "usage: sorvel-cli COMMAND ARGUMENTS [options]\n"
               "       sorvel-cli help COMMAND   (or COMMAND --help): that command's options\n\n"
               "commands:\n");
  for (size_t i = 0; i < count; ++i) {
    const Command& c = commands[i];
    std::fprintf(out, "  %s %s%s\n      %s\n", c.name, c.arguments,
                 c.options[0] ? " [options]" : "", c.summary);
  }
}

int RejectOption(const char* option) {
  if (current == nullptr) {
    std::fprintf(stderr, "sorvel-cli: unknown option '%s'\n", option);
    return 2;
  }
  if (Takes(*current, option))
    std::fprintf(stderr, "sorvel-cli: %s does not apply to this kind of book\n", option);
  else
    std::fprintf(stderr, "sorvel-cli: unknown option '%s'\n", option);
  PrintCommandUsage(*current, stderr);
  return 2;
}

}  // namespace sorvel_cli
