/*
 * Turns switch letters, whether from the command line or from "%" lines in the text, into changes
 * to a Settings value. ParseArguments uses IsSwitch to sort each argument into a switch or the
 * pattern, then hands each switch to ApplySetting. ApplyDirective uses the same ApplySetting for
 * text lines.
 */
#include "importer/settings.h"

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/text.h"
#include "platform/dos_path.h"

namespace importer {

namespace {

// Keeps at most limit characters, so a 300-character name with limit 50 keeps its first 50.
std::string Cut(const std::string& value, size_t limit) {
  return value.size() > limit ? value.substr(0, limit) : value;
}

bool IsExistingDirectory(const std::string& name) {
  platform::DirEntry e;
  return platform::GetEntry(name, &e) == platform::kOk &&
         (e.attr & platform::kAttrDirectory) != 0;
}

}  // namespace

bool ApplySetting(char letter, const std::string& value, Settings* settings) {
  switch (msgbase::UpperChar(letter)) {
    case 'F':
      settings->from_name = Cut(value, kNameLimit);
      return true;
    case 'T':
      settings->to_name = Cut(value, kNameLimit);
      return true;
    case 'S':
      settings->subject = Cut(value, kSubjectLimit);
      return true;
    case 'A':
      settings->area = value;
      return true;
    // Each address is parsed with the other as its default, so /D1:2/3.4 then /O5 gives an origin
    // of 1:2/5; the order of the two switches matters.
    case 'O': {
      msgbase::NetAddr parsed;
      // A bad address keeps what the parser filled; nothing is reported.
      msgbase::ParseNetAddr(Cut(value, kAddressLimit), settings->dest, &parsed);
      settings->orig = parsed;
      return true;
    }
    case 'D': {
      msgbase::NetAddr parsed;
      msgbase::ParseNetAddr(Cut(value, kAddressLimit), settings->orig, &parsed);
      settings->dest = parsed;
      return true;
    }
    case 'P':
      settings->is_private = true;
      return true;
    case 'E':
      settings->erase = true;
      return true;
    default:
      return false;
  }
}

bool ApplyDirective(const std::string& line, Settings* settings) {
  if (line.size() < 2 || line[0] != '%') return false;
  return ApplySetting(line[1], line.substr(2), settings);
}

bool IsSwitch(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  if (msgbase::FileExists(arg)) return false;
  // When the last "/" is the first character, as in "/X", there is no directory to check.
  // "/O2:250/12" checks "/O2:250", which does not normally exist, so it stays a switch.
  size_t last = arg.rfind('/');
  if (last != 0 && IsExistingDirectory(arg.substr(0, last))) return false;
  return true;
}

bool ParseArguments(const std::vector<std::string>& args, Settings* settings,
                    const cli::Console& console) {
  bool all_known = true;
  for (const std::string& arg : args) {
    if (!IsSwitch(arg)) {
      settings->pattern = arg;
      continue;
    }
    // A lone "/" or "-" carries no letter and is reported. The loop goes on, so later arguments
    // still apply.
    if (arg.size() < 2 || !ApplySetting(arg[1], arg.substr(2), settings)) {
      console.Fail("Invalid cmd line param: " + arg);
      all_known = false;
    }
  }
  return all_known;
}

}  // namespace importer
