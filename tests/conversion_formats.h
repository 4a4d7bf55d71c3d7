// What each of the five formats can hold, as the conversion matrix expects
// it: widths of the texts, which address parts and header values have a
// place, which attributes have a bit, how much text fits. Taken from the
// drivers' record layouts.
#ifndef TESTS_CONVERSION_FORMATS_H_
#define TESTS_CONVERSION_FORMATS_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace matrix {

// The eleven attributes with a setter and a question, in the order of
// ferrit's report.
enum Flag : size_t {
  kLocal,
  kPrivate,
  kCrash,
  kKillSent,
  kSent,
  kFileAttach,
  kReceived,
  kReceiptReq,
  kAuditReq,
  kIsReceipt,
  kFileReq,
  kFlagCount
};

// The words ferrit's report uses for them.
inline const char* FlagWord(size_t flag) {
  static const char* const kWords[kFlagCount] = {
      "local",         "private",    "crash",        "kill-sent",
      "sent",          "file-attach", "received",    "receipt-request",
      "audit-request", "is-receipt", "file-request"};
  return kWords[flag];
}

struct Format {
  char letter;
  const char* name;
  // The identifier of an area kept in `dir`, an existing empty directory.
  std::string (*identifier)(const std::string& dir);
  size_t from_width;
  size_t to_width;
  size_t subject_width;
  // Zones have 8 bits in the header (Hudson), a larger one is 0 there; the
  // reader gives back a larger zone that an INTL line of the text carries.
  bool zone_low_byte;
  // Points are read back (from the header, or from the TOPT/FMPT lines
  // where the format keeps them in the text).
  bool points_read_back;
  bool cost;
  // Reply links keep their low 16 bits.
  bool reply_16_bits;
  // Attributes without a bit, as Flag bits.
  uint32_t missing_flags;
  // A NUL inside a text is kept (the text has a stored length); otherwise
  // a NUL ends the text.
  bool keeps_nul;
  // INTL lines belong to netmail only, and the matrix writes local mail:
  // none is kept.
  bool intl_netmail_only = false;
  // Zones are kept only in the INTL line, which the writer makes for
  // netmail only: without one, both zones are the MSGID address's, else 1.
  bool zones_only_in_intl = false;
  // The number of the first message of a new area (*.MSG leaves 1.msg to
  // other programs).
  int32_t first_number = 1;
};

inline std::string FidoId(const std::string& dir) { return "F" + dir; }
inline std::string HudsonId(const std::string& dir) { return "H001" + dir; }
inline std::string JamId(const std::string& dir) { return "J" + dir + "/area"; }
inline std::string SquishId(const std::string& dir) {
  return "S" + dir + "/area";
}
// An Ezy area lives in a folder of the base that the driver does not make.
inline std::string EzyId(const std::string& dir) {
  mkdir((dir + "/area1").c_str(), 0777);
  return "E0001" + dir;
}

constexpr uint32_t Bit(Flag f) { return 1u << f; }

// *.MSG: 36/36/72-byte fields with a NUL; zones and points only in
// INTL/TOPT/FMPT lines, INTL made for netmail only; 16-bit reply links.
// Hudson: 35/35/72 characters; 8-bit zones in the header (a larger zone
// only in the INTL line, 0 in the header); points only in TOPT/FMPT lines
// of the text; 16-bit reply links.
// JAM: 65/65/100 characters in subfields; full addresses; 32-bit reply
// links; no is-receipt bit; INTL lines for netmail only.
// Squish: names written with at most 34 characters, subjects with 71;
// full addresses; no cost; 32-bit reply links (message ids).
// Ezy: 35/35/72 characters; full addresses; 16-bit reply links; no
// audit-request bit.
// Every format keeps a text of any length the matrix writes (200,000
// characters) whole, byte for byte; Hudson and JAM store a text's length,
// the others end it at its first NUL.
inline const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {'F', "Fido", FidoId, 35, 35, 71, false, true, true, true, 0, false, false, true, 2},
      {'H', "Hudson", HudsonId, 35, 35, 72, true, true, true, true, 0, true},
      {'J', "Jam", JamId, 65, 65, 100, false, true, true, false,
       Bit(kIsReceipt), true, true},
      {'S', "Squish", SquishId, 34, 34, 71, false, true, false, false,
       0, false},
      {'E', "Ezy", EzyId, 35, 35, 72, false, true, true, true,
       Bit(kAuditReq), false},
  };
  return formats;
}

}  // namespace matrix

#endif  // TESTS_CONVERSION_FORMATS_H_
