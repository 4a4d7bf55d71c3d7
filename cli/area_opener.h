// How a program opens its areas: the library's opening functions, or
// in-memory areas in tests. An opener may say why it failed; one that
// cannot (a test's) leaves the reason empty.
#ifndef CLI_AREA_OPENER_H_
#define CLI_AREA_OPENER_H_

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "msgbase/area.h"

namespace cli {

class AreaOpener {
 public:
  using Explained = std::function<bool(msgbase::Area&, const std::string&,
                                       msgbase::OpenFailure*)>;

  // An opener that tells why: true when the area is open.
  template <typename F,
            std::enable_if_t<std::is_invocable_r_v<bool, F&, msgbase::Area&,
                                                   const std::string&,
                                                   msgbase::OpenFailure*>,
                             int> = 0>
  AreaOpener(F open) : open_(std::move(open)) {}  // NOLINT
  // An opener that only says whether the area is open.
  template <typename F,
            std::enable_if_t<std::is_invocable_r_v<bool, F&, msgbase::Area&,
                                                   const std::string&>,
                             int> = 0>
  AreaOpener(F open)  // NOLINT
      : open_([open](msgbase::Area& area, const std::string& id,
                     msgbase::OpenFailure*) mutable { return open(area, id); }) {}

  bool operator()(msgbase::Area& area, const std::string& id,
                  msgbase::OpenFailure* why = nullptr) const {
    if (why != nullptr) *why = msgbase::OpenFailure();
    return open_(area, id, why);
  }

  // The library's OpenArea and OpenOrCreateArea.
  static AreaOpener Open();
  static AreaOpener OpenOrCreate();

 private:
  Explained open_;
};

// The line that follows a program's failure line: the identifier as typed
// and what went wrong in words ("Jmail/general: no such directory"). Empty
// when the opener gave no reason.
std::string OpenFailureLine(const std::string& identifier,
                            const msgbase::OpenFailure& why);

// The same for a plain file the program writes ("out.txt: disk full").
std::string FileFailureLine(const std::string& name, msgbase::Status status);

}  // namespace cli

#endif  // CLI_AREA_OPENER_H_
