// The files of an Ezy base directory that every area shares: the fast
// index, the export flags and the message counters (ezy_records.h has
// their layouts). Writers of different areas update them at the same
// time, so every update is safe against the others: fast-index entries
// are appended with one write each at the file's end as it is then
// (O_APPEND), and a counter word or an export-flag byte is read and
// written under a byte-range lock on just that word or byte. The files
// are opened sharing them with everybody.
#ifndef MSGBASE_EZY_EZY_SHARED_H_
#define MSGBASE_EZY_EZY_SHARED_H_

#include <cstdint>
#include <string>

#include "msgbase/core/status.h"
#include "msgbase/ezy/ezy_records.h"

namespace msgbase {
namespace ezy {

// Creates those of the three files that are missing in `base_dir`: an
// empty fast index, 1024 zero export-flag bytes, 2048 zero counter bytes.
// A file that exists is never touched. The status of the first failure.
Status CreateSharedFiles(const std::string& base_dir);

// Appends one entry to the fast index; a missing file is not created.
Status AppendFastEntry(const std::string& base_dir, const EzyFastEntry& entry);
// Appends encoded entries (a multiple of 8 bytes) in one write.
Status AppendFastEntries(const std::string& base_dir, const uint8_t* bytes,
                         size_t size);
// Sets the export-flag byte of `area` to 1; a missing file is not created.
Status SetExportFlag(const std::string& base_dir, uint16_t area);
// Adds `by` to the counter word of `area` (modulo 65536); bytes of the
// word beyond the end of the file count as 0. A missing file is not
// created.
Status BumpCounter(const std::string& base_dir, uint16_t area, uint16_t by = 1);

// The counter word of `area`; bytes beyond the end of the file read as 0.
Status ReadCounter(const std::string& base_dir, uint16_t area, uint16_t* count);
// The highest message number that the fast index lists for `area`, 0 when
// it lists none.
Status HighestFastNumber(const std::string& base_dir, uint16_t area,
                         uint16_t* number);

}  // namespace ezy
}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_SHARED_H_
