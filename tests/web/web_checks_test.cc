// The web seat's checks, piece by piece: the password's hash, the session
// cookie, the origin of a request, and what a browser may send towards a door.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_bbs.h"
#include "tools/web/browser_input.h"
#include "tools/web/origin_check.h"
#include "tools/web/password_file.h"
#include "tools/web/sessions.h"

namespace vellomar {

namespace {

// ---- The password ----

TEST(WebPassword, TheHashIsSaltedAndVerifiesOnlyItsPassword) {
  const std::string a = web::HashPassword("correct horse");
  const std::string b = web::HashPassword("correct horse");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  ASSERT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find("correct horse"), std::string::npos);
  EXPECT_TRUE(web::VerifyPassword(a, "correct horse"));
  EXPECT_TRUE(web::VerifyPassword(b, "correct horse"));
  // Near misses of the right password: nothing, one letter short, a space too many, another case,
  // another last letter.
  for (const char* wrong : {"", "correct hors", "correct horse ", "Correct horse", "correct horsf"})
    EXPECT_FALSE(web::VerifyPassword(a, wrong)) << wrong;
  // A stored value that is not a hash must match nothing, not even a password spelled exactly like
  // it.
  EXPECT_FALSE(web::VerifyPassword("", "correct horse"));
  EXPECT_FALSE(web::VerifyPassword("plain text", "plain text"));
}

// PasswordProblem gives an empty text for a password it takes. Lengths 8 and 128 are the inclusive
// limits, with 7 and 129 just outside. The samples with a line feed (17 bytes) and a NUL (10
// bytes) are within those limits, so it is the character that gets them refused. The NUL sample
// needs its explicit length of 10, or the string would end after "nul" and fail for being short.
TEST(WebPassword, ShortLongAndMultiLinePasswordsAreNotTaken) {
  struct Case {
    std::string password;
    bool taken;
  } cases[] = {
      {"", false}, {"1234567", false}, {"12345678", true}, {std::string(128, 'x'), true},
      {std::string(129, 'x'), false}, {"line one\nline two", false}, {std::string("nul\0inside", 10), false},
  };
  for (const Case& c : cases) EXPECT_EQ(web::PasswordProblem(c.password).empty(), c.taken) << c.password;
}

// The steps build on one file: missing, written, read, overwritten, then opened up to others. A
// failed ASSERT leaves the test at once, and the temporary directory then stays behind.
TEST(WebPassword, TheFileIsOwnerOnlyAndReadBack) {
  const std::string dir = e2e::MakeTempDir();
  const std::string path = dir + "/web.pw";
  std::string error, hash;
  EXPECT_FALSE(web::ReadPasswordFile(path, &hash, &error));
  // With no file yet, the error has to point to the command that makes one.
  EXPECT_NE(error.find("vellomar-web passwd"), std::string::npos) << error;
  const std::string made = web::HashPassword("a good password");
  ASSERT_TRUE(web::WritePasswordFile(path, made, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions, which must be
  // exactly read and write for the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No file under the name with ".new" added may be left once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  ASSERT_TRUE(web::ReadPasswordFile(path, &hash, &error)) << error;
  EXPECT_EQ(hash, made);
  // Written over: the new hash, whole.
  ASSERT_TRUE(web::WritePasswordFile(path, web::HashPassword("another password"), &error)) << error;
  ASSERT_TRUE(web::ReadPasswordFile(path, &hash, &error));
  EXPECT_TRUE(web::VerifyPassword(hash, "another password"));
  // Others may write it: refused. A file of something else: refused.
  chmod(path.c_str(), 0666);
  // The content is still the valid hash read a moment ago, so only the mode can be the reason for
  // this refusal.
  EXPECT_FALSE(web::ReadPasswordFile(path, &hash, &error));
  EXPECT_NE(error.find("written by other users"), std::string::npos) << error;
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // file is read.
  std::ofstream(dir + "/other") << "secret\n";
  // Mode 0600 gets this file past the permission check, leaving its content as the reason to
  // refuse it.
  chmod((dir + "/other").c_str(), 0600);
  EXPECT_FALSE(web::ReadPasswordFile(dir + "/other", &hash, &error));
  EXPECT_NE(error.find("no password hash"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

// ---- The session cookie ----

TEST(WebSession, TheCookieIsHttpOnlyAndStrict) {
  EXPECT_EQ(web::SessionCookie("abc", false), "vellomar_session=abc; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(web::SessionCookie("abc", true), "vellomar_session=abc; Path=/; HttpOnly; SameSite=Strict; Secure");
  // An empty session value makes the cookie that signs a browser out: Max-Age=0 tells it to drop
  // the one it holds.
  EXPECT_EQ(web::SessionCookie("", false), "vellomar_session=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
}

// The name must match as a whole, so one letter before it or a suffix after it finds nothing. The
// space after a semicolon is optional. A name without "=" gives the same empty value as a cookie
// that is not there.
TEST(WebSession, TheCookieIsFoundAmongOthers) {
  struct Case {
    const char* header;
    const char* value;
  } cases[] = {
      {"vellomar_session=abc", "abc"},
      {"a=1; vellomar_session=abc; b=2", "abc"},
      {"a=1;vellomar_session=abc", "abc"},
      {"xvellomar_session=abc", ""},
      {"vellomar_session_x=abc", ""},
      {"vellomar_session", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(web::CookieValue(c.header, "vellomar_session"), c.value) << c.header;
}

// The time is passed into every call in milliseconds, so idle limits are tested without waiting.
// The calls must keep their order and rising times, since each successful Check changes what the
// later ones find.
TEST(WebSession, SessionsEndWhenIdleWhenEndedAndWhenTooMany) {
  web::Sessions s(/*idle_limit_ms=*/1000, /*max_sessions=*/2);
  const std::string a = s.Start(0);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(s.Check(a, 900));
  EXPECT_TRUE(s.Check(a, 1800));  // each use starts the idle time again
  // The last use was at 1800, so 1100 ms have passed and the limit of 1000 is exceeded.
  EXPECT_FALSE(s.Check(a, 2900));
  // Asking again 1 ms later shows that a failed check does not revive the session.
  EXPECT_FALSE(s.Check(a, 2901));
  const std::string b = s.Start(3000), c = s.Start(3001);
  EXPECT_NE(b, c);
  // This use moves b to 3002 while c stays at 3001, which decides which of the two must make room
  // next.
  EXPECT_TRUE(s.Check(b, 3002));
  const std::string d = s.Start(3003);  // the least recently used (c) goes
  EXPECT_FALSE(s.Check(c, 3004));
  EXPECT_TRUE(s.Check(b, 3004));
  EXPECT_TRUE(s.Check(d, 3004));
  s.End(b);
  EXPECT_FALSE(s.Check(b, 3005));
  EXPECT_FALSE(s.Check("", 3005));
  // An id of the right length that was never given out is refused like the empty one.
  EXPECT_FALSE(s.Check(std::string(64, '0'), 3005));
}

// ---- The origin ----

TEST(WebOrigin, OnlyTheServersOwnPageOrAnAllowedOne) {
  // An origin on this list passes whatever the Host header says; any other must be http or https
  // and name the same host and port as that header.
  const std::vector<std::string> allowed = {"https://bbs.example.org"};
  struct Case {
    const char* origin;
    const char* host;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8023", "127.0.0.1:8023", true},
      {"HTTP://LOCALHOST:8023", "localhost:8023", true},
      {"https://bbs.example.org", "127.0.0.1:8023", true},
      {"https://bbs.example.org", "bbs.example.org", true},
      {"http://127.0.0.1:8024", "127.0.0.1:8023", false},
      {"http://evil.example", "127.0.0.1:8023", false},
      {"http://127.0.0.1:8023.evil.example", "127.0.0.1:8023", false},
      {"http://user@127.0.0.1:8023", "127.0.0.1:8023", false},
      {"http://127.0.0.1:8023/path", "127.0.0.1:8023", false},
      {"null", "127.0.0.1:8023", false},
      {"", "127.0.0.1:8023", false},
      {"file://", "", false},
      {"ws://127.0.0.1:8023", "127.0.0.1:8023", false},
  };
  for (const Case& c : cases) EXPECT_EQ(web::OriginAllowed(c.origin, c.host, allowed), c.ok) << c.origin;
}

// ---- What a browser sends ----

TEST(WebInput, KeysBecomeTheBiosCodesOfTheTtyConsole) {
  // A code holds the scan code in its high byte and the character in its low byte: "a" is scan
  // code 1Eh with 61h, giving 0x1E61. Keys without a character have 0 below. F1 to F10 count up
  // from a base set by the modifier: 3Bh plain, 54h with Shift, 5Eh with Ctrl, 68h with Alt, so
  // Shift-F10 is 54h + 9 = 5Dh.
  struct Case {
    const char* key;
    bool alt, ctrl, shift;
    std::vector<uint16_t> codes;
  } cases[] = {
      {"a", false, false, false, {0x1E61}},
      {"A", false, false, true, {0x1E41}},
      {" ", false, false, false, {0x3920}},
      {"F1", false, false, false, {0x3B00}},
      {"F3", false, false, false, {0x3D00}},
      {"F10", false, false, false, {0x4400}},
      {"F1", false, false, true, {0x5400}},
      {"F1", true, false, false, {0x6800}},
      {"F1", false, true, false, {0x5E00}},   // Ctrl-F1: macro 11
      {"F10", false, false, true, {0x5D00}},  // Shift-F10: macro 10
      {"F10", false, true, false, {0x6700}},  // Ctrl-F10: macro 20
      {"F12", false, false, false, {0x8600}},
      {"x", true, false, false, {0x2D00}},  // Alt-X
      {"h", true, false, false, {0x2300}},  // Alt-H
      {"1", true, false, false, {0x7800}},  // Alt-1
      {"0", true, false, false, {0x8100}},  // Alt-0
      {"PageUp", false, false, false, {0x4900}},
      {"PageDown", false, false, false, {0x5100}},
      {"ArrowUp", false, false, false, {0x4800}},
      {"Enter", false, false, false, {0x1C0D}},
      {"Backspace", false, false, false, {0x0E08}},
      {"Escape", false, false, false, {0x011B}},
      {"Tab", false, false, true, {0x0F00}},
      {"c", false, true, false, {0x2E03}},  // Ctrl-C
      {"\xc3\xa9", false, false, false, {0x0082}},  // é is code page 437's 82h
  };
  for (const Case& c : cases)
    EXPECT_EQ(web::BiosCodesOfBrowserKey(c.key, c.alt, c.ctrl, c.shift), c.codes) << c.key;
}

// Refusal here is an empty list, not an error. Besides keys with no code, it covers names of
// several letters that are no known key, control characters sent as text, and bytes that are not
// whole UTF-8, such as a lone C3h. Alt with é gives nothing, although é alone can be typed.
TEST(WebInput, KeysThePcHasNotTypeNothing) {
  struct Case {
    const char* key;
    bool alt, ctrl;
  } cases[] = {
      {"\xe2\x82\xac", false, false},  // the euro sign: no glyph in code page 437
      {"Shift", false, false},         {"Control", false, false}, {"F13", false, false},
      {"F0", false, false},            {"ab", false, false},      {"", false, false},
      {"\x01", false, false},          {"\x7f", false, false},    {".", true, false},
      {"\xff", false, false},          {"\xc3", false, false},    {"\xc3\xa9", true, false},
  };
  for (const Case& c : cases) EXPECT_TRUE(web::BiosCodesOfBrowserKey(c.key, c.alt, c.ctrl, false).empty()) << c.key;
}

TEST(WebInput, MessagesAreCheckedForShapeAndSize) {
  // An id must be a JSON number from 0 that stays below 4294967296, which is 2 to the 32nd.
  // Modifiers may be left out but must be booleans when present. Ready-made codes in a "type"
  // message are refused, so a browser can only name keys.
  struct Case {
    std::string text;
    bool ok;
    web::BrowserMessage::Kind kind;
  } cases[] = {
      {R"({"t":"view","id":3})", true, web::BrowserMessage::Kind::kView},
      {R"({"t":"view","id":0})", true, web::BrowserMessage::Kind::kView},
      {R"({"t":"sit"})", true, web::BrowserMessage::Kind::kSit},
      {R"({"t":"stand"})", true, web::BrowserMessage::Kind::kStand},
      {R"({"t":"key","key":"F10"})", true, web::BrowserMessage::Kind::kKey},
      {R"({"t":"key","key":"x","alt":true,"ctrl":false,"shift":false})", true, web::BrowserMessage::Kind::kKey},
      {R"({"t":"view","id":-1})", false, {}},
      {R"({"t":"view","id":4294967296})", false, {}},
      {R"({"t":"view","id":"3"})", false, {}},
      {R"({"t":"view"})", false, {}},
      {R"({"t":"key","key":65})", false, {}},
      {R"({"t":"key","key":"x","alt":"yes"})", false, {}},
      {R"({"t":"key"})", false, {}},
      {R"({"t":"type","bytes":"K\u0000\u2d00"})", false, {}},
      {R"({"t":3})", false, {}},
      {R"(["t","sit"])", false, {}},
      {"not json", false, {}},
      {"", false, {}},
      {R"({"t":"key","key":")" + std::string(300, 'a') + R"("})", false, {}},
  };
  for (const Case& c : cases) {
    web::BrowserMessage m;
    std::string why;
    EXPECT_EQ(web::ParseBrowserMessage(c.text, &m, &why), c.ok) << c.text;
    // The kind is compared only for accepted messages; the refused cases carry {} there as a
    // filler.
    if (c.ok) EXPECT_EQ(m.kind, c.kind) << c.text;
    // Every refusal has to come with a reason.
    if (!c.ok) EXPECT_FALSE(why.empty()) << c.text;
  }
  web::BrowserMessage m;
  std::string why;
  ASSERT_TRUE(web::ParseBrowserMessage(R"({"t":"key","key":"x","alt":true})", &m, &why));
  // Parsing already turns the key into codes, so the message carries the 0x2D00 of Alt-X and not
  // the name "x".
  EXPECT_EQ(m.keys, std::vector<uint16_t>{0x2D00});
  // The same m is used again on purpose of the check below: the code from Alt-X must be gone after
  // a key that types nothing.
  ASSERT_TRUE(web::ParseBrowserMessage(R"({"t":"key","key":"Shift"})", &m, &why));
  EXPECT_TRUE(m.keys.empty());  // taken, but nothing is typed
}

}  // namespace

}  // namespace vellomar
