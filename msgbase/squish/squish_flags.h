// The attributes of the interface and the bits that stand for them in a
// Squish message header.
#ifndef MSGBASE_SQUISH_SQUISH_FLAGS_H_
#define MSGBASE_SQUISH_SQUISH_FLAGS_H_

#include "msgbase/core/header_fields.h"
#include "msgbase/squish/squish_records.h"

namespace msgbase {
namespace squish {

constexpr FlagBit kFlagBits[] = {
    {kFlagPrivate, kAttrPrivate},       {kFlagCrash, kAttrCrash},
    {kFlagReceived, kAttrReceived},     {kFlagSent, kAttrSent},
    {kFlagFileAttach, kAttrFileAttach}, {kFlagKillSent, kAttrKillSent},
    {kFlagLocal, kAttrLocal},           {kFlagFileReq, kAttrFileRequest},
    {kFlagReceiptReq, kAttrReceiptReq}, {kFlagIsReceipt, kAttrIsReceipt},
    {kFlagAuditReq, kAttrAuditReq},
};

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_FLAGS_H_
