// What the tests that toss mail with CrashMail share: whether crashmail and
// crashwrite are installed, and the settings file that has it toss into
// areas below a test's directory.
#ifndef TESTS_CRASHMAIL_PREFS_H_
#define TESTS_CRASHMAIL_PREFS_H_

#include <cstdlib>
#include <string>
#include <vector>

namespace crashmail {

inline bool Installed() {
  return std::system("command -v crashmail >/dev/null 2>&1 && "
                     "command -v crashwrite >/dev/null 2>&1") == 0;
}

// An area the tosser writes: its tag, its format as crashmail spells it
// (JAM, MSG, ...) and its path below the test's directory.
struct Area {
  std::string tag;
  std::string format;
  std::string path;
};

// The settings of a tosser at 2:250/1 that takes packets from node 2:250/2:
// its log, dupe file, inbound, outbound and work directories are in `root`
// (in/, out/, tmp/), netmail goes to `netmail`, echomail to `areas`.
inline std::string Prefs(const std::string& root, const Area& netmail,
                         const std::vector<Area>& areas) {
  auto at = [&root](const std::string& name) { return "\"" + root + "/" + name + "\""; };
  std::string prefs =
      "SYSOP \"Test Sysop\"\n"
      "LOGFILE " + at("crashmail.log") + "\n"
      "LOGLEVEL 5\n"
      "DUPEFILE " + at("dupes") + " 200\n"
      "INBOUND " + at("in") + "\n"
      "OUTBOUND " + at("out") + "\n"
      "TEMPDIR " + at("tmp") + "\n"
      "CREATEPKTDIR " + at("tmp") + "\n"
      "PACKETDIR " + at("out") + "\n"
      "STATSFILE " + at("stats") + "\n"
      "AKA 2:250/1.0\n"
      "NODE 2:250/2.0 \"\" \"\"\n";
  prefs += "NETMAIL \"" + netmail.tag + "\" 2:250/1.0 " + netmail.format + " " +
           at(netmail.path) + "\n";
  for (const Area& a : areas) {
    prefs += "AREA \"" + a.tag + "\" 2:250/1.0 " + a.format + " " + at(a.path) + "\n";
  }
  return prefs;
}

}  // namespace crashmail

#endif  // TESTS_CRASHMAIL_PREFS_H_
