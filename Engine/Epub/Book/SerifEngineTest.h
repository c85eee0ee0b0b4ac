#pragma once
// Test support: the EPUB engine started once for a test suite with DejaVu
// Serif as the body, default and fallback face.
#include <gtest/gtest.h>

#include "Engine/Epub/Book/Header/QVEEngine.h"

inline constexpr wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

inline void StartSerifEngine() {
  QVE_Initialize(SORVEL_RESOURCE_ROOT);
  QVE_RegisterFont(L"DejaVu Serif", kSerif);
  QVE_SetDefaultFont(L"DejaVu Serif", 0);
  QVE_SetBackupFont(L"DejaVu Serif");
}

template <class Base = ::testing::Test>
class SerifEngineTest : public Base {
 protected:
  static void SetUpTestSuite() { StartSerifEngine(); }
  static void TearDownTestSuite() { QVE_Destroy(); }
};
