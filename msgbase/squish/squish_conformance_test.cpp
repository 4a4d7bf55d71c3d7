// The shared driver checks, run on Squish areas.
#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "msgbase/squish/squish_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

struct SquishFormat : ConformanceFormat {
  static std::unique_ptr<MsgBase> Make() { return std::make_unique<SquishMsgBase>(); }
  static bool MakeEmptyFiles(const std::string& path) {
    testsupport::WriteWholeFile(path + ".sqd", "");
    testsupport::WriteWholeFile(path + ".sqi", "");
    return true;
  }
  static HeaderProfile Profile() { return SquishMsgBase::Profile(); }
  // The time comes back with its seconds.
  static std::string StoredTime(const std::string& time) { return time + ":00"; }
  static constexpr bool kTextEndsAtNul = true;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Squish, ConformanceTest, SquishFormat);

}  // namespace
}  // namespace msgbase
