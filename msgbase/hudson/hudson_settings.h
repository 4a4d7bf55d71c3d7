// Library settings of the Hudson driver, shared by every Hudson object and
// read at each use. The programs leave them at their defaults.
#ifndef MSGBASE_HUDSON_HUDSON_SETTINGS_H_
#define MSGBASE_HUDSON_HUDSON_SETTINGS_H_

#include <string>

namespace msgbase {

// When not empty, "lastread.bbs" is taken from this directory instead of
// the base directory.
extern std::string g_hudson_last_read_dir;
// When not empty, the export lists "echomail.bbs" and "netmail.bbs" are
// kept in this directory instead of the base directory.
extern std::string g_hudson_export_dir;
// Whether stored messages are forced to disk. A message stored without a
// lock held by the caller is committed at once; messages stored under the
// caller's lock are committed together when the caller unlocks.
extern bool g_hudson_commit_writes;

}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_SETTINGS_H_
