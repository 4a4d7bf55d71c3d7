/*
 * Tests the Settings defaults and how ParseArguments, IsSwitch and ApplyDirective change them.
 * Parse runs ParseArguments on a fresh Settings and can hand back what it printed. Addr formats an
 * address so it can be compared as text.
 */
#include "importer/settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "msgbase/core/net_addr.h"
#include "testsupport/temp_dir.h"

namespace importer {
namespace {

std::string Addr(const msgbase::NetAddr& a) { return msgbase::FormatNetAddr(a); }

// The result of ParseArguments is dropped; the tests check the printed failure lines instead.
Settings Parse(const std::vector<std::string>& args, std::string* console = nullptr) {
  Settings s;
  std::ostringstream out;
  ParseArguments(args, &s, out);
  if (console) *console = out.str();
  return s;
}

TEST(SettingsTest, Defaults) {
  Settings s;
  EXPECT_EQ(s.area, "");
  EXPECT_EQ(s.from_name, "T W Msg Import");
  EXPECT_EQ(s.to_name, "All");
  EXPECT_EQ(s.subject, "Automatic Message");
  EXPECT_EQ(s.pattern, "Postello.Txt");
  EXPECT_EQ(Addr(s.orig), "0:0/0");
  EXPECT_EQ(Addr(s.dest), "0:0/0");
  EXPECT_FALSE(s.is_private);
  EXPECT_FALSE(s.erase);
}

TEST(SettingsTest, SwitchesSetTheirSettingsInEitherCase) {
  std::string console;
  // A "-" or "/" prefix and either letter case select the same setting; the last plain argument
  // becomes the pattern.
  Settings s = Parse({"/FJohn_Doe", "-tall_users", "/sHello_world", "-AFmail/Net",
                      "/p", "-E", "notes*.txt"},
                     &console);
  EXPECT_EQ(console, "");
  EXPECT_EQ(s.from_name, "John_Doe");  // underscores go when the message is set
  EXPECT_EQ(s.to_name, "all_users");
  EXPECT_EQ(s.subject, "Hello_world");
  EXPECT_EQ(s.area, "Fmail/Net");
  EXPECT_TRUE(s.is_private);
  EXPECT_TRUE(s.erase);
  EXPECT_EQ(s.pattern, "notes*.txt");
}

TEST(SettingsTest, ValuesAreCutToTheirLimits) {
  const std::string long_text(300, 'x');
  Settings s = Parse({"/F" + long_text, "/T" + long_text, "/S" + long_text,
                      "/AF/" + long_text});
  EXPECT_EQ(s.from_name, std::string(50, 'x'));
  EXPECT_EQ(s.to_name, std::string(50, 'x'));
  EXPECT_EQ(s.subject, std::string(100, 'x'));
  EXPECT_EQ(s.area, "F/" + long_text);  // a path is never cut
  // The address text is cut to 128 characters before it is read: the node
  // beyond the cut is lost.
  s = Parse({"/O" + std::string(128, ' ') + "2:250/12"});
  // The 128 blanks fill the whole cut, so nothing is left to parse and the origin keeps its
  // default.
  EXPECT_EQ(Addr(s.orig), "0:0/0");
  // With 120 blanks, the whole address fits inside the 128 characters.
  s = Parse({"/O" + std::string(120, ' ') + "2:250/12"});
  EXPECT_EQ(Addr(s.orig), "2:250/12");
}

TEST(SettingsTest, AddressesDefaultToEachOther) {
  EXPECT_EQ(Addr(Parse({"/O2:250/12"}).orig), "2:250/12");
  EXPECT_EQ(Addr(Parse({"/O2:250/12"}).dest), "0:0/0");
  // The origin text "5" takes its zone and net from the destination parsed before it.
  Settings s = Parse({"/D1:2/3.4", "/O5"});
  EXPECT_EQ(Addr(s.orig), "1:2/5");  // point never taken from the default
  EXPECT_EQ(Addr(s.dest), "1:2/3.4");
  // Here the destination falls back to the origin, so "99" becomes node 99 of 2:250.
  s = Parse({"/O2:250/12", "/D99"});
  EXPECT_EQ(Addr(s.dest), "2:250/99");
  // A bad address keeps what the parser filled, without a word.
  std::string console;
  // The zone read before the bad part is kept, while net and node stay at the default's 0.
  s = Parse({"/O2:x/y.z"}, &console);
  EXPECT_EQ(console, "");
  EXPECT_EQ(Addr(s.orig), "2:0/0");
}

TEST(SettingsTest, UnknownSwitchesAreReportedAndSkipped) {
  std::string console;
  // "-" and "/" are too short to carry a letter, and "/Qvalue" has an unknown letter. All four are
  // reported in order, and "/Fkept" after them still applies.
  Settings s = Parse({"/X", "-", "/", "/Qvalue", "/Fkept"}, &console);
  EXPECT_EQ(console,
            "Invalid cmd line param: /X\n"
            "Invalid cmd line param: -\n"
            "Invalid cmd line param: /\n"
            "Invalid cmd line param: /Qvalue\n");
  EXPECT_EQ(s.from_name, "kept");
  // No argument here is a pattern, so the default file name stays.
  EXPECT_EQ(s.pattern, "Postello.Txt");
}

TEST(SettingsTest, LastPatternCounts) {
  // A switch between two patterns does not stop the later pattern from replacing the earlier one.
  EXPECT_EQ(Parse({"a.txt", "/P", "b.txt"}).pattern, "b.txt");
}

TEST(SettingsTest, AbsolutePathsAreNotSwitches) {
  testsupport::TempDir dir;
  testsupport::WriteWholeFile(dir / "note.txt", "x");
  // The subdirectory lets a pattern one level further down pass the directory check.
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::string arg;
    bool is_switch;
  };
  const Case cases[] = {
      {dir / "note.txt", false},       // an existing file
      {dir / "NOTE.TXT", false},       // found whatever its case
      {dir / "*.txt", false},          // its directory exists
      {dir / "sub/*.txt", false},
      {dir / "missing.txt", false},    // directory exists, the file need not
      {dir / "nodir/*.txt", true},     // no such directory: a switch
      {"/X", true},
      {"/E", true},
      {"/FJohn_Doe", true},
      {"/O2:250/12", true},
      {"/D2:250/12.1", true},
      {"-" + (dir / "note.txt"), true},  // "-" always starts a switch
      {"-FJohn", true},
      {"note.txt", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSwitch(c.arg), c.is_switch) << c.arg;
  }
  // An absolute pattern next to switches is taken as the pattern, not reported as unknown.
  Settings s = Parse({dir / "*.txt", "/Fme"});
  EXPECT_EQ(s.pattern, dir / "*.txt");
  EXPECT_EQ(s.from_name, "me");
}

TEST(SettingsTest, Directives) {
  Settings s;
  EXPECT_TRUE(ApplyDirective("%FJOHN_DOE", &s));
  EXPECT_TRUE(ApplyDirective("%sHello_world", &s));
  EXPECT_TRUE(ApplyDirective("%p", &s));
  EXPECT_TRUE(ApplyDirective("%e", &s));
  EXPECT_TRUE(ApplyDirective("%AFother", &s));
  EXPECT_TRUE(ApplyDirective("%D2:250/12", &s));
  EXPECT_TRUE(ApplyDirective("%O.3", &s));
  EXPECT_EQ(s.from_name, "JOHN_DOE");
  EXPECT_EQ(s.subject, "Hello_world");
  EXPECT_TRUE(s.is_private);
  EXPECT_TRUE(s.erase);
  EXPECT_EQ(s.area, "Fother");
  EXPECT_EQ(Addr(s.dest), "2:250/12");
  EXPECT_EQ(Addr(s.orig), "2:250/12.3");

  // A directive with no value empties its setting.
  EXPECT_TRUE(ApplyDirective("%T", &s));
  EXPECT_EQ(s.to_name, "");

  // Not directives: text.
  for (const char* line : {"%x anything", "%", "% F", "F%x", "", "%%F"}) {
    // Rejected lines leave the settings alone; "%%F" fails because the letter after "%" is another
    // "%".
    Settings before = s;
    EXPECT_FALSE(ApplyDirective(line, &s)) << line;
    EXPECT_EQ(s.to_name, before.to_name);
  }
}

}  // namespace
}  // namespace importer
