#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/Host/Header/Host.h"
#include "Platform/Host/Header/HostSample.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

namespace fs = std::filesystem;

class ScriptTest : public TestKit::UITestCase {};

TEST_F(ScriptTest, ParsesEveryEventAndNamesTheBadLine) {
  const auto ok = Host::parseScript(
      "# a comment\r\n"
      "\n"
      "tap 10 20\n"
      "drag 1 2 3 4\n"
      "drag 1 2 3 4 0.5\n"
      "pinch 100 200 2\n"
      "key right shift ctrl\n"
      "key q gui\n"
      "type  two words\n"
      "rotate upsidedown\n"
      "wait 1.5\n"
      "snapshot a.png\n"
      "dump tree.txt");
  ASSERT_EQ(ok.error, "");
  ASSERT_EQ(ok.steps.size(), 11u);
  EXPECT_EQ(ok.steps[0].kind, Host::ScriptStep::Tap);
  EXPECT_EQ(ok.steps[0].line, 3);
  EXPECT_EQ(ok.steps[2].numbers, (std::vector<double>{1, 2, 3, 4, 0.5}));
  EXPECT_EQ(ok.steps[4].modifiers, Host::ModShift | Host::ModCtrl);
  EXPECT_EQ(ok.steps[6].text, " two words") << "typed text is kept as written";
  EXPECT_EQ(ok.steps[10].text, "tree.txt");

  struct Case {
    std::string text, error;
  };
  const Case bad[] = {
      {"tap 1", "line 1: tap needs X Y"},
      {"tap 1 2 3", "line 1: tap needs X Y"},
      {"tap one 2", "line 1: tap needs X Y"},
      {"tap 1e400 2", "line 1: tap needs X Y"},
      {"tap nan 2", "line 1: tap needs X Y"},
      {"wait 1\nwait -1", "line 2: seconds must be from 0 to 3600"},
      {"wait 5000", "line 1: seconds must be from 0 to 3600"},
      {"drag 0 0 1 1 -2", "line 1: seconds must be from 0 to 3600"},
      {"pinch 1 2 0", "line 1: pinch needs X Y SCALE [SECONDS], the scale above 0"},
      {"key", "line 1: key needs a name"},
      {"key f13", "line 1: unknown key f13"},
      {"key up hyper", "line 1: unknown modifier hyper"},
      {"type", "line 1: type needs text"},
      {"rotate sideways", "line 1: rotate needs left, right, portrait or upsidedown"},
      {"snapshot", "line 1: snapshot needs one FILE"},
      {"dump a b", "line 1: dump needs one FILE"},
      {"\n\nfly 1 2", "line 3: unknown event fly"},
      {std::string(Host::kMaxScriptLine + 1, 'x'), "line 1: line is too long"},
      {std::string(Host::kMaxScriptBytes + 1, '\n'), "script is larger than 1048576 bytes"},
  };
  for (const auto& c : bad) {
    const auto s = Host::parseScript(c.text);
    EXPECT_EQ(s.error, c.error) << c.text.substr(0, 40);
    EXPECT_TRUE(s.steps.empty()) << c.text.substr(0, 40);
  }
}

