#include "converter/converter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/area_opener.h"
#include "cli/help.h"
#include "cli/standard_options.h"
#include "converter/loss_report.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace converter {
namespace {

using msgbase::MsgBase;

void ShowUsage(std::ostream& console) {
  console << "Proper syntax is:\n"
          << "Ferrit MsgAreaId(Input) MsgAreaId(Output)\n"
          << "\n";
  for (const char* line : msgbase::kAreaExampleLines) console << line << '\n';
  console << "\n"
          << "Example:\n"
          << "   Ferrit H042C:\\RA  JC:\\MSG\\GENERAL\n"
          << "\n";
}

void ShowHelp(std::ostream& console) {
  cli::HelpText help;
  help.program = "ferrit";
  help.synopsis = "INPUT-AREA OUTPUT-AREA";
  help.about = {
      "Copies every message of INPUT-AREA into OUTPUT-AREA, of the same or another",
      "format. The output area is created when it does not exist (its directory",
      "must exist); the copies are numbered after the messages already in it.",
      "On a terminal of at least 80x24 a panel shows the progress (NO_COLOR=1 for",
      "no colours); otherwise only failure lines and the report are printed."};
  help.examples = {"ferrit F/var/spool/fido/netmail J/var/spool/fido/jam/netmail",
                   "ferrit H001/var/spool/fido/hudson E0001/var/spool/fido/ezy"};
  help.statuses = {
      {0, "every message copied"},
      {1, "the usage text (too few arguments)"},
      {4, "the input area could not be opened"},
      {5, "the output area could not be opened or created"},
      {6, "a message could not be saved in the output area"},
      {7, "a message of the input could not be read (named; the rest is copied)"}};
  cli::PrintHelp(console, help);
}

const char kNoInputMessage[] = "Unable to open input message base";
const char kNoOutputMessage[] = "Unable to open/create output message base";
const char kNotSavedMessage[] = "Error: Unable to save message";
const char kUnreadableMessage[] = "Unable to read message ";

int SignalNumber(const volatile std::sig_atomic_t* stop_signal) {
  return stop_signal == nullptr ? 0 : static_cast<int>(*stop_signal);
}

// A failure line, then the line that says why (when the opener could tell).
void FailWithReason(Display& display, const char* message,
                    const std::string& identifier,
                    const msgbase::OpenFailure& why) {
  display.Fail(message);
  const std::string reason = cli::OpenFailureLine(identifier, why);
  if (!reason.empty()) display.Fail(reason);
}

// The number of messages the progress counts towards, without a walk: the
// input's count, or its highest number when that is lower (a count that
// covers more than this area, as a Hudson board's base-wide count does).
int32_t InputTotal(MsgBase& in) {
  const int32_t count = in.ActiveCount();
  const int32_t highest = in.HighestNumber();
  if (count <= 0) return std::max<int32_t>(highest, 0);
  return highest > 0 ? std::min(count, highest) : count;
}

// Every header value the output can take, as read from the header in hand
// of the input, with the reply links already turned into numbers of the
// output. The deleted mark is the output's default; the kind and the
// export state are set by the caller.
void CopyHeader(const HeaderValues& in, MsgBase& out) {
  out.SetDestAddr(in.dest);
  out.SetOrigAddr(in.orig);
  out.SetFromName(in.from);
  out.SetToName(in.to);
  out.SetSubject(in.subject);
  out.SetCost(in.cost);
  out.SetReplyTo(in.reply_to);
  out.SetNextReply(in.next_reply);
  if (msgbase::IsValidDateTime(in.when)) {
    out.SetDateTime(in.when);
  } else {
    // Texts no date can stand for go across as they are.
    out.SetDateText(in.date);
    out.SetTimeText(in.time);
  }
  out.SetLocalFlag(in.flags[kReportLocal]);
  out.SetReceivedFlag(in.flags[kReportReceived]);
  out.SetPrivateFlag(in.flags[kReportPrivate]);
  out.SetCrashFlag(in.flags[kReportCrash]);
  out.SetKillSentFlag(in.flags[kReportKillSent]);
  out.SetSentFlag(in.flags[kReportSent]);
  out.SetFileAttachFlag(in.flags[kReportFileAttach]);
  out.SetReceiptReqFlag(in.flags[kReportReceiptReq]);
  out.SetAuditReqFlag(in.flags[kReportAuditReq]);
  out.SetIsReceiptFlag(in.flags[kReportIsReceipt]);
  out.SetFileReqFlag(in.flags[kReportFileReq]);
}

// The storage of the texts in hand, kept from one message to the next.
struct TextRoom {
  std::string text;
  std::string line;
  HeaderValues given;  // the input's header
};

// Where the line that starts at `p` ends: at its carriage return or line
// feed, or at `end`.
const char* LineEnd(const char* p, const char* end) {
  const void* cr = std::memchr(p, msgbase::kCr, static_cast<size_t>(end - p));
  const char* stop = cr != nullptr ? static_cast<const char*>(cr) : end;
  const void* lf = std::memchr(p, msgbase::kLf, static_cast<size_t>(stop - p));
  return lf != nullptr ? static_cast<const char*>(lf) : stop;
}

// Copies the text of the loaded message of `in` into `out` byte for byte.
//
// A line that begins with byte 1 (at the start of the text, or after a
// carriage return or a line feed) goes to PutKludgeLine whole, without
// its line end (a carriage return, a line feed, or both), so that each
// format keeps control lines its own way; the zones of an INTL line are
// noted in `intl` unless it is null. Everything between control lines goes to PutTextBytes
// as it is, in one piece: line ends of every kind, soft returns, high
// bytes, lines of any length, a last line with or without its carriage
// return.
//
// A NUL is kept where the output keeps it; where a NUL would end the text
// there, it is left out (the rest of the text follows) and counted in
// `nuls`.
void CopyText(MsgBase& in, MsgBase& out, TextRoom* room, IntlZones* intl, size_t* nuls) {
  std::string& text = room->text;
  in.ReadWholeText(text);
  *nuls = 0;
  if (!out.KeepsNulInText() && std::memchr(text.data(), 0, text.size()) != nullptr) {
    const auto kept = std::remove(text.begin(), text.end(), '\0');
    *nuls = static_cast<size_t>(text.end() - kept);
    text.erase(kept, text.end());
  }
  const char* const start = text.data();
  const char* const end = start + text.size();
  const char* run = start;  // bytes not yet put
  const char* from = start;
  while (from < end) {
    const void* found = std::memchr(from, msgbase::kKludgeMark, static_cast<size_t>(end - from));
    if (found == nullptr) break;
    const char* mark = static_cast<const char*>(found);
    from = mark + 1;
    if (mark != start && mark[-1] != '\r' && mark[-1] != '\n') continue;  // inside a line
    if (mark > run) out.PutTextBytes(run, static_cast<size_t>(mark - run));
    const char* stop = LineEnd(mark, end);
    room->line.clear();  // emptied and appended to: cheaper than an assign
    room->line.append(mark, static_cast<size_t>(stop - mark));
    if (intl != nullptr) NoteIntlLine(room->line, intl);
    out.PutKludgeLine(room->line);
    if (stop < end && *stop == '\r') ++stop;
    if (stop < end && *stop == '\n') ++stop;
    run = from = stop;
  }
  if (end > run) out.PutTextBytes(run, static_cast<size_t>(end - run));
}

// Reply links between the copies. The input's messages are copied in
// ascending order, so a link to a lower number is known when its message
// is copied; a link to a higher one is set once its target is stored.
class ReplyLinks {
 public:
  // The output's number of the copy of input message `number`; 0 when it
  // was not copied (yet).
  int32_t CopyOf(int32_t number) const {
    if (number == 0) return 0;
    auto it = Find(number);
    return it != copies_.end() && it->in_number == number ? it->out_number : 0;
  }
  // The copies come in ascending input order (a message copied again
  // replaces its earlier copy), so the list stays sorted by appending.
  void Copied(int32_t in_number, int32_t out_number) {
    if (copies_.empty() || copies_.back().in_number < in_number) {
      copies_.push_back({in_number, out_number});
      return;
    }
    auto it = Find(in_number);
    if (it != copies_.end() && it->in_number == in_number) {
      it->out_number = out_number;
    } else {
      copies_.insert(it, {in_number, out_number});
    }
  }
  // Forgets the links noted for copies numbered `out_number` or above:
  // they were dropped with their batch and are noted again when copied
  // again.
  void DropLaterFrom(int32_t out_number) {
    while (!later_.empty() && later_.back().out_number >= out_number) later_.pop_back();
  }
  // Whether `link` of input message `from` points at itself or a later
  // message that may still be copied.
  static bool Ahead(int32_t from, int32_t link, int32_t last) {
    return link >= from && link <= last;
  }
  // Notes the links of a copy to be set after the copy of the area.
  void Later(int32_t out_number, int32_t reply_to, int32_t next_reply) {
    later_.push_back({out_number, reply_to, next_reply});
  }

