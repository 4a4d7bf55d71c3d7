// Reading: navigation by number, loading a message, the recipient search.
#include <algorithm>
#include <cstring>
#include <limits>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/jam/jam_control_lines.h"
#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

namespace {
// Index window margins: walks mostly go forward, searches always do.
constexpr int64_t kLoadMargin = 30;
constexpr int64_t kSearchMargin = 10;
constexpr size_t kNameLimit = 65;
constexpr size_t kSubjectLimit = 100;
constexpr size_t kAddressLimit = 128;
constexpr size_t kSearchNameLimit = 35;
}  // namespace

int64_t JamMsgBase::EntryCount(bool refresh) {
  if (!open_) return 0;
  int64_t size = jdx_.Size(refresh);
  return size < 0 ? 0 : size / static_cast<int64_t>(kIndexEntrySize);
}

int64_t JamMsgBase::HighestFor(int64_t number) {
  int64_t highest = static_cast<int64_t>(base_.BaseMsgNum) + EntryCount(false) - 1;
  if (number > highest) highest = static_cast<int64_t>(base_.BaseMsgNum) + EntryCount(true) - 1;
  return std::min(highest, kLastNumber);
}

int32_t JamMsgBase::HighestNumber() {
  FlushFirst();
  int64_t highest = static_cast<int64_t>(base_.BaseMsgNum) + EntryCount(true) - 1;
  return static_cast<int32_t>(std::min(highest, kLastNumber));
}

bool JamMsgBase::SeekFound() {
  FlushFirst();
  return open_ && current_ >= static_cast<int64_t>(base_.BaseMsgNum) &&
         current_ <= HighestFor(current_);
}

// A walk from 1 (or below) starts at the first message, also when the
// base number is 0.
void JamMsgBase::SeekFirst(int32_t number) {
  FlushFirst();
  int64_t first = number <= 1 ? static_cast<int64_t>(base_.BaseMsgNum)
                              : std::max<int64_t>(number, base_.BaseMsgNum);
  current_ = static_cast<int32_t>(std::min<int64_t>(first - 1, std::numeric_limits<int32_t>::max()));
  SeekNext();
}

void JamMsgBase::SeekNext() {
  FlushFirst();
  if (current_ <= HighestFor(current_) && current_ < std::numeric_limits<int32_t>::max()) {
    ++current_;
  }
}

void JamMsgBase::SeekPrior() {
  FlushFirst();
  if (current_ >= static_cast<int64_t>(base_.BaseMsgNum) &&
      current_ > std::numeric_limits<int32_t>::min()) {
    --current_;
  }
}

Status JamMsgBase::ReadHeader(int32_t number, int64_t margin, uint32_t* offset,
                              std::vector<SubfieldView>* subfields) {
  stored_ = MessageHeader();
  IndexEntry entry;
  int64_t k = static_cast<int64_t>(number) - base_.BaseMsgNum;
  Status s = index_.Lookup(jdx_, k, margin, &entry);
  if (s != 0) return s;
  if (entry.unused()) return kStatusMessageMissing;
  int64_t at = entry.HeaderOffset;
  if (at < static_cast<int64_t>(kBaseHeaderSize)) return kStatusMessageDamaged;
  // The fixed part, then the subfields as far as SubfieldLen and the file
  // allow, both read in place from the window.
  const uint8_t* p = nullptr;
  size_t got = 0;
  s = jhr_.View(at, kMsgHeaderSize, &p, &got);
  if (s != 0) return s;
  if (got < kMsgHeaderSize) return kStatusMessageDamaged;
  MessageHeader h;
  if (!DecodeMsgHeader(p, &h)) return kStatusMessageDamaged;
  s = ReadSubfields(at + kMsgHeaderSize, h.SubfieldLen, subfields);
  if (s != 0) return s;
  stored_ = h;
  *offset = entry.HeaderOffset;
  return 0;
}

Status JamMsgBase::ReadSubfields(int64_t at, uint32_t len, std::vector<SubfieldView>* subfields) {
  const uint8_t* p = nullptr;
  size_t got = 0;
  Status s = jhr_.View(at, len, &p, &got);
  if (s != 0) return s;
  if (got < len) {
    // Past the window, or past the end of the file: as much of it as the
    // file holds, read whole.
    const int64_t size = jhr_.Size(true);
    const int64_t held = size < at ? 0 : std::min<int64_t>(len, size - at);
    if (held > static_cast<int64_t>(got)) {
      subfield_bytes_.resize(static_cast<size_t>(held));
      s = jhr_.ReadAt(at, subfield_bytes_.data(), subfield_bytes_.size(), &got);
      if (s != 0) return s;
      p = subfield_bytes_.data();
    }
  }
  DecodeSubfields(p, got, subfields);
  return 0;
}

