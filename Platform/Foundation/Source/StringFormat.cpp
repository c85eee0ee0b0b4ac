// printf-style formats over typed arguments: %@ takes an object's
// description, the numeric conversions take numbers, %s a C string in
// UTF-8, %C a UTF-16 unit, and "%2$@" picks an argument by position. An
// argument of the wrong kind is a counted fault and is converted.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

using Kind = NSFormatArg::Kind;

void fault(const std::string& what) { ProgrammingFaults::report("format", what); }

long long asSigned(const NSFormatArg& a, char conv) {
  switch (a.kind) {
    case Kind::Signed:
      return a.i;
    case Kind::Unsigned:
    case Kind::UniChar:
      return static_cast<long long>(a.u);
    case Kind::Real:
      fault(std::string("%") + conv + " given a real");
      return static_cast<long long>(a.d);
    default:
      fault(std::string("%") + conv + " given no number");
      return 0;
  }
}

unsigned long long asUnsigned(const NSFormatArg& a, char conv) {
  switch (a.kind) {
    case Kind::Unsigned:
    case Kind::UniChar:
      return a.u;
    case Kind::Signed:
      return static_cast<unsigned long long>(a.i);
    case Kind::Real:
      fault(std::string("%") + conv + " given a real");
      return static_cast<unsigned long long>(a.d);
    case Kind::Pointer:
      return reinterpret_cast<uintptr_t>(a.p);
    default:
      fault(std::string("%") + conv + " given no number");
      return 0;
  }
}

double asReal(const NSFormatArg& a, char conv) {
  switch (a.kind) {
    case Kind::Real:
      return a.d;
    case Kind::Signed:
      fault(std::string("%") + conv + " given an integer");
      return static_cast<double>(a.i);
    case Kind::Unsigned:
      fault(std::string("%") + conv + " given an integer");
      return static_cast<double>(a.u);
    default:
      fault(std::string("%") + conv + " given no number");
      return 0;
  }
}

std::u16string objectText(const NSFormatArg& a) {
  switch (a.kind) {
    case Kind::Object:
      if (!a.object) return u"(null)";
      if (auto d = a.object->description()) return d->utf16();
      return u"(null)";
    case Kind::CString: {
      fault("%@ given a C string");
      std::u16string u;
      if (a.s && ns_text::utf8ToUtf16(a.s, &u)) return u;
      return u"(null)";
    }
    default: {
      fault("%@ given a number");
      std::u16string u;
      std::string t = a.kind == Kind::Real ? std::to_string(a.d)
                      : a.kind == Kind::Signed ? std::to_string(a.i)
                                               : std::to_string(a.u);
      ns_text::utf8ToUtf16(t, &u);
      return u;
    }
  }
}

std::u16string cstringText(const NSFormatArg& a) {
  if (a.kind == Kind::CString) {
    if (!a.s) return u"(null)";
    std::u16string u;
    if (ns_text::utf8ToUtf16(a.s, &u)) return u;
    // Not UTF-8: read as Latin-1, as a C string of unknown encoding.
    for (const char* p = a.s; *p; ++p) u.push_back(static_cast<unsigned char>(*p));
    return u;
  }
  if (a.kind == Kind::Object) {
    fault("%s given an object");
    return objectText(a);
  }
  fault("%s given a number");
  return u"";
}

void pad(std::u16string* out, std::u16string text, int width, int precision, bool left) {
  if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(precision);
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (!left && text.size() < w) out->append(w - text.size(), u' ');
  out->append(text);
  if (left && text.size() < w) out->append(w - text.size(), u' ');
}

void appendAscii(std::u16string* out, const char* s, int n) {
  for (int i = 0; i < n; ++i) out->push_back(static_cast<unsigned char>(s[i]));
}

}  // namespace