  // Sets the links noted with Later on the stored copies in `out`,
  // counting in `losses` a link the output cannot hold.
  void SetForward(MsgBase& out, LossReport* losses) const {
    for (const Pending& p : later_) {
      out.SeekFirst(p.out_number);
      if (!out.SeekFound() || out.CurrentNumber() != p.out_number) continue;
      out.LoadHeader();
      if (out.LoadStatus() != 0) continue;
      const int32_t reply_to = p.reply_to == 0 ? out.GetReplyTo() : CopyOf(p.reply_to);
      const int32_t next_reply = p.next_reply == 0 ? out.GetNextReply() : CopyOf(p.next_reply);
      out.SetReplyTo(reply_to);
      out.SetNextReply(next_reply);
      if (p.reply_to != 0) losses->CompareLink(reply_to, out.GetReplyTo());
      if (p.next_reply != 0) losses->CompareLink(next_reply, out.GetNextReply());
      out.RewriteHeader();
    }
  }

 private:
  struct Copy {
    int32_t in_number;
    int32_t out_number;
  };
  struct Pending {
    int32_t out_number;
    int32_t reply_to;    // input number, 0 when already set
    int32_t next_reply;  // input number, 0 when already set
  };
  // The first copy of an input message numbered `number` or above.
  std::vector<Copy>::iterator Find(int32_t number) {
    return std::lower_bound(copies_.begin(), copies_.end(), number,
                            [](const Copy& c, int32_t n) { return c.in_number < n; });
  }
  std::vector<Copy>::const_iterator Find(int32_t number) const {
    return std::lower_bound(copies_.begin(), copies_.end(), number,
                            [](const Copy& c, int32_t n) { return c.in_number < n; });
  }
  std::vector<Copy> copies_;  // ascending by input number
  std::vector<Pending> later_;
};

// Copies the current message of `in`, whose header is loaded, into a new
// message of `out`; the status of WriteMessage. What the output could not
// keep of the header and the text is counted in `losses`: the output's
// header is read back after the text, since control lines may fill in
// address parts. The copy has the input's kind, and waits for export only
// when the input keeps that state and its message waits.
msgbase::Status CopyMessage(MsgBase& in, MsgBase& out, TextRoom* room, LossReport* losses,
                            ReplyLinks* links, int32_t last_number) {
  out.StartNewMessage();
  const int32_t number = in.CurrentNumber();
  in.RewindText();
  const msgbase::MailKind kind = in.GetMailKind();
  // A driver that keeps separate export marks per kind reads the one of
  // this message's kind; then the input is read as the area it was opened
  // as again.
  in.SetMailKind(kind);
  const bool pending = in.KeepsEchoPending() && in.IsEchoPending();
  in.SetMailKind(msgbase::LocalMail);
  HeaderValues& given = room->given;
  ReadHeaderValuesInto(in, &given);
  const int32_t reply_to = given.reply_to;
  const int32_t next_reply = given.next_reply;
  const bool reply_ahead = ReplyLinks::Ahead(number, reply_to, last_number);
  const bool next_ahead = ReplyLinks::Ahead(number, next_reply, last_number);
  given.reply_to = reply_ahead ? 0 : links->CopyOf(reply_to);
  given.next_reply = next_ahead ? 0 : links->CopyOf(next_reply);
  out.SetMailKind(kind);
  CopyHeader(given, out);
  out.SetEchoPending(pending);
  // The zones of an INTL line matter to the report only for a zone that
  // does not fit a byte; parsing every INTL line would cost each message.
  IntlZones intl;
  const bool wide_zone = given.dest.Zone > 255 || given.orig.Zone > 255;
  size_t nuls = 0;
  CopyText(in, out, room, wide_zone ? &intl : nullptr, &nuls);
  losses->Compare(ViewOf(given), ReadHeaderView(out), intl);
  losses->CountNulsLeftOut(nuls);
  const msgbase::Status status = out.WriteMessage();
  if (status != 0) return status;
  links->Copied(number, out.CurrentNumber());
  if (reply_ahead || next_ahead) {
    links->Later(out.CurrentNumber(), reply_ahead ? reply_to : 0, next_ahead ? next_reply : 0);
  }
  return 0;
}

// The copy of an area into the output, which the caller holds locked.
//
// The output may gather the copies WriteMessage accepts and write them to
// its files later, a batch at a time. A copy counts, and is shown, once it
// is in the files. When a batch cannot be written (a full disk) the output
// drops it whole; its messages are then copied again one at a time, each
// written at once, so that every message up to the one that does not fit
// is stored.
class Copier {
 public:
  Copier(MsgBase& in, MsgBase& out, Display& display, int32_t last_number)
      : in_(in), out_(out), display_(display), last_number_(last_number) {}

