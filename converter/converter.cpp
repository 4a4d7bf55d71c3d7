#include "converter/converter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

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
// of the input. The deleted and echo-pending marks are the output's
// defaults; reply numbers are copied as numbers of the input area.
void CopyHeader(const HeaderValues& in, MsgBase& out) {
  out.SetDestAddr(in.dest);
  out.SetOrigAddr(in.orig);
  out.SetFromName(in.from);
  out.SetToName(in.to);
  out.SetSubject(in.subject);
  out.SetCost(in.cost);
  out.SetReplyTo(in.reply_to);
  out.SetNextReply(in.next_reply);
  out.SetDateText(in.date);
  out.SetTimeText(in.time);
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
// noted in `intl`. Everything between control lines goes to PutTextBytes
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
    room->line.assign(mark, static_cast<size_t>(stop - mark));
    NoteIntlLine(room->line, intl);
    out.PutKludgeLine(room->line);
    if (stop < end && *stop == '\r') ++stop;
    if (stop < end && *stop == '\n') ++stop;
    run = from = stop;
  }
  if (end > run) out.PutTextBytes(run, static_cast<size_t>(end - run));
}

// Copies the current message of `in`, whose header is loaded, into a new
// message of `out`; the status of WriteMessage. What the output could not
// keep of the header and the text is counted in `losses`: the output's
// header is read back after the text, since control lines may fill in
// address parts.
msgbase::Status CopyMessage(MsgBase& in, MsgBase& out, Display& display, TextRoom* room,
                            LossReport* losses) {
  out.StartNewMessage();
  display.ShowNumber(in.CurrentNumber());
  in.RewindText();
  const HeaderValues given = ReadHeaderValues(in);
  CopyHeader(given, out);
  IntlZones intl;
  size_t nuls = 0;
  CopyText(in, out, room, &intl, &nuls);
  losses->Compare(given, ReadHeaderValues(out), intl);
  losses->CountNulsLeftOut(nuls);
  return out.WriteMessage();
}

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

  out->SetMailKind(msgbase::LocalMail);
  out->LockBase();
  // Messages the copy itself adds, when input and output are one area,
  // are numbered above this and are not copied again.
  const int32_t last_number = in->HighestNumber();

  int code = kExitOk;
  int32_t copied = 0;
  bool skipped_unreadable = false;
  LossReport losses;
  TextRoom room;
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
    if (CopyMessage(*in, *out, display, &room, &losses) != 0) {
      display.Fail(kNotSavedMessage);
      code = kExitNotSaved;
      break;
    }
    ++copied;
  }

  // Also after a failed save or a signal: releasing the lock and closing
  // the output writes the counters and indexes of what was stored.
  out->UnlockBase();
  msgbase::CloseArea(in);
  msgbase::CloseArea(out);

  if (code != kExitOk) return code;
  int signal_number = SignalNumber(stop_signal);
  if (signal_number != 0) return kExitSignalBase + signal_number;
  display.Finish(copied);
  for (const std::string& line : losses.Lines()) display.Report(line);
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
