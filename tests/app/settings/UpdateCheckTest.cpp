// The update check against a local HTTPS host whose certificate the test
// makes and trusts. The test executable sits in no bundle: version "?",
// build 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

using hmapptest::DelegateFixture;
using hmapptest::MessagesStartingWith;
using hmapptest::SpinUntil;

namespace {

// The complete log line, including the answer, so it matches only while the automatic answer is 1,
// as the fixture sets it.
const std::string kUnusableAlert =
    "alert title=Couldn't check for updates. message=Try again later, or get the newest version at "
    "https://hollowmere.org. buttons=OK answer=1";

// Sets an environment variable for the length of a scope and then puts back what was there. Scopes
// on the same name can nest, because destructors run in reverse order: a test can put "2" over the
// fixture's "1", and the "1" returns when the test body ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again, not left behind as an empty string. The optional
    // keeps these two states apart.
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The string literals used here
  // do.
  const char* name_;
  std::optional<std::string> saved_;
};

// The HTTPS host: a certificate for 127.0.0.1 made here, the feed server on a free port.
class FeedHost {
 public:
  // Makes the key and certificate, starts the server and waits for it to write its port. A
  // constructor cannot return a failure, so port_ stays empty if openssl fails, and each test that
  // uses the host asserts ok() first.
  explicit FeedHost(const hmtest::ScratchEnv& env)
      : cert_(env.path("tmp/feed-cert.pem")), key_(env.path("tmp/feed-key.pem")) {
    auto made = hmtest::RunProcess(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key_, "-out", cert_,
         "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        60);
    if (made.exitCode != 0) return;
    const std::string portFile = portFile_ = env.path("tmp/feed-port");
    server_ = std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", hmtest::SourceDir() + "/tests/app/settings/feed_server.py", cert_, key_,
        portFile});
    // Also stops waiting once the server has exited, so a failed start does not use up the whole
    // time limit.
    if (hmtest::WaitFor([&] { return hmtest::FileExists(portFile) || !server_->running(); }, 20)) {
      port_ = hmtest::ReadFile(portFile);
    }
  }
  bool ok() const { return !port_.empty(); }
  // What reached the plain HTTP side ("plain PATH" lines).
  std::string plainRequests() const { return hmtest::ReadFile(portFile_ + ".plain"); }
  // The port file's content goes into the address unchanged, so it must hold the bare number.
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
  const std::string& cert() const { return cert_; }

 private:
  std::string cert_;
  std::string key_;
  std::string port_;
  std::string portFile_;
  std::unique_ptr<hmtest::ChildProcess> server_;
};

// Runs real checks through the delegate and judges them by the status log. check() points the feed
// at a path on the local host and returns the result line; lastAlert() returns the alert that
// followed.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // Starts a check and waits for its status-log line.
  std::string check(const std::string& path) {
    // The address is in place only until this function returns, which is after the result line has
    // arrived or the wait has run out.
    ScopedEnv url("HM_UPDATE_FEED_URL", host.url(path));
    // Counting first lets one test run several checks: the wait ends when a line is added, not at
    // one left by an earlier check.
    const size_t before = MessagesStartingWith("update check ").size();
    app.delegate->checkForUpdates(nullptr);
    SpinUntil([&] { return MessagesStartingWith("update check ").size() > before; }, 30);
    auto lines = MessagesStartingWith("update check ");
    // The placeholder makes a check that logged nothing fail the caller's comparison with a
    // readable text.
    return lines.size() > before ? lines.back() : "<no line>";
  }
  std::string lastAlert() {
    // The alert has its own wait, as it need not be in the log yet when the result line is.
    SpinUntil([] { return !MessagesStartingWith("alert ").empty(); }, 5);
    auto lines = MessagesStartingWith("alert ");
    return lines.empty() ? "<no alert>" : lines.back();
  }

  // The order of these members matters. The host needs the scratch folder, the CA variable needs
  // the host's certificate path, and the delegate comes last so that it is created with all
  // variables set and destroyed before they are restored.
  hmtest::ScratchEnv env;
  FeedHost host{env};
  ScopedEnv ca{"HM_UPDATE_EXTRA_CA_FILE", host.cert()};
  ScopedEnv answer{"HM_ALERT_AUTO_ANSWER", "1"};
  // 1.5 seconds keeps the timeout tests short and well inside the wait in check().
  ScopedEnv timeout{"HM_UPDATE_TIMEOUT_MS", "1500"};
  DelegateFixture app;
};

TEST_F(UpdateCheckTest, NewerBuildOffersTheDownload) {
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(check("/tarnwick/latest.json"), "update check status=200 kind=1 feedBuild=101 build=0");
  const std::string alert = lastAlert();
  // The start and the end of the line are checked separately, which leaves the rest of the message
  // free to change.
  EXPECT_EQ(alert.rfind("alert title=Hollowmere 1.0.1 is available. message=You have ?. Open the download "
                        "and drag Hollowmere to Applications to replace it; ",
                        0),
            0u)
      << alert;
  EXPECT_NE(alert.find(" buttons=Download,Later answer=1"), std::string::npos) << alert;
  ASSERT_TRUE(SpinUntil([] { return !MessagesStartingWith("update download").empty(); }, 5));
  // The download address is the product's own, not one on the local host that served the feed.
  EXPECT_EQ(MessagesStartingWith("update download").back(),
            "update download url=https://updates.hollowmere.org/tarnwick/download");
}

