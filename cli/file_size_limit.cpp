/*
 * Ignores SIGXFSZ for the whole process, so an oversized write fails instead.
 */
#include "cli/file_size_limit.h"

#include <signal.h>

namespace cli {

void TreatFileSizeLimitAsFullDisk() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace cli
