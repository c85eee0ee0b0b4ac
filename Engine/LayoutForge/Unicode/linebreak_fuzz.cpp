// Break opportunities of arbitrary UTF-32 text under each tailoring, and the
// multibyte-to-wide conversions of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLanguages[] = {nullptr, "", "en", "de", "es", "fr", "ru", "zh", "ja",
                                           "ko", "e"};
  const char* language = kLanguages[data[0] % std::size(kLanguages)];
  ++data;
  --size;

  std::vector<uint32_t> text(size / 4);
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 4);
  std::vector<char> actions(text.size(), char(-1));
  set_linebreaks(text.data(), text.size(), language, actions.data());
  for (uint32_t c : text) get_char_lb_class_default(c, nullptr, 0);

  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int32_t type = 0; type < 4; ++type) {
    delete[] IconvCodeConvert::MultiByteToWide(bytes.c_str(), type);
  }
  std::vector<wchar_t> wide(text.begin(), text.end());
  wide.push_back(0);
  for (int32_t type = 0; type < 4; ++type) {
    delete[] IconvCodeConvert::WideToMultiByte(wide.data(), type);
  }
  return 0;
}
