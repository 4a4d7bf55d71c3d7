// Last-read numbers of an Ezy base, kept in "lastcomb.bbs": one record
// per user, g_ezy_last_read_record_size bytes each, user u's at byte
// u * g_ezy_last_read_record_size; the word of an area within a record is
// at LastReadWordOffset (ezy_records.h) and holds the number plus 1, 0 for
// nothing read.
#ifndef MSGBASE_EZY_EZY_LASTREAD_H_
#define MSGBASE_EZY_EZY_LASTREAD_H_

#include <cstdint>
#include <string>

namespace msgbase {

// Library settings shared by every Ezy area, unchanged by the programs.
// The directory of "lastcomb.bbs" (empty: the current directory).
extern std::string g_ezy_last_read_dir;
// Bytes per user record; with 0 every user shares the record at offset 0.
extern uint16_t g_ezy_last_read_record_size;

namespace ezy {

// The file named by the settings.
std::string LastReadPath();
// The last message read in `area` by `user`; 0 when nothing was read,
// when the file or the user's word is missing, or for a negative user.
int32_t ReadLastRead(uint16_t area, int32_t user);
// Stores `number` (its low 16 bits, plus 1) as the user's word, under a
// lock on that word. A missing file is not created; errors are ignored.
void WriteLastRead(uint16_t area, int32_t user, int32_t number);

}  // namespace ezy
}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_LASTREAD_H_
