/*
 * Builds an area's base name from a user's path. It makes the path absolute with either separator,
 * then drops one data, index or last-read extension from its last component.
 */
#include "msgbase/squish/squish_path.h"

#include "msgbase/core/text.h"
#include "platform/dos_path.h"

namespace msgbase {
namespace squish {

std::string BaseNameOf(const std::string& path) {
  std::string full = platform::FullPath(platform::NativeSeparators(path));
  size_t slash = full.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // Strips only if a character would stay before the extension, so "/mail/.sqd" comes back whole.
  if (full.size() > name_start + 4) {
    std::string ext = UpperText(full.substr(full.size() - 4));
    if (ext == ".SQD" || ext == ".SQI" || ext == ".SQL") full.resize(full.size() - 4);
  }
  return full;
}

}  // namespace squish
}  // namespace msgbase