// An address subfield as far as its first 128 characters.
void JamMsgBase::ParseAddress(std::string_view data, AddressParser* parser, NetAddr* out) {
  parser->Parse(data.substr(0, kAddressLimit), out);
}

void JamMsgBase::FillHeader(const std::vector<SubfieldView>& subfields) {
  header_.flags = FlagsFromBits(stored_.Attributes, kFlagBits);
  header_.deleted = (stored_.Attributes & kAttrDeleted) != 0;
  header_.echo_pending = true;
  header_.cost = static_cast<uint16_t>(stored_.Cost);
  header_.reply_to = static_cast<int32_t>(stored_.ReplyTo);
  header_.next_reply = static_cast<int32_t>(stored_.NextReply);
  written_texts_.Format(stored_.WrittenTime, &header_.date_text, &header_.time_text,
                        &header_.written);
  header_.written_full = true;
  // The subject subfield is the subject; without one, an attach or a
  // request has its files' names, one a subfield, as its subject.
  bool have_subject = false;
  std::string files;
  intl_stored_ = false;
  for (const SubfieldView& sf : subfields) {
    switch (sf.id) {
      case kSfOrigAddr:
        ParseAddress(sf.data, &orig_parser_, &header_.orig);
        break;
      case kSfDestAddr:
        ParseAddress(sf.data, &dest_parser_, &header_.dest);
        break;
      case kSfSenderName:
        SetText(&header_.from, sf.data, kNameLimit);
        break;
      case kSfReceiverName:
        SetText(&header_.to, sf.data, kNameLimit);
        break;
      case kSfSubject:
        SetText(&header_.subject, sf.data, kSubjectLimit);
        have_subject = true;
        break;
      case kSfEnclosedFile:
      case kSfFileRequest:
        if (stored_.Attributes & (sf.id == kSfEnclosedFile ? kAttrFileAttach : kAttrFileRequest)) {
          if (!files.empty()) files += ' ';
          files += sf.data;
        }
        break;
      case kSfKludge:
        ReadStoredAddressLine(sf.data);
        break;
      default:
        break;
    }
  }
  if (!have_subject) header_.subject.assign(files, 0, kSubjectLimit);
  for (const StoredAddressLine& line : stored_address_lines_) {
    ApplyAddressLine(line.kind, line.data, &header_.orig, &header_.dest, &intl_parsers_);
  }
  stored_address_lines_.clear();
}

// Other programs store INTL, TOPT and FMPT lines as subfields 2000: what
// they give is read once the address subfields are in.
void JamMsgBase::ReadStoredAddressLine(std::string_view data) {
  std::string address_data;
  AddressLine kind = AddressLineOf(data, &address_data);
  if (kind == AddressLine::kNone) return;
  if (kind == AddressLine::kIntl) intl_stored_ = true;
  stored_address_lines_.push_back({kind, std::move(address_data)});
}

MailKind JamMsgBase::GetMailKind() {
  if (stored_.Attributes & kAttrTypeNet) return NetMail;
  if (stored_.Attributes & kAttrTypeEcho) return EchoMail;
  if (stored_.Attributes & kAttrTypeLocal) return LocalMail;
  return HeaderMsgBase::GetMailKind();
}