TEST_F(ScriptTest, PlaysTapsDragsPinchesAndKeysOnTheVirtualClock) {
  auto sample = HostSampleDelegate::new_();
  TestKit::launch(sample);
  const fs::path dir = fs::path(SORVEL_BINARY_DIR) / "host-test-out" / "play";
  fs::create_directories(dir);
  Host::InputMapper mapper;
  const double start = RunLoop::main().now();
  const auto error = Host::playScript(Host::parseScript("tap 187.5 90\n"
                                                        "tap 187.5 90\n"
                                                        "pinch 187.5 234 1.5\n"
                                                        "drag 187 600 187 500 0.5\n"
                                                        "wait 3\n"
                                                        "key f8\n"
                                                        "dump tree.txt\n"),
                                      dir, mapper);
  EXPECT_EQ(error, "");
  EXPECT_EQ(sample->taps(), 2);
  EXPECT_NEAR(sample->zoomer()->zoomScale(), 1.5, 0.02);
  EXPECT_GT(sample->table()->contentOffset().y, 50);
  EXPECT_EQ(sample->notes().back(), "memoryWarning");
  EXPECT_GT(RunLoop::main().now() - start, 3.5) << "the script's waits and strokes move the clock";
  std::ifstream in(dir / "tree.txt");
  std::stringstream tree;
  tree << in.rdbuf();
  EXPECT_NE(tree.str().find("text=\"Taps: 2\""), std::string::npos) << tree.str();
  EXPECT_NE(tree.str().find("zoom=1.5"), std::string::npos) << tree.str();

  // A text of several lines stays on its view's line of the dump.
  sample->label()->setText(NSString::fromUTF8("1\n\\hours"));
  ASSERT_EQ(Host::playScript(Host::parseScript("dump lines.txt\n"), dir, mapper), "");
  std::ifstream lines(dir / "lines.txt");
  std::stringstream dumped;
  dumped << lines.rdbuf();
  EXPECT_NE(dumped.str().find("text=\"1\\n\\\\hours\""), std::string::npos) << dumped.str();

  // A file that cannot be written stops the script at its line.
  EXPECT_EQ(Host::playScript(Host::parseScript("wait 0\nsnapshot no/such/dir/x.png"), dir, mapper).substr(0, 8),
            "line 2: ");
}

// ------------------------------------------------------- the program

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs sorvel-reader headless in dir; answers its exit status.
int RunProgram(const fs::path& dir, const std::string& args, std::string* out) {
  const std::string cmd = "cd '" + dir.string() + "' && '" SORVEL_READER "' " + args + " > out.txt 2> err.txt";
  const int rc = std::system(cmd.c_str());
  if (out) *out = ReadFile(dir / "out.txt");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(ScriptTest, AWaitLetsAnswersUnderWayLandAndDumpsNameValues) {
  auto sample = HostSampleDelegate::new_();
  TestKit::launch(sample);
  LocalHTTPServer server;
  // Slower than any wait of the script, in wall time.
  server.route("GET", "/slow", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out.body = "late";
  });
  const int port = server.start();
  ASSERT_GT(port, 0);
  auto request = HTTPRequest::requestWithURL(
      NSURL::URLWithString(NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port) + "/slow")));
  bool landed = false;
  request->setCompletionBlock([&landed] { landed = true; });
  request->startAsynchronous();
  sample->window()->setAccessibilityValue("3,1,4"_ns);
  const fs::path dir = fs::path(SORVEL_BINARY_DIR) / "host-test-out" / "settle";
  fs::create_directories(dir);
  Host::InputMapper mapper;
  const double start = RunLoop::main().now();
  EXPECT_EQ(Host::playScript(Host::parseScript("wait 0.01\ndump tree.txt\n"), dir, mapper), "");
  EXPECT_TRUE(landed) << "the answer came during the wait";
  EXPECT_LT(RunLoop::main().now() - start, 0.1) << "the clock moved only by the wait";
  std::ifstream in(dir / "tree.txt");
  std::string first;
  std::getline(in, first);
  EXPECT_NE(first.find(" value=\"3,1,4\""), std::string::npos) << first;
}

