// A *.MSG area of one message file holding the fuzz input, walked with
// every reading operation, exported and converted (area_exercise.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/area_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  fuzz::WriteFileOrDie(fuzz::ScratchDir() + "/2.msg", data, size);
  fuzz::ExerciseArea("F" + fuzz::ScratchDir());
  return 0;
}
