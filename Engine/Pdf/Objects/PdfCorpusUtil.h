// What the tests over the sample PDFs share: the files to read and the
// passwords of the encrypted samples.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pdfcorpus {

// The user (or owner) password a sample is encrypted with, by its name.
inline std::string PasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos || stem.find("O=view") != std::string::npos)
    return "view";
  if (stem.find("O=master") != std::string::npos) return "master";
  return "";
}

// The user password of a sample, or "" where the empty one opens it.
inline std::string UserPasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

// The folder's .pdf files in name order, so runs print alike.
inline std::vector<std::filesystem::path> PdfFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pdfcorpus
