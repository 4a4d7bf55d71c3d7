// HashName: the recipient hash the index keeps for every message, so that
// a search by recipient reads only the headers whose hash matches.
#ifndef MSGBASE_SQUISH_SQUISH_HASH_H_
#define MSGBASE_SQUISH_SQUISH_HASH_H_

#include <cstdint>
#include <string>

namespace msgbase {
namespace squish {

// The hash of a name's characters: A-Z hash like a-z; the empty name
// hashes to 0; the result has its top bit clear.
uint32_t HashName(const std::string& name);

// The hash an index entry keeps for a message to `to`: HashName, with the
// top bit set when the message is marked received. A search's wanted hash
// has that bit clear, so a received message is never a candidate; other
// programs that read the index keep the bit the same way.
constexpr uint32_t kReceivedHashBit = 0x80000000u;
uint32_t IndexHash(const std::string& to, bool received);

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_HASH_H_
