// One start for every layout test: the HTML and CSS tables, the typesetting
// core, and the page font engine the running engine has (ruby runs are
// measured only with one).
#include <gtest/gtest.h>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

class LayoutEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qve_layout_test::BuildTables();
    LG_Initialize(SORVEL_RESOURCE_ROOT);
    QVEFontEngine::Create();
  }
  void TearDown() override {
    QVEFontEngine::Destroy();
    LG_Uninitialize();
    qve_layout_test::ClearTables();
  }
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LayoutEnvironment);

}  // namespace
