// Helpers of the tests that compare the PDF objects with qpdf: running qpdf
// without a shell and comparing objects with the values of its JSON.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"

extern char** environ;

namespace pdfqpdf {

using nlohmann::json;

// Exit status of a program run without a shell, stdout to a file (or
// discarded); -1 when it cannot run.
inline int RunProgram(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}


// A name as qpdf writes it: "/" and the bytes, with "#xx" for "#", the
// delimiters and bytes outside 33-126.
inline std::string QpdfName(const char* name) {
  std::string out = "/";
  for (const char* p = name; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '#' || c < 33 || c > 126 || std::strchr("/()<>[]{}%", c) != nullptr) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "#%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline std::string HexOf(const uint8_t* bytes, int32_t length) {
  std::string out;
  char hex[3];
  for (int32_t i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
    out += hex;
  }
  return out;
}

struct Comparer {
  std::vector<std::string> problems;
  // Text strings without a byte-order mark are left to the text tests.
  bool skipLegacyText = false;

  static bool IsUtf16(OLString* s) {
    const uint8_t* b = s->GetBytes();
    return s->GetLength() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE));
  }

  void Fail(const std::string& path, const std::string& what) {
    if (problems.size() < 20) problems.push_back(path + ": " + what);
  }

  void Compare(OLObject* o, const json& j, const std::string& path) {
    if (o == nullptr) return Fail(path, "missing, qpdf has " + j.dump());
    int32_t type = o->GetType();
    if (j.is_null()) {
      if (type != OL_NULL) Fail(path, "not null");
    } else if (j.is_boolean()) {
      if (type != OL_BOOLEAN || static_cast<OLBoolean*>(o)->GetValue() != j.get<bool>())
        Fail(path, "boolean differs");
    } else if (j.is_number_integer()) {
      if (type != OL_INTEGER || static_cast<OLInteger*>(o)->GetValue() != j.get<int64_t>())
        Fail(path, "integer differs from " + j.dump());
    } else if (j.is_number_float()) {
      if (type != OL_DOUBLE ||
          std::fabs(static_cast<OLDouble*>(o)->GetValue() - j.get<double>()) > 1e-6)
        Fail(path, "real differs from " + j.dump());
    } else if (j.is_string()) {
      CompareString(o, j.get<std::string>(), path);
    } else if (j.is_array()) {
      if (type != OL_ARRAY) return Fail(path, "not an array");
      auto* a = static_cast<OLArray*>(o);
      if (static_cast<size_t>(a->GetCount()) != j.size())
        return Fail(path, "array size " + std::to_string(a->GetCount()));
      for (size_t i = 0; i < j.size(); ++i)
        Compare(a->GetRaw(static_cast<int32_t>(i)), j[i], path + "[" + std::to_string(i) + "]");
    } else if (j.is_object()) {
      if (type != OL_DICT) return Fail(path, "not a dictionary");
      CompareDict(static_cast<OLDict*>(o), j, path);
    }
  }

  void CompareDict(OLDict* d, const json& j, const std::string& path) {
    if (static_cast<size_t>(d->GetCount()) != j.size())
      Fail(path, "dictionary size " + std::to_string(d->GetCount()) + " vs " +
                     std::to_string(j.size()));
    for (const auto& [key, value] : d->Entries()) {
      std::string name = QpdfName(key);
      auto it = j.find(name);
      if (it == j.end()) {
        Fail(path, "extra key " + name);
        continue;
      }
      Compare(value, *it, path + name);
    }
  }

  void CompareString(OLObject* o, const std::string& s, const std::string& path) {
    int32_t type = o->GetType();
    int refNum = 0, refGen = 0, used = 0;
    if (std::sscanf(s.c_str(), "%d %d R%n", &refNum, &refGen, &used) == 2 &&
        static_cast<size_t>(used) == s.size()) {
      if (type != OL_REF || static_cast<OLRef*>(o)->GetRefNum() != refNum ||
          static_cast<OLRef*>(o)->GetRefGen() != refGen)
        Fail(path, "reference differs from " + s);
    } else if (!s.empty() && s[0] == '/') {
      if (type != OL_NAME || QpdfName(static_cast<OLName*>(o)->GetName()) != s)
        Fail(path, "name differs from " + s);
    } else if (s.rfind("u:", 0) == 0) {
      if (skipLegacyText && type == OL_STRING && !IsUtf16(static_cast<OLString*>(o))) return;
      const char* text = type == OL_STRING ? static_cast<OLString*>(o)->GetText() : nullptr;
      if (text == nullptr || s.substr(2) != text)
        Fail(path, "text differs from " + s + " (" + (text ? text : "null") + ")");
    } else if (s.rfind("b:", 0) == 0) {
      auto* str = static_cast<OLString*>(o);
      if (type != OL_STRING || HexOf(str->GetBytes(), str->GetLength()) != s.substr(2))
        Fail(path, "bytes differ from " + s);
    } else {
      Fail(path, "unknown qpdf form " + s);
    }
  }
};


inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pdfqpdf
