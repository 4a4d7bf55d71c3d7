// The file names of a Squish area: the base name the user gave, made
// absolute, with the three extensions the driver spells in lower case
// (an existing file is found in any letter case).
#ifndef MSGBASE_SQUISH_SQUISH_PATH_H_
#define MSGBASE_SQUISH_SQUISH_PATH_H_

#include <string>

namespace msgbase {
namespace squish {

constexpr char kDataExt[] = ".sqd";
constexpr char kIndexExt[] = ".sqi";
constexpr char kLastReadExt[] = ".sql";

// The base name of `path`: absolute, '\' and '/' both separators, and a
// trailing ".sqd", ".sqi" or ".sql" (any case) of the last component
// dropped. Dots anywhere else stay; nothing is cut.
std::string BaseNameOf(const std::string& path);

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_PATH_H_
