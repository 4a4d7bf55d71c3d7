// Naming an Ezy area: the path text of its identifier is the area number
// in four digits followed by the base directory, as in "0001/srv/bbs/ezy"
// for area 1. Areas 1 to 100 live in the subdirectory "area1" of the base
// directory, 101 to 200 in "area2", and so on; area a's files are
// "msgh<ddd>.bbs" (headers) and "msgt<ddd>.bbs" (texts), where ddd is the
// number with leading zeros to three digits. The shared files of all areas
// sit in the base directory.
//
// Only areas 1 to 1000 are accepted: the code keeps three digits, so area
// 1001 would share area 100's file names (in "area11"), and area 0 has no
// group at all.
//
// Names are spelled in lower case; the file system layer finds existing
// files and directories in any letter case. The base directory is kept as
// typed, never cut.
#ifndef MSGBASE_EZY_EZY_AREA_H_
#define MSGBASE_EZY_EZY_AREA_H_

#include <cstdint>
#include <string>

namespace msgbase {
namespace ezy {

constexpr uint16_t kFirstArea = 1;
constexpr uint16_t kLastArea = 1000;

struct AreaNames {
  bool valid = false;     // four digits naming an area of 1 to 1000
  uint16_t area = 0;
  std::string base_dir;   // empty, or ending in a separator
  std::string area_dir;   // base_dir + "area<g>/"
  std::string header_file;
  std::string text_file;
};

// The names of the area given by an identifier's path text.
AreaNames NameArea(const std::string& path_text);

// "area1" for areas 1 to 100, "area2" for 101 to 200, ...
std::string AreaDirName(uint16_t area);
// The number with leading zeros to three digits.
std::string AreaCode(uint16_t area);

// The shared files of a base directory (empty, or ending in a separator).
std::string FastIndexPath(const std::string& base_dir);
std::string ExportFlagsPath(const std::string& base_dir);
std::string CountersPath(const std::string& base_dir);

}  // namespace ezy
}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_AREA_H_
