// The shared driver checks, run on *.MSG areas.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "msgbase/fido/fido_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

struct FidoFormat : ConformanceFormat {
  static std::unique_ptr<MsgBase> Make() { return std::make_unique<FidoMsgBase>(); }
  // An area is a directory, which the driver never creates.
  static std::string NewAreaPath(const std::string& dir) {
    std::string path = dir + "/netmail";
    mkdir(path.c_str(), 0777);
    return path;
  }
  static bool MakeEmptyFiles(const std::string& path) {
    testsupport::WriteWholeFile(path + "/lastread", "");
    return true;
  }
  // Reply links are 16-bit fields.
  static HeaderProfile Profile() {
    HeaderProfile p;
    p.reply_bits = 16;
    return p;
  }
  static constexpr bool kTextEndsAtNul = true;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fido, ConformanceTest, FidoFormat);

}  // namespace
}  // namespace msgbase