  // Copies the loaded message of the input; false when it (or one of the
  // gathered ones before it) could not be stored.
  bool Copy() {
    const int32_t number = in_.CurrentNumber();
    if (CopyMessage(in_, out_, &room_, &losses_, &links_, last_number_) != 0) {
      return Recover(number);
    }
    gathered_.push_back({number, out_.CurrentNumber()});
    CountWritten();
    return true;
  }

  // Has the output write what it gathered; false when some of it could
  // not be stored.
  bool Flush() {
    if (out_.Flush() != 0) return Recover(0);
    CountWritten();
    return true;
  }

  // Sets the reply links that point ahead, on the stored copies.
  void SetForward() { links_.SetForward(out_, &losses_); }

  int32_t copied() const { return copied_; }
  const LossReport& losses() const { return losses_; }

 private:
  // A copy WriteMessage accepted that may not be in the files yet.
  struct Gathered {
    int32_t in_number;
    int32_t out_number;
  };

  // Counts and shows the oldest gathered copies that the output has
  // written.
  void CountWritten() {
    const size_t still = static_cast<size_t>(std::max<int32_t>(out_.GatheredCount(), 0));
    size_t written = gathered_.size() - std::min(still, gathered_.size());
    for (size_t i = 0; i < written; ++i) Count(gathered_[i].in_number);
    gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<ptrdiff_t>(written));
  }
  void Count(int32_t in_number) {
    ++copied_;
    display_.ShowNumber(in_number);
  }

