// make_area DIR COUNT: fills the *.MSG area in DIR (made when missing)
// with COUNT messages of about 1 KB, for the program benchmark
// (run_programs.sh). The messages are written by the library itself.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "msgbase/fido/fido_msg_base.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_area DIR COUNT\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  mkdir(dir.c_str(), 0777);
  msgbase::FidoMsgBase base;
  base.SetBasePath(dir);
  if (base.OpenBase() != 0) {
    std::fprintf(stderr, "make_area: cannot open %s\n", dir.c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    base.StartNewMessage();
    base.SetDestAddr({2, 250, static_cast<uint16_t>(i % 1000), 0});
    base.SetOrigAddr({2, 250, 1, 0});
    base.SetFromName("Benchmark Sender");
    base.SetToName("Benchmark Recipient " + std::to_string(i % 50));
    base.SetSubject("Message number " + std::to_string(i));
    base.SetDateText("03-05-93");
    base.SetTimeText("14:20");
    for (int line = 0; line < 12; ++line) {
      base.PutLine("Line " + std::to_string(line) + " of a message that is about "
                   "one kilobyte long, written for the benchmark.     ");
    }
    if (base.WriteMessage() != 0) {
      std::fprintf(stderr, "make_area: write %d failed\n", i);
      return 1;
    }
  }
  return 0;
}
