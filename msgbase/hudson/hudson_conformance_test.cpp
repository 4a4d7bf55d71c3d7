// The shared driver checks, run on a board of a Hudson base.
#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

struct HudsonFormat : ConformanceFormat {
  static std::unique_ptr<MsgBase> Make() { return std::make_unique<HudsonMsgBase>(); }
  // Board 7 of a base in the test's directory.
  static std::string NewAreaPath(const std::string& dir) { return "007" + dir; }
  static std::string MissingAreaPath(const std::string& dir) {
    return "007" + dir + "/no/such/dir";
  }
  static bool MakeEmptyFiles(const std::string& path) {
    const std::string dir = path.substr(3);
    for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                             "msgtxt.bbs"}) {
      testsupport::WriteWholeFile(dir + "/" + name, "");
    }
    return true;
  }
  // Empty files are what the making of a base leaves when it is stopped
  // before the counters were written: a reader finds no base there (the
  // next writer finishes it).
  static constexpr bool kEmptyFilesOpen = false;
  static HeaderProfile Profile() { return HudsonMsgBase::Profile(); }
  // The header keeps the low 8 bits of a zone.
  static NetAddr StoredAddr(const NetAddr& a) {
    NetAddr s = a;
    s.Zone &= 0xFF;
    return s;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Hudson, ConformanceTest, HudsonFormat);

}  // namespace
}  // namespace msgbase
