/*
 * Defines the shared Hudson settings: both directories empty, writes committed by default.
 */
#include "msgbase/hudson/hudson_settings.h"

namespace msgbase {

std::string g_hudson_last_read_dir;
std::string g_hudson_export_dir;
bool g_hudson_commit_writes = true;

}  // namespace msgbase
