#include "exporter/export_format.h"

#include <cstring>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"

namespace exporter {

const char kLineEnd[] = "\r\n";

namespace {

constexpr size_t kLineEndLength = sizeof kLineEnd - 1;

void AppendLiteral(const char* text, std::string* out) {
  out->append(text, std::strlen(text));
}

void EndLine(std::string* out) { out->append(kLineEnd, kLineEndLength); }

// A text line and its line end: the two bytes go in as single characters,
// which costs far less per line than a second append.
void AppendTextLine(const std::string& line, std::string* out) {
  out->append(line);
  out->push_back(kLineEnd[0]);
  out->push_back(kLineEnd[1]);
}

}  // namespace

void AppendMessage(msgbase::MsgBase& area, std::string* out) {
  // Every piece goes straight into *out: no line is built apart first.
  out->append(kSeparatorLength, '-');
  EndLine(out);

  AppendLiteral("Message Number: ", out);
  out->append(msgbase::LongToText(area.CurrentNumber()));
  if (area.IsPrivate()) AppendLiteral("  (Priv)", out);
  if (area.IsReceived()) AppendLiteral(" (Rcvd)", out);
  EndLine(out);

  // The sender is cut to the column's width or padded with blanks to it.
  AppendLiteral("From: ", out);
  const std::string from = area.GetFromName();
  if (from.size() >= kFromWidth) {
    out->append(from, 0, kFromWidth);
  } else {
    out->append(from);
    out->append(kFromWidth - from.size(), ' ');
  }
  static const std::string kDateMask = "MM/DD/YY";
  AppendLiteral("Date: ", out);
  out->append(msgbase::DateTextByMask(area.GetDateText(), kDateMask));
  out->push_back(' ');
  out->append(area.GetTimeText());
  EndLine(out);

  AppendLiteral("To: ", out);
  out->append(area.GetToName());
  EndLine(out);
  AppendLiteral("Subj: ", out);
  out->append(area.GetSubject());
  EndLine(out);
  EndLine(out);

  area.RewindText();
  std::string line;
  area.NextLineInto(kTextLineLength, line);
  while (!area.AtTextEnd()) {
    AppendTextLine(line, out);
    area.NextLineInto(kTextLineLength, line);
  }
  // A text without a final carriage return hands its last line back
  // together with the end of the text.
  if (!line.empty()) AppendTextLine(line, out);
}

}  // namespace exporter
