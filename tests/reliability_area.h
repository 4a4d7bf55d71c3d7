// What the reliability tests (crash, concurrency, full disk) share: the
// formats they run on, and messages whose content tells whether they
// arrived whole.
//
// The tests are written over the area identifier. A driver joins them with
// one line in kReliabilityFormats: its name and how to name an area of it
// inside an empty directory made for the test.
#ifndef TESTS_RELIABILITY_AREA_H_
#define TESTS_RELIABILITY_AREA_H_

#include <sys/stat.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"

namespace reliability {

struct AreaFormat {
  const char* name;
  // The identifier of an area kept in `dir`, an existing empty directory.
  std::string (*identifier)(const std::string& dir);
};

inline std::string FidoArea(const std::string& dir) { return "F" + dir; }
inline std::string HudsonArea(const std::string& dir) { return "H001" + dir; }
inline std::string JamArea(const std::string& dir) { return "J" + dir + "/area"; }
inline std::string SquishArea(const std::string& dir) { return "S" + dir + "/area"; }
// An Ezy area lives in a folder of the base that the driver does not make.
inline std::string EzyArea(const std::string& dir) {
  mkdir((dir + "/area1").c_str(), 0777);
  return "E0001" + dir;
}

// One line per format.
inline const std::vector<AreaFormat>& ReliabilityFormats() {
  static const std::vector<AreaFormat> formats = {
      {"fido", FidoArea},
      {"hudson", HudsonArea},
      {"jam", JamArea},
      {"squish", SquishArea},
      {"ezy", EzyArea},
  };
  return formats;
}

inline std::ostream& operator<<(std::ostream& out, const AreaFormat& format) {
  return out << format.name;
}

// gtest's name for a parameter: the format's name.
struct FormatName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// The subject of test message `tag` ("Message <tag>") and its text: a few
// lines that name it, `extra` bytes of filler, and a last line that only a
// whole message has.
inline std::string Subject(const std::string& tag) { return "Message " + tag; }
inline std::string Body(const std::string& tag, size_t extra = 0) {
  std::string body;
  int lines = 1 + static_cast<int>(tag.size() % 5);
  for (int k = 1; k <= lines; ++k) {
    body += "Line " + std::to_string(k) + " of message " + tag + "\r";
  }
  for (size_t done = 0; done < extra; done += 70) {
    body += std::string(69, static_cast<char>('a' + done / 70 % 26)) + "\r";
  }
  body += "End of message " + tag + "\r";
  return body;
}

// Stores one test message through the library; the status of WriteMessage.
inline msgbase::Status WriteTestMessage(msgbase::MsgBase& area, const std::string& tag,
                                        size_t extra = 0) {
  area.StartNewMessage();
  area.SetFromName("Reliability test");
  area.SetToName("All");
  area.SetSubject(Subject(tag));
  area.SetDateText("03-05-93");
  area.SetTimeText("14:20");
  area.PutText(Body(tag, extra));
  return area.WriteMessage();
}

// A message as read back.
struct Loaded {
  int32_t number = 0;
  msgbase::Status load_status = 0;
  std::string subject;
  std::string body;  // the text without its control lines
};

// An area as read back: every message not marked deleted, in walking
// order, and the area's counters. `opened` is false when it does not open.
struct AreaContents {
  bool opened = false;
  std::vector<Loaded> messages;
  int32_t highest = 0;  // HighestNumber
  int32_t active = 0;   // ActiveCount
};

inline AreaContents ReadArea(const std::string& identifier) {
  AreaContents contents;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, identifier)) return contents;
  contents.opened = true;
  contents.highest = area->HighestNumber();
  contents.active = area->ActiveCount();
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    Loaded m;
    m.number = area->CurrentNumber();
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    m.load_status = area->LoadStatus();
    m.subject = area->GetSubject();
    area->RewindText();
    std::string text;
    for (uint8_t c = area->NextChar(); !area->AtTextEnd(); c = area->NextChar()) {
      text.push_back(static_cast<char>(c));
    }
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\r', at);
      end = end == std::string::npos ? text.size() : end + 1;
      if (text[at] != static_cast<char>(msgbase::kKludgeMark)) {
        m.body.append(text, at, end - at);
      }
      at = end;
    }
    contents.messages.push_back(m);
  }
  msgbase::CloseArea(area);
  return contents;
}

// The tag of a whole test message, or "" when the message is not one: it
// could not be loaded, or its subject or text is not what was written.
inline std::string WholeTag(const Loaded& m, size_t extra = 0) {
  const std::string prefix = "Message ";
  if (m.load_status != 0 || m.subject.compare(0, prefix.size(), prefix) != 0) {
    return "";
  }
  std::string tag = m.subject.substr(prefix.size());
  return !tag.empty() && m.body == Body(tag, extra) ? tag : "";
}

}  // namespace reliability

#endif  // TESTS_RELIABILITY_AREA_H_
