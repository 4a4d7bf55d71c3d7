// What every whole-area fuzz target does once its driver's files are on
// disk: the area is opened by its identifier and walked with every reading
// operation of MsgBase, once as it is and once with the control lines the
// format keeps outside the text handed back in it, then exported by
// spoolard's code and copied by ferrit's code (into an area in memory).
// Nothing is written to the area: the exercise aborts when any of it made,
// removed or changed an entry below the scratch directory.
//
// A driver's whole-area target only lays out its files from the fuzz input
// and calls ExerciseArea with the identifier.
#ifndef FUZZ_AREA_EXERCISE_H_
#define FUZZ_AREA_EXERCISE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace fuzz {

void ExerciseArea(const std::string& identifier);

// A directory of this process's own under the temporary folder, created on
// first use and emptied on each call (its files only, not subfolders).
const std::string& ScratchDir();
void EmptyScratchDir();

// Writes `size` bytes to the file, replacing it; aborts on failure, since a
// target that cannot lay out its input tests nothing.
void WriteFileOrDie(const std::string& name, const uint8_t* data, size_t size);

// Lays the input out as files, one chunk per name in order: a 16-bit
// little-endian length, then that many bytes (fewer when the input ends).
// A file whose chunk is missing is not made; a chunk of length 0 makes an
// empty file. Returns how many bytes were used.
size_t WriteChunkedFiles(const uint8_t* data, size_t size,
                         std::initializer_list<std::string> paths);

}  // namespace fuzz

#endif  // FUZZ_AREA_EXERCISE_H_