Status JamMsgBase::LoadText(const std::vector<SubfieldView>& subfields) {
  // The text must lie inside the .jdt before memory is taken for it.
  int64_t end = static_cast<int64_t>(stored_.TextOffset) + stored_.TextLength;
  if (end > jdt_.Size(false) && end > jdt_.Size(true)) return kStatusMessageDamaged;
  // The lines are laid out straight into the text's room: the address
  // lines from the addresses (INTL for netmail, or for a message that
  // another program stored one with), then those the subfields hold.
  uint8_t address_lines[kAddressLinesMax];
  size_t address_size = 0;
  size_t after_size = 0;
  if (kludges_in_text_) {
    const bool netmail = (stored_.Attributes & kAttrTypeNet) != 0 || intl_stored_;
    address_size = PutAddressLines(header_.orig, header_.dest, netmail, address_lines);
    control_lines_.Plan(subfields);
    after_size = control_lines_.after_size();
  }
  const size_t before = kludges_in_text_ ? address_size + control_lines_.before_size() : 0;
  // Room for the lines around the text, and a carriage return that ends a
  // last line without one before the lines after it.
  const size_t total = before + stored_.TextLength + 1 + after_size;
  if (total == 1) {
    text_.Clear();  // Reserve(0) would read as a failure
    return 0;
  }
  uint8_t* room = text_.Reserve(total);
  if (room == nullptr) return kNoMemory;
  if (address_size > 0) std::memcpy(room, address_lines, address_size);
  if (kludges_in_text_) control_lines_.PutBefore(room + address_size);
  size_t n = before;
  size_t got = 0;
  Status s = 0;
  if (stored_.TextLength > 0) s = jdt_.ReadAt(stored_.TextOffset, room + n, stored_.TextLength, &got);
  n += got;
  if (after_size > 0) {
    size_t last = n;
    while (last > before && room[last - 1] == kLf) --last;
    if (last > before && room[last - 1] != kCr) room[n++] = kCr;
    n = static_cast<size_t>(control_lines_.PutAfter(room + n) - room);
  }
  text_.Loaded(n, TextBuffer::End::kAtLength);
  if (s == 0 && got < stored_.TextLength) s = kStatusMessageDamaged;
  return s;
}

void JamMsgBase::LoadHeader() {
  // Every field starts empty: a message without address subfields shows
  // no address, not the previous message's.
  FlushFirst();
  header_.Clear();
  text_.Clear();
  last_wrapped_ = false;
  loaded_number_ = current_;
  have_loaded_ = true;
  Status s = kStatusMessageMissing;
  if (SeekFound()) {
    uint32_t offset = 0;
    s = ReadHeader(current_, kLoadMargin, &offset, &subfields_);
    if (s == 0) {
      FillHeader(subfields_);
      // The text of a message marked deleted is never handed out: it need
      // not be there.
      if (!header_.deleted) s = LoadText(subfields_);
    }
  }
  load_status_ = s;
  if (s != 0) {
    // Unloadable: nothing of it in hand. Only a message whose entry is
    // unused is gone (deleted); one that cannot be read is not, so that
    // the programs name it instead of passing over it.
    status_ = s;
    header_ = msgbase::MsgHeader();
    header_.deleted = s == kStatusMessageMissing;
    header_.echo_pending = true;
    stored_ = jam::MessageHeader();
    text_.Clear();
  } else {
    status_ = 0;
  }
}

void JamMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  FlushFirst();
  wanted1_ = UpperText(name1.substr(0, kSearchNameLimit));
  wanted2_ = UpperText(name2.substr(0, kSearchNameLimit));
  // Just before the first number, as far as a number can stand there.
  current_ = static_cast<int32_t>(std::clamp<int64_t>(
      static_cast<int64_t>(base_.BaseMsgNum) - 1, std::numeric_limits<int32_t>::min(),
      std::numeric_limits<int32_t>::max()));
  FindNextTo();
}

// The recipient is read from each header: the index's name CRC would skip
// most of them, but other JAM programs (CrashMail among them) write CRCs
// of their own reckoning there, and their mail would never be found.
//
// The numbers are counted in 64 bits: a base number from the file may put
// the messages past the largest number a cursor holds, and a search that
// finds nothing there must still end.
void JamMsgBase::FindNextTo() {
  FlushFirst();
  found_to_ = false;
  const int64_t highest = HighestNumber();
  int64_t number = std::max<int64_t>(static_cast<int64_t>(current_) + 1, base_.BaseMsgNum);
  for (; number <= highest; ++number) {
    uint32_t offset = 0;
    if (ReadHeader(static_cast<int32_t>(number), kSearchMargin, &offset, &subfields_) != 0) {
      continue;
    }
    if (stored_.Attributes & (kAttrReceived | kAttrDeleted)) continue;
    std::string to;
    for (const SubfieldView& sf : subfields_) {
      if (sf.id == kSfReceiverName) to.assign(sf.data.substr(0, kNameLimit));
    }
    to = UpperText(to);
    if (to == wanted1_ || to == wanted2_) {
      current_ = static_cast<int32_t>(number);
      found_to_ = true;
      return;
    }
  }
  // Nothing more: the cursor goes past the last number.
  if (highest + 1 > current_) current_ = static_cast<int32_t>(highest + 1);
}

}  // namespace msgbase
