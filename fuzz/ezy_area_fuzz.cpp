// An Ezy area (area 1 of a base in the scratch directory) made of the fuzz
// input, walked with every reading operation, exported and converted
// (area_exercise.h); then read once more with the control lines asked
// for, each text going into a new message of area 2 as a writer gets it.
//
// Input layout: a 16-bit little-endian length L, then L bytes of the
// header file "area1/msgh001.bbs", then the rest as the text file
// "area1/msgt001.bbs". An input too short for the length leaves both files
// absent (the area then does not open to read); a length beyond the input
// takes what there is.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/area_exercise.h"
#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"

namespace {

// The scratch directory is emptied of files only: the area folder's files
// are removed here, and the folder itself at exit.
const std::string& AreaDir() {
  static const std::string* dir = [] {
    auto* d = new std::string(fuzz::ScratchDir() + "/area1");
    if (mkdir(d->c_str(), 0700) != 0 && access(d->c_str(), F_OK) != 0) std::abort();
    std::atexit([] {
      unlink((AreaDir() + "/msgh001.bbs").c_str());
      unlink((AreaDir() + "/msgt001.bbs").c_str());
      unlink((AreaDir() + "/msgh002.bbs").c_str());
      unlink((AreaDir() + "/msgt002.bbs").c_str());
      rmdir(AreaDir().c_str());
    });
    return d;
  }();
  return *dir;
}

// More characters than any text holds: a reader that goes on longer is
// stuck.
constexpr int kStepLimit = 1 << 20;

// Reads every message with the control lines asked for, and stores its
// first messages again in area 2: their lines go in as the converter puts
// them, so the writer meets every address line the reader gave.
void ReadWithControlLinesAndCopy() {
  msgbase::Area in;
  if (!msgbase::OpenArea(in, "E0001" + fuzz::ScratchDir())) return;
  msgbase::Area out;
  const bool copy = msgbase::OpenOrCreateArea(out, "E0002" + fuzz::ScratchDir());
  in->SetKludgesInText(true);
  int copied = 0;
  for (in->SeekFirst(1); in->SeekFound() && copied < 8; in->SeekNext(), ++copied) {
    in->LoadHeader();
    if (in->LoadStatus() != 0) continue;
    in->RewindText();
    for (int steps = 0; !in->AtTextEnd(); ++steps) {
      if (steps > kStepLimit) std::abort();
      in->NextChar();
    }
    if (!copy) continue;
    out->StartNewMessage();
    msgbase::NetAddr addr;
    in->GetDestAddr(addr);
    out->SetDestAddr(addr);
    in->GetOrigAddr(addr);
    out->SetOrigAddr(addr);
    in->RewindText();
    for (int steps = 0;; ++steps) {
      if (steps > kStepLimit) std::abort();
      std::string line = in->NextLine(255);
      if (in->AtTextEnd() && line.empty()) break;
      if (!line.empty() && static_cast<uint8_t>(line[0]) == msgbase::kKludgeMark) {
        out->PutKludgeLine(line);
      } else if (in->LastLineWrapped()) {
        out->PutText(line);
      } else {
        out->PutLine(line);
      }
    }
    out->WriteMessage();
  }
  if (copy) msgbase::CloseArea(out);
  msgbase::CloseArea(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  const std::string& area_dir = AreaDir();
  const std::string header = area_dir + "/msgh001.bbs";
  const std::string text = area_dir + "/msgt001.bbs";
  for (const char* name : {"/msgh001.bbs", "/msgt001.bbs", "/msgh002.bbs", "/msgt002.bbs"})
    unlink((area_dir + name).c_str());
  if (size >= 2) {
    size_t length = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    if (length > size - 2) length = size - 2;
    fuzz::WriteFileOrDie(header, data + 2, length);
    fuzz::WriteFileOrDie(text, data + 2 + length, size - 2 - length);
  }
  fuzz::ExerciseArea("E0001" + fuzz::ScratchDir());
  ReadWithControlLinesAndCopy();
  return 0;
}
