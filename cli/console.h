// Where a program writes: its normal output and its failure lines.
//
// Failure lines go to the error stream, so that `2>/dev/null` and log
// redirection split them from the normal output. Every failure line of a
// program goes through Fail, the one place that decides where it lands.
#ifndef CLI_CONSOLE_H_
#define CLI_CONSOLE_H_

#include <ostream>
#include <string>

namespace cli {

class Console {
 public:
  Console(std::ostream& out, std::ostream& err) : out_(&out), err_(&err) {}
  // A console whose failure lines go where the normal output goes: one
  // stream that shows both in the order they were written (tests).
  Console(std::ostream& both) : out_(&both), err_(&both) {}  // NOLINT

  std::ostream& out() const { return *out_; }
  std::ostream& err() const { return *err_; }

  // Writes `line` and a line end to the error stream. The normal output is
  // flushed first, so the two keep their order when they share a file or a
  // pipe (`2>&1`).
  void Fail(const std::string& line) const {
    if (err_ != out_) out_->flush();
    *err_ << line << '\n';
    err_->flush();
  }

 private:
  std::ostream* out_;
  std::ostream* err_;
};

}  // namespace cli

#endif  // CLI_CONSOLE_H_
