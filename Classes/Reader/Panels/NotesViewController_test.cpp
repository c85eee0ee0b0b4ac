// The note editor: keyboard at once, typed text stored as the digest's note
// in the reading-data file, preview lines per device, the text view kept
// above the keyboard.
#include "Classes/Reader/Panels/Header/NotesViewController.h"

#include <fstream>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/Reader/Panels/ReaderPanels_test.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

using panels_test::PanelTest;

// Stores the note the way the reading screen does.
class NoteSaver : public NotesDelegate {
 public:
  Ref<ReadingDataModel> model;
  int cancels = 0, finishes = 0;
  void didCancelNotes() override { ++cancels; }
  void notesViewControllerDidFinishNotes(const Ref<NotesViewController>& editor) override {
    ++finishes;
    editor->digestModel()->setNotes(editor->textView()->text());
    if (model->existDigest(editor->digestModel()))
      model->updateDigest(editor->digestModel());
    else
      model->addDigest(editor->digestModel());
    model->saveDocument();
  }
};

class NoteEditorTest : public PanelTest {
 protected:
  static Ref<DigestModel> digest(const char* text, const char* note = nullptr) {
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        nullptr, {1, 3, 0}, {1, 3, 15}, nsstr(text), note ? nsstr(note) : nullptr);
    d->setLineColor(DigestModel::digestLineColorForIndex(1));
    return d;
  }
  Ref<NotesViewController> present(const Ref<DigestModel>& d, const char* titleKey) {
    auto editor = NotesViewController::alloc()->initWithDigestModel(d);
    editor->setTitle(NSLocalizedString(nsstr(titleKey), ""_ns));
    editor->setDelegate(saver);
    host->modalControllerWithFullScreen(editor);
    TestKit::advance(1);
    return editor;
  }
  std::shared_ptr<NoteSaver> saver = std::make_shared<NoteSaver>();
};

TEST_F(NoteEditorTest, TypedNoteIsSavedToTheReadingDataFile) {
  use("iphone6plus");
  const auto path = hub->readingDataFileForBook("moby"_ns);
  saver->model = ReadingDataModel::alloc()->initWithPath(path);
  saver->model->loadDataWithoutDocument();
  saver->model->setBookID("moby"_ns);
  auto editor = present(digest("Call me Ishmael."), "STRING_NOTES_ADD");
  EXPECT_TRUE(editor->isLocalBook());
  EXPECT_TRUE(editor->textView()->isFirstResponder());
  EXPECT_EQ(editor->textView()->text()->utf8(), "");
  EXPECT_EQ(editor->titleLabel()->text()->utf8(), NSLocalizedString("STRING_NOTES_ADD"_ns, ""_ns)->utf8());
  TestKit::typeText("The first words.");
  EXPECT_SNAPSHOT(window, "note_editor");
  editor->finishButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(saver->finishes, 1);
  EXPECT_FALSE(editor->textView()->isFirstResponder());
  const std::string file = [&] {
    std::ifstream in(path->utf8());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(file.find("The first words."), std::string::npos) << file;

  // Reopened with its note; cancel stores nothing.
  auto again = present(saver->model->getDigestByIndex(0), "STRING_NOTES_EDIT");
  EXPECT_EQ(again->textView()->text()->utf8(), "The first words.");
  again->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(saver->cancels, 1);
  EXPECT_EQ(saver->finishes, 1);
}

// 2 lines on a 3.5-inch phone, 4 on a 4.7-inch one, 3 on the 6 Plus; the
// text view ends 4 points above the keyboard, and only the small phone
// shrinks the preview box.
TEST_F(NoteEditorTest, PreviewLinesAndKeyboardPerPhone) {
  struct Case {
    const char* profile;
    uint64_t lines;
    bool shrinks;
  };
  const std::string longText =
      "Whenever I find myself growing grim about the mouth; whenever it is a damp, drizzly November in my soul; "
      "whenever I find myself involuntarily pausing before coffin warehouses, and bringing up the rear of every "
      "funeral I meet; then, I account it high time to get to sea as soon as I can.";
  for (const Case& c : {Case{"iphone4", 2, true}, Case{"iphone6", 4, false}, Case{"iphone6plus", 3, false}}) {
    SCOPED_TRACE(c.profile);
    use(c.profile);
    EXPECT_EQ(NotesViewController::previewLineCount(), c.lines);
    auto editor = present(digest(longText.c_str()), "STRING_NOTES_ADD");
    ASSERT_TRUE(editor->textView()->isFirstResponder());
    const double boxBefore = editor->digestContainerView()->frame().size.height;
    const double k = TestKit::currentProfile().keyboardPortrait;
    auto info = NSDictionary::of({{UIKeyboardFrameEndUserInfoKey,
                                   NSValue::valueWithCGRect(CGRectMake(0, editor->view()->frame().size.height - k,
                                                                       editor->view()->frame().size.width, k))}});
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(UIKeyboardWillChangeFrameNotification,
                                                                                nullptr, info);
    EXPECT_EQ(editor->digestContainerView()->frame().size.height, c.shrinks ? 68 : boxBefore);
    const CGRect t = editor->textView()->frame();
    EXPECT_EQ(t.origin.y, CGRectGetMaxY(editor->digestContainerView()->frame()) + 8);
    EXPECT_EQ(CGRectGetMaxY(t), editor->view()->frame().size.height - k - 4);

    // The preview holds the line limit: more lines than it draws for the
    // same text without one.
    auto preview = editor->renderDigestContent(editor->digestView()->frame().size);
    ASSERT_TRUE(preview);
    const double lineHeight = QVLayoutBase::getValuebyIPhone6plus_other(16, 14) * 1.3;
    const double margins = QVLayoutBase::isIPhone6Plus() ? 40 : 24;
    EXPECT_NEAR(preview->size().height - margins, lineHeight * static_cast<double>(c.lines), lineHeight * 0.9);
    if (std::string(c.profile) == "iphone6plus") {
      EXPECT_SNAPSHOT(window, "note_editor_keyboard");
    }
    host->dismissOnlyQVModalControllerAnimated_withCompletion(false, nullptr);
    TestKit::advance(1);
  }
}

// On a tablet the editor is a panel of its own size; every orientation is
// allowed there, only portrait on a phone.
TEST_F(NoteEditorTest, TabletPanelAndOrientations) {
  use("ipad");
  auto editor = NotesViewController::alloc()->initWithDigestModel(digest("Call me Ishmael.", "Who speaks?"));
  editor->setTitle(NSLocalizedString("STRING_NOTES_EDIT"_ns, ""_ns));
  editor->setDelegate(saver);
  const CGSize size = editor->view()->frame().size;
  const CGSize screen = host->view()->bounds().size;
  host->modalController_withRect_roundRect_inView(
      editor, CGRectMake((screen.width - size.width) / 2, screen.height / 2 - size.height - 35, size.width, size.height),
      true, host->view());
  TestKit::advance(1);
  EXPECT_TRUE(editor->textView()->isFirstResponder());
  EXPECT_EQ(editor->textView()->text()->utf8(), "Who speaks?");
  EXPECT_EQ(editor->supportedInterfaceOrientations(), UIInterfaceOrientationMaskAll);
  EXPECT_EQ(NotesViewController::previewLineCount(), 4u);
  EXPECT_SNAPSHOT(window, "note_editor");
  use("iphone6");
  EXPECT_EQ(editor->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);
}

}  // namespace