// A download asked for by a timer during a wait, its file moved by a queue
// thread, the label set back on main: all of it lands at the time it was
// asked, before the wait moves the clock on, however long the peer takes.
TEST_F(ScriptTest, AWaitLetsADownloadAskedDuringItWriteItsFile) {
  auto sample = HostSampleDelegate::new_();
  TestKit::launch(sample);
  const std::string book(3 << 20, 'b');  // outlives the server's threads
  LocalHTTPServer server;
  server.route("GET", "/book", [&book](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out.body = book;
  });
  const int port = server.start();
  ASSERT_GT(port, 0);
  const fs::path dir = fs::path(SORVEL_BINARY_DIR) / "host-test-out" / "download";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path part = dir / "book.download", shelf = dir / "book.epub";
  sample->label()->setText("waiting"_ns);
  const double start = RunLoop::main().now();
  // Shared with the blocks, which may outlive a failed check.
  struct Seen {
    double landed = -1, shown = -1;
    Ref<HTTPRequest> request;
  };
  auto seen = std::make_shared<Seen>();
  Weak<UILabel> label = sample->label();
  RunLoop::main().schedule(0.5, [=] {
    seen->request = HTTPRequest::requestWithURL(
        NSURL::URLWithString(NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port) + "/book")));
    seen->request->setDownloadDestinationPath(nsstr(part.string()));
    seen->request->setCompletionBlock([=] {
      seen->landed = RunLoop::main().now();
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [=] {
        std::error_code ec;
        fs::rename(part, shelf, ec);
        dispatch_async(dispatch_get_main_queue(), [=] {
          seen->shown = RunLoop::main().now();
          if (auto l = label.lock()) l->setText("on the shelf"_ns);
        });
      });
    });
    seen->request->startAsynchronous();
  });
  Host::InputMapper mapper;
  EXPECT_EQ(Host::playScript(Host::parseScript("wait 1\ndump tree.txt\n"), dir, mapper), "");
  EXPECT_NEAR(seen->landed - start, 0.5, 1e-6) << "the answer lands at the time it was asked";
  EXPECT_NEAR(seen->shown - start, 0.5, 1e-6);
  EXPECT_NEAR(RunLoop::main().now() - start, 1, 1e-6) << "the clock moved by the wait alone";
  std::error_code ec;
  EXPECT_EQ(fs::file_size(shelf, ec), book.size()) << "the file is whole where it belongs";
  std::ifstream in(dir / "tree.txt");
  std::stringstream tree;
  tree << in.rdbuf();
  EXPECT_NE(tree.str().find("text=\"on the shelf\""), std::string::npos) << tree.str();
  if (seen->request) seen->request->cancel();
  seen->request = nullptr;  // its blocks hold seen
}

TEST_F(ScriptTest, TheSameScriptGivesTheSameFilesEveryRun) {
  const fs::path dir = fs::path(SORVEL_BINARY_DIR) / "host-test-out" / "twice";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream s(dir / "script.txt");
    s << "tap 187.5 90\nwait 0.4\npinch 170 234 1.8\ndrag 187 600 187 420 0.3\nwait 0.2\n"
         "snapshot mid.png\nrotate left\nkey space\ntype hi\nwait 2\nsnapshot end.png\ndump end.txt\n";
  }
  std::string out;
  ASSERT_EQ(RunProgram(dir, "--profile iphone6 --headless script.txt --open-url sorvel://book/7", &out), 0)
      << ReadFile(dir / "err.txt");
  EXPECT_NE(out.find("app: openURL sorvel://book/7"), std::string::npos) << out;
  EXPECT_NE(out.find("app: willTerminate"), std::string::npos) << out;
  const std::string files[] = {"mid.png", "end.png", "end.txt"};
  std::vector<std::string> first;
  for (const auto& f : files) first.push_back(ReadFile(dir / f));
  ASSERT_EQ(RunProgram(dir, "--profile iphone6 --headless script.txt --open-url sorvel://book/7", nullptr), 0);
  for (size_t i = 0; i < std::size(files); ++i) {
    EXPECT_FALSE(first[i].empty()) << files[i];
    EXPECT_TRUE(ReadFile(dir / files[i]) == first[i]) << files[i] << " differs between runs";
  }
  EXPECT_NE(first[0], first[1]) << "the rotation shows in the picture";
  auto end = UIImage::imageWithContentsOfFile(nsstr((dir / "end.png").string()));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->size().width * end->scale(), 1334) << "landscape after the turn";
}

TEST_F(ScriptTest, TheProgramRefusesBadInputWithAReason) {
  const fs::path dir = fs::path(SORVEL_BINARY_DIR) / "host-test-out" / "bad";
  fs::create_directories(dir);
  {
    std::ofstream s(dir / "bad.txt");
    s << "tap 1 2\nhop\n";
  }
  struct Case {
    std::string args, error;
    int rc;
  };
  const Case cases[] = {
      {"--headless bad.txt", "bad.txt: line 2: unknown event hop", 2},
      {"--headless missing.txt", "cannot read missing.txt", 2},
      {"--profile nokia", "unknown profile nokia", 2},
      {"--root nobody --headless bad.txt", "no root named nobody", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunProgram(dir, c.args, nullptr), c.rc) << c.args;
    EXPECT_NE(ReadFile(dir / "err.txt").find(c.error), std::string::npos) << c.args << ": " << ReadFile(dir / "err.txt");
  }
}

}  // namespace
