// The shared driver checks, run on the in-memory area that the programs'
// tests use, so that the double behaves as the drivers do.
#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "testsupport/memory_msg_base.h"

namespace msgbase {
namespace {

struct MemoryFormat : ConformanceFormat {
  // One area per test: every object made during a test is a view on it.
  static std::shared_ptr<testsupport::MemoryArea>& Area() {
    static std::shared_ptr<testsupport::MemoryArea> area;
    return area;
  }
  static void SetUpFormat() { Area() = std::make_shared<testsupport::MemoryArea>(); }
  static std::unique_ptr<MsgBase> Make() {
    return std::make_unique<testsupport::MemoryMsgBase>(Area());
  }
  static HeaderProfile Profile() {
    HeaderProfile p;
    p.from_limit = p.to_limit = p.subject_limit = std::string::npos;
    return p;
  }
  static constexpr bool kHasFiles = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ConformanceTest, MemoryFormat);

}  // namespace
}  // namespace msgbase
