// Default libFuzzer flags a harness sets in its LLVMFuzzerInitialize:
// libFuzzer reads its flags after that call, so a flag added to argv there
// counts as if given, and one given on the command line wins.
#pragma once

#include <string.h>

#include <cstring>
#include <vector>

namespace sorvel_fuzz {

// Appends `flag` ("-name=value") unless argv already names that flag.
inline void AddDefaultFlag(int* argc, char*** argv, const char* flag) {
  if (argc == nullptr || argv == nullptr || *argv == nullptr) return;
  const char* eq = std::strchr(flag, '=');
  const size_t nameLength = eq != nullptr ? static_cast<size_t>(eq - flag + 1) : std::strlen(flag);
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], flag, nameLength) == 0) return;
  // libFuzzer keeps pointers into argv for the whole run: both live as long
  // as the process.
  static std::vector<char*>* args = new std::vector<char*>();
  std::vector<char*> next(*argv, *argv + *argc);
  next.push_back(::strdup(flag));
  next.push_back(nullptr);
  args->swap(next);
  *argv = args->data();
  *argc = static_cast<int>(args->size() - 1);
}

// clang 14's libFuzzer treats every feature seen fewer than 255 times as
// rare and looks each feature an input reaches up in that list one by one;
// a harness whose inputs reach tens of thousands of features (a whole PDF
// or a paginated chapter) spends more time in that search than in its own
// code. At a threshold of 1 the entropic schedule keeps its 100 rarest.
inline void FewRareFeatures(int* argc, char*** argv) {
  AddDefaultFlag(argc, argv, "-entropic_feature_frequency_threshold=1");
}

}  // namespace sorvel_fuzz
