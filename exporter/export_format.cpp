#include "exporter/export_format.h"

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"

namespace exporter {

const char kLineEnd[] = "\r\n";

namespace {

void AppendLine(const std::string& line, std::string* out) {
  out->append(line);
  out->append(kLineEnd);
}

}  // namespace

void AppendMessage(msgbase::MsgBase& area, std::string* out) {
  AppendLine(std::string(kSeparatorLength, '-'), out);

  std::string number = "Message Number: " + msgbase::LongToText(area.CurrentNumber());
  if (area.IsPrivate()) number += "  (Priv)";
  if (area.IsReceived()) number += " (Rcvd)";
  AppendLine(number, out);

  AppendLine("From: " + msgbase::PadRight(area.GetFromName(), ' ', kFromWidth) +
                 "Date: " +
                 msgbase::DateTextByMask(area.GetDateText(), "MM/DD/YY") + " " +
                 area.GetTimeText(),
             out);
  AppendLine("To: " + area.GetToName(), out);
  AppendLine("Subj: " + area.GetSubject(), out);
  AppendLine("", out);

  area.RewindText();
  std::string line;
  area.NextLineInto(kTextLineLength, line);
  while (!area.AtTextEnd()) {
    AppendLine(line, out);
    area.NextLineInto(kTextLineLength, line);
  }
  // A text without a final carriage return hands its last line back
  // together with the end of the text.
  if (!line.empty()) AppendLine(line, out);
}

}  // namespace exporter