TEST_F(UpdateCheckTest, LaterOpensNothing) {
  ASSERT_TRUE(host.ok());
  // Covers the fixture's "1" for this test, so the second button, Later, is the one chosen.
  ScopedEnv later("HM_ALERT_AUTO_ANSWER", "2");
  EXPECT_EQ(check("/tarnwick/latest.json"), "update check status=200 kind=1 feedBuild=101 build=0");
  EXPECT_NE(lastAlert().find("answer=2"), std::string::npos);
  // The absence of a line cannot be waited for, so a download that starts late gets a moment to
  // show up.
  hmapptest::SpinFor(0.3);
  EXPECT_TRUE(MessagesStartingWith("update download").empty());
}

TEST_F(UpdateCheckTest, NotFoundWithValidBodyIsUnusable) {
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(check("/notfound.json"), "update check status=404 kind=3 feedBuild=0 build=0");
  EXPECT_EQ(lastAlert(), kUnusableAlert);
}

TEST_F(UpdateCheckTest, BodyThatIsNoFeedIsUnusable) {
  // The status is 200 here, so kind 3 can come only from the body.
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(check("/garbage.json"), "update check status=200 kind=3 feedBuild=0 build=0");
}

// A redirect is followed on the secure side only: one to plain HTTP is
// refused before anything is sent there.
TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttps) {
  ASSERT_TRUE(host.ok());
  struct Case {
    const char* name;
    const char* path;
    const char* line;
  };
  // The logged status belongs to the last response accepted: 200 after the followed redirect, but
  // the 302 itself when the next hop is refused.
  const Case kCases[] = {
      {"to the same host", "/moved.json", "update check status=200 kind=1 feedBuild=101 build=0"},
      {"to plain http", "/to-http.json", "update check status=302 kind=3 feedBuild=0 build=0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.path), c.line);
  }
  EXPECT_EQ(host.plainRequests(), "");
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersTimesOut) {
  ASSERT_TRUE(host.ok());
  // No response arrived, so there is no HTTP status and the line shows 0.
  EXPECT_EQ(check("/hang.json"), "update check status=0 kind=3 feedBuild=0 build=0");
  EXPECT_EQ(lastAlert(), kUnusableAlert);
}

// A version that carries a line feed shows inside its own log line.
TEST_F(UpdateCheckTest, ForgedFeedVersionStaysInsideOneLine) {
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(check("/forged.json"), "update check status=200 kind=1 feedBuild=101 build=0");
  // The doubled backslash stands for a backslash and an n in the log, the escaped form of the line
  // feed.
  EXPECT_EQ(lastAlert().rfind("alert title=Hollowmere 9\\nupdate download url=x is available. ", 0), 0u)
      << lastAlert();
  ASSERT_TRUE(SpinUntil([] { return !MessagesStartingWith("update download").empty(); }, 5));
  // Compares the whole list, not just the last entry. An unescaped line feed would make the rest
  // of the version start a line of its own with "update download", giving a second entry.
  EXPECT_EQ(MessagesStartingWith("update download"),
            std::vector<std::string>{"update download url=https://updates.hollowmere.org/tarnwick/download"});
}

// A body that never ends is cut at the feed's size limit, and one that
// trickles in ends with the check's whole time.
TEST_F(UpdateCheckTest, EndlessOrTricklingBodyEndsTheCheckUnusable) {
  ASSERT_TRUE(host.ok());
  struct Case {
    const char* name;
    const char* path;
  };
  const Case kCases[] = {{"endless body", "/endless.json"}, {"one byte every 0.2 s", "/drip.json"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string line = check(c.path);
    // The search starts at the kind, so the status may be whatever had been received when the
    // check was cut off.
    EXPECT_NE(line.find(" kind=3 feedBuild=0 build=0"), std::string::npos) << line;
    EXPECT_EQ(lastAlert(), kUnusableAlert);
  }
}

TEST_F(UpdateCheckTest, UntrustedCertificateIsRefused) {
  ASSERT_TRUE(host.ok());
  // Replaces the fixture's CA file with a path where nothing was created, so the host's
  // self-signed certificate has nothing to vouch for it. The connection fails before any HTTP
  // response, hence status 0.
  ScopedEnv noCa("HM_UPDATE_EXTRA_CA_FILE", env.path("tmp/missing.pem"));
  EXPECT_EQ(check("/tarnwick/latest.json"), "update check status=0 kind=3 feedBuild=0 build=0");
}

// Needs neither the fixture nor a server, since the addresses are only read back and never
// contacted. Each block restores its variable before the next check.
TEST(UpdateSettings, FeedOverrideMustBeHttps) {
  {
    ScopedEnv plain("HM_UPDATE_FEED_URL", "http://127.0.0.1:1/tarnwick/latest.json");
    // An http override is dropped as a whole and the built-in address is used, rather than being
    // turned into https.
    EXPECT_EQ(TRNUpdateFeedURL(), "https://updates.hollowmere.org/tarnwick/latest.json");
  }
  {
    ScopedEnv secure("HM_UPDATE_FEED_URL", "https://127.0.0.1:1/tarnwick/latest.json");
    EXPECT_EQ(TRNUpdateFeedURL(), "https://127.0.0.1:1/tarnwick/latest.json");
  }
  EXPECT_EQ(TRNDownloadURL(), "https://updates.hollowmere.org/tarnwick/download");
  {
    ScopedEnv bad("HM_UPDATE_TIMEOUT_MS", "-5");
    // A negative timeout falls back to the default of 15000 ms.
    EXPECT_EQ(TRNUpdateTimeoutMilliseconds(), 15000);
  }
}

}  // namespace
