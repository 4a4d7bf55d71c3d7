// A Hudson base laid out from the fuzz input, walked on one of its boards
// with every reading operation, exported and converted (area_exercise.h).
//
// The input is a byte choosing the board, then one chunk per base file in
// the order below, each a 16-bit little-endian length and that many bytes
// (fewer when the input ends). A file whose chunk is missing is absent; a
// chunk of length 0 is an empty file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_exercise.h"

namespace {

// Boards 1 to 3 hold the seeds' messages; 200 is the last board there is.
const char* const kBoards[] = {"001", "002", "003", "200"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  if (size == 0) return 0;
  const std::string board = kBoards[data[0] % 4];
  const std::string dir = fuzz::ScratchDir() + "/";
  fuzz::WriteChunkedFiles(data + 1, size - 1,
                          {dir + "msginfo.bbs", dir + "msgidx.bbs", dir + "msgtoidx.bbs",
                           dir + "msghdr.bbs", dir + "msgtxt.bbs", dir + "lastread.bbs"});
  fuzz::ExerciseArea("H" + board + fuzz::ScratchDir());
  return 0;
}
