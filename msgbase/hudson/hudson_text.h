// A message text in the text blocks of a Hudson base, and the address
// control lines: TOPT and FMPT carry the fourth part of both addresses
// (the header has no room for points), INTL the zones beyond the header's
// 8 bits.
#ifndef MSGBASE_HUDSON_HUDSON_TEXT_H_
#define MSGBASE_HUDSON_HUDSON_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace hudson {

// The number of blocks a text of n characters takes: 255 characters a
// block, at least one block (an empty text is one block with count 0).
size_t BlocksFor(size_t n);

// Lays out a text of n characters in blocks: every block but the last
// full, the last with the rest; the unused bytes of the last block are
// zero. `out` is resized to BlocksFor(n) * 256 bytes (its room is kept for
// the next text).
void TextToBlocks(const uint8_t* text, size_t n, std::vector<uint8_t>* out);
// The same into the BlocksFor(n) * 256 bytes at `out`.
void TextToBlocksAt(const uint8_t* text, size_t n, uint8_t* out);

// Gathers the characters of `count` blocks (count * 256 bytes at
// `blocks`), each block contributing its used count of characters, into
// the front of the same buffer; the number of text bytes. A block that is
// empty or not full in the middle of a text is taken as it stands.
size_t CompactBlocks(uint8_t* blocks, size_t count);
// A lost block: used count 0, and every other byte 0xFF. A writer puts it
// as the last block of a text it found lost (the text file was cut short
// within or before it, and a new text goes past it); no writer stores a
// text so, and a text holding one reads as damaged.
void MakeLostBlock(uint8_t* block);
bool IsLostBlock(const uint8_t* block);
// Whether any of `count` blocks is a lost block.
bool HoldsLostBlock(const uint8_t* blocks, size_t count);
// Whether a text of `n` characters gathered from its blocks was found lost
// by a writer: it ends in 0xFF, which a writer puts in place of the
// characters a block cut short lost. No text this driver stores ends so.
inline bool IsLostText(const uint8_t* text, size_t n) { return n > 0 && text[n - 1] == 0xFF; }
// The same into `out`, room for count * 255 bytes (or `blocks` itself).
size_t GatherBlocks(const uint8_t* blocks, size_t count, uint8_t* out);

enum class PointLine { kNone, kTopt, kFmpt };
// Which point line `line` (byte 1 first, no carriage return) is.
PointLine KindOfPointLine(const std::string& line);

// The two addresses of a line byte 1, "INTL", blanks, the destination
// "zone:net/node", blanks, the origin (points and domains ignored); false
// when `line` is no such line.
bool ParseIntlLine(const uint8_t* line, size_t n, NetAddr* dest, NetAddr* orig);

// What an INTL address adds to an address of a header: net and node when
// the header has neither; then the whole zone, when net and node are the
// INTL's and the header's zone is 0 (a zone above 255 is stored so) or
// the INTL zone's low 8 bits (as an earlier build stored it).
void TakeIntlAddress(const NetAddr& intl, NetAddr* addr);

// Finds the address lines of a stored text: TOPT and FMPT give the
// points, INTL adds to both addresses as above. A part stays as given when
// its line is missing or malformed.
void ScanAddressLines(const uint8_t* text, size_t n, NetAddr* orig, NetAddr* dest);

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_TEXT_H_
