// The shared driver checks, run on an Ezy area.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "msgbase/core/testing/conformance.h"
#include "msgbase/ezy/ezy_lastread.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

struct EzyFormat : ConformanceFormat {
  static std::unique_ptr<MsgBase> Make() { return std::make_unique<EzyMsgBase>(); }
  // Area 1 of a base in `dir`: the driver never makes the area directory.
  // The last-read file lives beside it, with room for every area per user.
  static std::string NewAreaPath(const std::string& dir) {
    mkdir((dir + "/area1").c_str(), 0777);
    testsupport::WriteWholeFile(dir + "/lastcomb.bbs", "");
    g_ezy_last_read_dir = dir;
    g_ezy_last_read_record_size = 2200;
    return "0001" + dir;
  }
  static std::string MissingAreaPath(const std::string& dir) {
    return "0001" + dir + "/no/such/dir";
  }
  static bool MakeEmptyFiles(const std::string& path) {
    const std::string dir = path.substr(4);
    testsupport::WriteWholeFile(dir + "/area1/msgh001.bbs", "");
    testsupport::WriteWholeFile(dir + "/area1/msgt001.bbs", "");
    return true;
  }
  static HeaderProfile Profile() {
    HeaderProfile p;
    p.from_limit = 35;
    p.to_limit = 35;
    p.subject_limit = 72;
    p.flags = kAllFlags & ~kFlagAuditReq;
    p.reply_bits = 16;
    return p;
  }
  static constexpr bool kTextEndsAtNul = true;
  static constexpr bool kActiveCountsDeleted = true;
  static void SetUpFormat() {
    g_ezy_last_read_dir.clear();
    g_ezy_last_read_record_size = 0;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Ezy, ConformanceTest, EzyFormat);

}  // namespace
}  // namespace msgbase
