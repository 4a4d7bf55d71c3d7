/*
 * Derives an area's directory and file names from its identifier's path text. NameArea reads four
 * leading digits and rejects numbers outside kFirstArea..kLastArea. It then joins the base
 * directory with AreaDirName's group and AreaCode's three digits. The shared-file helpers only
 * append fixed names, so their base must be empty or end in a separator.
 */
#include "msgbase/ezy/ezy_area.h"

namespace msgbase {
namespace ezy {

std::string AreaDirName(uint16_t area) {
  // Groups by hundreds: area 100 gives 99/100+1 = 1, and area 101 gives 100/100+1 = 2.
  return "area" + std::to_string((area - 1) / 100 + 1);
}

std::string AreaCode(uint16_t area) {
  std::string code = std::to_string(area);
  if (code.size() < 3) code.insert(0, 3 - code.size(), '0');
  return code.substr(0, 3);
}

AreaNames NameArea(const std::string& path_text) {
  AreaNames n;
  if (path_text.size() < 4) return n;
  int number = 0;
  for (size_t i = 0; i < 4; ++i) {
    char c = path_text[i];
    if (c < '0' || c > '9') return n;
    number = number * 10 + (c - '0');
  }
  if (number < kFirstArea || number > kLastArea) return n;
  n.valid = true;
  n.area = static_cast<uint16_t>(number);
  n.base_dir = path_text.substr(4);
  if (!n.base_dir.empty() && n.base_dir.back() != '/' && n.base_dir.back() != '\\')
    n.base_dir += '/';
  n.area_dir = n.base_dir + AreaDirName(n.area) + "/";
  const std::string code = AreaCode(n.area);
  n.header_file = n.area_dir + "msgh" + code + ".bbs";
  n.text_file = n.area_dir + "msgt" + code + ".bbs";
  return n;
}

std::string FastIndexPath(const std::string& base_dir) {
  return base_dir + "msgfast.bbs";
}

std::string ExportFlagsPath(const std::string& base_dir) {
  return base_dir + "spoolard.bbs";
}

std::string CountersPath(const std::string& base_dir) {
  return base_dir + "msgcount.bbs";
}

}  // namespace ezy
}  // namespace msgbase