  // How many of the gathered copies, oldest first, are in the files. A
  // batch is written whole or not at all, so they are a prefix.
  size_t StoredPrefix() {
    size_t low = 0;
    size_t high = gathered_.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      const int32_t n = gathered_[mid].out_number;
      out_.SeekFirst(n);
      if (out_.SeekFound() && out_.CurrentNumber() == n) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  // After a WriteMessage of input message `failed` (0: a Flush) that
  // failed: writes what is still gathered, finds which copies the output
  // dropped, and copies them again one at a time, then the failed one.
  // True when all of them are stored after all.
  bool Recover(int32_t failed) {
    out_.Flush();  // what it keeps gathered came before the failure
    const size_t stored = StoredPrefix();
    for (size_t i = 0; i < stored; ++i) Count(gathered_[i].in_number);
    std::vector<int32_t> again;
    for (size_t i = stored; i < gathered_.size(); ++i) again.push_back(gathered_[i].in_number);
    if (!again.empty()) links_.DropLaterFrom(gathered_[stored].out_number);
    gathered_.clear();
    // Nothing dropped: the failed message itself did not fit.
    if (again.empty()) return false;
    if (failed != 0) again.push_back(failed);
    for (int32_t number : again) {
      if (!CopyAlone(number)) return false;
    }
    return true;
  }

  // Copies input message `number` again and writes it at once. Its losses
  // were counted when it was first copied.
  bool CopyAlone(int32_t number) {
    in_.SeekFirst(number);
    if (!in_.SeekFound() || in_.CurrentNumber() != number) return false;
    in_.LoadHeader();
    if (in_.LoadStatus() != 0) return false;
    LossReport counted;
    if (CopyMessage(in_, out_, &room_, &counted, &links_, last_number_) != 0) return false;
    if (out_.Flush() != 0) return false;
    Count(number);
    return true;
  }

  MsgBase& in_;
  MsgBase& out_;
  Display& display_;
  const int32_t last_number_;
  int32_t copied_ = 0;
  std::vector<Gathered> gathered_;  // oldest first
  LossReport losses_;
  ReplyLinks links_;
  TextRoom room_;
};

// Opens both areas and copies; the exit code. The display has been started.
int CopyArea(const std::string& input_id, const std::string& output_id,
             Display& display, const AreaOpeners& openers,
             const volatile std::sig_atomic_t* stop_signal) {
  msgbase::Area in;
  msgbase::OpenFailure why;
  if (!openers.input(in, input_id, &why) || !in) {
    FailWithReason(display, kNoInputMessage, input_id, why);
    return kExitNoInput;
  }
  // Control lines the input keeps outside the text come with the text, so
  // that they are copied like the others.
  in->SetKludgesInText(true);
  msgbase::Area out;
  if (!openers.output(out, output_id, &why) || !out) {
    FailWithReason(display, kNoOutputMessage, output_id, why);
    return kExitNoOutput;
  }
  display.SetTotal(InputTotal(*in));

  // Under the lock the output may gather its writes.
  out->LockBase();
  // Messages the copy itself adds, when input and output are one area,
  // are numbered above this and are not copied again.
  const int32_t last_number = in->HighestNumber();

  int code = kExitOk;
  bool skipped_unreadable = false;
  Copier copier(*in, *out, display, last_number);
  for (in->SeekFirst(1); in->SeekFound(); in->SeekNext()) {
    if (SignalNumber(stop_signal) != 0) break;
    const int32_t number = in->CurrentNumber();
    if (number > last_number) break;
    in->LoadHeader();
    // Asked first: a message that could not be read is not taken for a
    // deleted one, nor copied as an empty one. It is named, and the rest
    // of the area still goes across. One gone since the walk found it
    // (missing, and deleted) is passed over like one marked deleted,
    // which is not brought back to life.
    const msgbase::Status load = in->LoadStatus();
    if (load == msgbase::kStatusMessageMissing && in->IsDeleted()) continue;
    if (load != 0) {
      display.Warn(kUnreadableMessage + std::to_string(number));
      skipped_unreadable = true;
      continue;
    }
    if (in->IsDeleted()) continue;
    if (!copier.Copy()) {
      code = kExitNotSaved;
      break;
    }
  }
  // What is gathered is written, also after a stop; then the links ahead
  // are set on the copies in the files (a stop leaves them).
  if (code == kExitOk) {
    if (!copier.Flush()) {
      code = kExitNotSaved;
    } else if (SignalNumber(stop_signal) == 0) {
      copier.SetForward();
    }
  }
  if (code == kExitNotSaved) display.Fail(kNotSavedMessage);

  // Also after a failed save or a signal: releasing the lock and closing
  // the output writes the counters and indexes of what was stored.
  out->UnlockBase();
  msgbase::CloseArea(in);
  msgbase::CloseArea(out);

  if (code != kExitOk) return code;
  int signal_number = SignalNumber(stop_signal);
  if (signal_number != 0) return kExitSignalBase + signal_number;
  display.Finish(copier.copied());
  for (const std::string& line : copier.losses().Lines()) display.Report(line);
  return skipped_unreadable ? kExitUnreadable : kExitOk;
}

}  // namespace

int RunFerrit(const std::vector<std::string>& args, std::ostream& console,
              Display& display, const AreaOpeners& openers,
              const volatile std::sig_atomic_t* stop_signal) {
  switch (cli::FindStandardOption(args)) {
    case cli::StandardOption::kHelp:
      ShowHelp(console);
      console.flush();
      return kExitOk;
    case cli::StandardOption::kVersion:
      console << cli::VersionLine("ferrit") << "\n";
      console.flush();
      return kExitOk;
    case cli::StandardOption::kNone:
      break;
  }
  if (args.size() < 2) {
    ShowUsage(console);
    console.flush();
    return kExitUsage;
  }
  // The identifiers are shown and used as typed: Linux paths are
  // case-sensitive.
  display.Start(args[0], args[1]);
  int code = CopyArea(args[0], args[1], display, openers, stop_signal);
  display.Restore();
  return code;
}

}  // namespace converter
