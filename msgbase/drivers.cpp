// The driver table: the one place that names the driver classes. A new
// format is its folder under msgbase/ and one line here.
#include "msgbase/area.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

// Letters: S Squish, H Hudson, F *.MSG, E Ezy, J JAM.
const std::vector<DriverEntry>& BuiltInDrivers() {
  static const std::vector<DriverEntry> table = {
      {'S', &CreateDriver<SquishMsgBase>},
      {'F', &CreateDriver<FidoMsgBase>},
      {'H', &CreateDriver<HudsonMsgBase>},
      {'J', &CreateDriver<JamMsgBase>},
      {'E', &CreateDriver<EzyMsgBase>},
  };
  return table;
}

const char* const kAreaExampleLines[5] = {
    "   Squish MsgAreaId Example = SC:\\Max\\Msg\\Muffin",
    "   Hudson MsgAreaId Example = H042C:\\TW\\MsgBase",
    "   *.Msg  MsgAreaId Example = FC:\\Mail",
    "   Ezy    MsgAreaId Example = E0001C:\\Ezy\\MsgBase",
    "   Jam    MsgAreaId Example = JC:\\Msg\\General",
};

}  // namespace msgbase
