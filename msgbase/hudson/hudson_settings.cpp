#include "msgbase/hudson/hudson_settings.h"

namespace msgbase {

std::string HudsonLastReadDir;
std::string HudsonExportDir;
bool HudsonCommitWrites = true;

}  // namespace msgbase
