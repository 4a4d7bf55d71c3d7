// The shared driver checks, run on JAM areas.
#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "msgbase/jam/jam_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

struct JamFormat : ConformanceFormat {
  static std::unique_ptr<MsgBase> Make() { return std::make_unique<JamMsgBase>(); }
  static bool MakeEmptyFiles(const std::string& path) {
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      testsupport::WriteWholeFile(path + ext, "");
    }
    return true;
  }
  // An empty .jhr has no base header.
  static constexpr bool kEmptyFilesOpen = false;
  static HeaderProfile Profile() { return JamMsgBase::Profile(); }
  // The hour comes back with a blank for its leading zero.
  static std::string StoredTime(const std::string& time) {
    std::string t = time;
    if (t.size() == 5 && t[0] == '0') t[0] = ' ';
    return t;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Jam, ConformanceTest, JamFormat);

}  // namespace
}  // namespace msgbase