Ref<NSString> NSString::formatted(NSFormatText format, std::span<const NSFormatArg> args) {
  std::u16string f;
  if (format.string) {
    f = format.string->utf16();
  } else if (format.utf8) {
    if (!ns_text::utf8ToUtf16(format.utf8, &f)) {
      fault("the format is not UTF-8");
      return nullptr;
    }
  } else {
    fault("nil format");
    return nullptr;
  }
  std::u16string out;
  out.reserve(f.size() + 16 * args.size());
  size_t next = 0;
  auto argAt = [&](size_t index, bool* ok) -> const NSFormatArg& {
    static const NSFormatArg none(nullptr);
    if (index >= args.size()) {
      fault("the format wants more arguments than it was given");
      *ok = false;
      return none;
    }
    *ok = true;
    return args[index];
  };
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    size_t start = i++;
    if (i >= f.size()) break;
    if (f[i] == u'%') {
      out.push_back(u'%');
      continue;
    }
    // %n$ picks the argument by position.
    long position = -1;
    size_t j = i;
    long digits = 0;
    while (j < f.size() && f[j] >= u'0' && f[j] <= u'9') digits = digits * 10 + (f[j++] - u'0');
    if (j < f.size() && f[j] == u'$' && j > i) {
      position = digits - 1;
      i = j + 1;
    }
    std::string flags;
    while (i < f.size() && (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'#' ||
                            f[i] == u'0' || f[i] == u'\''))
      flags.push_back(static_cast<char>(f[i++]));
    int width = -1, precision = -1;
    bool ok = true;
    if (i < f.size() && f[i] == u'*') {
      const NSFormatArg& w = argAt(next++, &ok);
      width = ok ? static_cast<int>(asSigned(w, '*')) : 0;
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++i;
    } else {
      while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (f[i++] - u'0');
        if (width > 4096) width = 4096;  // a width beyond any line is a typo
      }
    }
    if (i < f.size() && f[i] == u'.') {
      ++i;
      precision = 0;
      if (i < f.size() && f[i] == u'*') {
        const NSFormatArg& p = argAt(next++, &ok);
        precision = ok ? static_cast<int>(asSigned(p, '*')) : 0;
        ++i;
      } else {
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
          precision = precision * 10 + (f[i++] - u'0');
          if (precision > 4096) precision = 4096;
        }
      }
    }
    while (i < f.size() && (f[i] == u'h' || f[i] == u'l' || f[i] == u'q' || f[i] == u'L' ||
                            f[i] == u'z' || f[i] == u't' || f[i] == u'j'))
      ++i;
    if (i >= f.size()) {
      fault("the format ends inside a conversion");
      break;
    }
    char conv = f[i] < 0x80 ? static_cast<char>(f[i]) : '?';
    const NSFormatArg& a = argAt(position >= 0 ? static_cast<size_t>(position) : next++, &ok);
    if (!ok) continue;
    bool left = flags.find('-') != std::string::npos;
    std::string directive = "%";
    for (char fl : flags)
      if (fl != '\'') directive.push_back(fl);
    if (width >= 0) directive += std::to_string(width);
    if (precision >= 0) {
      directive.push_back('.');
      directive += std::to_string(precision);
    }
    char buf[512];
    int n = 0;
    switch (conv) {
      case '@':
        pad(&out, objectText(a), width, precision, left);
        continue;
      case 's':
        pad(&out, cstringText(a), width, precision, left);
        continue;
      case 'S':
        if (a.kind == Kind::Pointer && a.p) {
          pad(&out, std::u16string(static_cast<const char16_t*>(a.p)), width, precision, left);
        } else {
          fault("%S given no UTF-16 string");
        }
        continue;
      case 'c':
      case 'C': {
        long long v = asSigned(a, conv);
        std::u16string ch;
        ns_text::appendCodePoint(&ch, static_cast<char32_t>(v & 0x1FFFFF));
        pad(&out, ch, width, -1, left);
        continue;
      }
      case 'd':
      case 'i':
        n = std::snprintf(buf, sizeof buf, (directive + "lld").c_str(), asSigned(a, conv));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        n = std::snprintf(buf, sizeof buf, (directive + "ll" + conv).c_str(), asUnsigned(a, conv));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        n = std::snprintf(buf, sizeof buf, (directive + conv).c_str(), asReal(a, conv));
        break;
      case 'p':
        n = std::snprintf(buf, sizeof buf, "%p",
                          a.kind == Kind::Pointer ? a.p
                          : a.kind == Kind::Object ? static_cast<const void*>(a.object.get())
                                                   : nullptr);
        break;
      default:
        fault("unknown conversion in " + ns_text::toUtf8(f.substr(start, i - start + 1)));
        continue;
    }
    if (n > 0) appendAscii(&out, buf, std::min(n, static_cast<int>(sizeof buf) - 1));
  }
  return fromUTF16(std::move(out));
}
