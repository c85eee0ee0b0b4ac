#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

namespace fs = std::filesystem;

namespace {

// A test authority and a server certificate for "localhost", made by openssl.
class TLSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tls_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::string d = dir_.string();
    std::string cmd =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj /CN=SorvelTestCA && openssl req -newkey rsa:2048 -nodes -keyout srv.key "
        "-out srv.csr -subj /CN=localhost && printf 'subjectAltName=DNS:localhost\\n' > ext && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem "
        "-days 2 -extfile ext";
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no openssl";
    server_ = std::make_unique<LocalHTTPServer>(d + "/srv.pem", d + "/srv.key");
    ASSERT_TRUE(server_->valid());
    server_->route("GET", "/book", [](const LocalHTTPRequest&, LocalHTTPResponse& out) { out.body = "secure"; });
    server_->route("GET", "/down", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.status = 302;
      out.setHeader("Location", "http://127.0.0.1:" + std::to_string(plainPort_) + "/book");
    });
    port_ = server_->start();
    ASSERT_GT(port_, 0);
    plain_.route("GET", "/book", [](const LocalHTTPRequest&, LocalHTTPResponse& out) { out.body = "plain"; });
    plainPort_ = plain_.start();
  }
  void TearDown() override {
    NetEngine::setExtraCertificateAuthorities("");
    if (server_) server_->stop();
    plain_.stop();
    fs::remove_all(dir_);
  }
  Ref<HTTPRequest> get(const std::string& host, const std::string& path) {
    auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(
        NSString::fromUTF8("https://" + host + ":" + std::to_string(port_) + path)));
    r->startSynchronous();
    return r;
  }
  fs::path dir_;
  std::unique_ptr<LocalHTTPServer> server_;
  LocalHTTPServer plain_;
  int port_ = 0, plainPort_ = 0;
};

TEST_F(TLSTest, PeersAreVerifiedAgainstTrustedAuthoritiesAndHostNames) {
  auto untrusted = get("localhost", "/book");
  ASSERT_TRUE(untrusted->error());
  EXPECT_EQ(untrusted->error()->code(), NSURLErrorServerCertificateUntrusted);

  NetEngine::setExtraCertificateAuthorities((dir_ / "ca.pem").string());
  auto trusted = get("localhost", "/book");
  ASSERT_FALSE(trusted->error()) << trusted->error()->localizedDescription()->utf8();
  EXPECT_EQ(trusted->responseString()->utf8(), "secure");

  // The certificate names localhost, not the address.
  auto wrongHost = get("127.0.0.1", "/book");
  ASSERT_TRUE(wrongHost->error());
  EXPECT_NE(wrongHost->error()->code(), 0);

  auto down = get("localhost", "/down");
  ASSERT_TRUE(down->error());
  EXPECT_EQ(down->error()->code(), NSURLErrorSecureConnectionFailed);
}

}  // namespace
