/*
 * Checks BaseNameOf on a table of inputs, then on a relative name and on a path far longer than
 * any field.
 */
#include "msgbase/squish/squish_path.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/dos_path.h"

namespace msgbase {
namespace squish {
namespace {

struct PathCase {
  std::string given;
  std::string base;
};

TEST(BaseNameOfTest, DropsOnlyASquishExtensionOfTheLastPart) {
  const PathCase cases[] = {
      {"/mail/area", "/mail/area"},
      {"/mail/area.sqd", "/mail/area"},
      {"/mail/area.SQI", "/mail/area"},
      {"/mail/area.Sql", "/mail/area"},
      {"/mail/area.txt", "/mail/area.txt"},         // not ours: kept
      {"/home/fido/msgbase/fido.general", "/home/fido/msgbase/fido.general"},
      {"/srv/bbs.d/net", "/srv/bbs.d/net"},          // dots in directories stay
      {"/srv/bbs.d/net.sqd", "/srv/bbs.d/net"},
      {"\\mail\\area.SQD", "/mail/area"},            // either separator
      {"/mail/.sqd", "/mail/.sqd"},                  // nothing would be left
  };
  // The streamed input names the failing case, since one test runs every row.
  for (const PathCase& c : cases) EXPECT_EQ(c.base, BaseNameOf(c.given)) << c.given;
}

TEST(BaseNameOfTest, MadeAbsoluteAndNeverCut) {
  // A relative name resolves against the current directory, and the expectation assumes that
  // directory text ends with a separator.
  EXPECT_EQ(platform::CurrentDirectory() + "area", BaseNameOf("area.sqd"));
  // The path is 222 characters, well beyond the 77 the base header's name field keeps, yet it must
  // come back uncut.
  std::string deep = "/" + std::string(120, 'd') + "/" + std::string(100, 'n');
  EXPECT_EQ(deep, BaseNameOf(deep + ".sqd"));
}

}  // namespace
}  // namespace squish
}  // namespace msgbase
