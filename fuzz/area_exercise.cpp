/*
 * Drives one area identifier through every reading path and checks that none of them touches the
 * disk. ExerciseArea snapshots the scratch directory as a map from each path to its contents. It
 * opens the area and walks it twice with WalkWithEveryReader, then runs the exporter into
 * /dev/null and the converter into an area held in memory. After each step it takes a fresh
 * snapshot and aborts on the first difference. Each getter's result is folded into a volatile sink
 * so the call is kept, and the scratch directory is made once per process and removed at exit.
 */
#include "fuzz/area_exercise.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/display.h"
#include "exporter/exporter.h"
#include "msgbase/area.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/msg_base.h"
#include "testsupport/memory_msg_base.h"

namespace fuzz {
namespace {

using msgbase::MsgBase;

// The converter shows nothing while fuzzed.
class SilentDisplay : public converter::Display {
 public:
  void Start(const std::string&, const std::string&) override {}
  void ShowNumber(int32_t) override {}
  void Fail(const std::string&) override {}
  void Warn(const std::string&) override {}
  void Finish(int32_t) override {}
  void Restore() override {}
};

// Keeps a value alive so the getters are not optimised away.
volatile uint32_t g_sink;

// Unsigned addition wraps, so however many results are summed into the sink the arithmetic stays
// defined.
void Use(const std::string& s) { g_sink = g_sink + static_cast<uint32_t>(s.size()); }
void Use(uint32_t v) { g_sink = g_sink + v; }

// Every getter of the header in hand.
void ReadHeaderInHand(MsgBase& area) {
  Use(area.GetFromName());
  Use(area.GetToName());
  Use(area.GetSubject());
  Use(area.GetCost());
  Use(area.GetDateText());
  Use(area.GetTimeText());
  Use(static_cast<uint32_t>(area.GetReplyTo()));
  Use(static_cast<uint32_t>(area.GetNextReply()));
  Use(static_cast<uint32_t>(area.CurrentNumber()));
  Use(static_cast<uint32_t>(area.ShownNumber()));
  msgbase::NetAddr addr;
  area.GetOrigAddr(addr);
  // Only the sum of the four address parts is kept; what matters is that each getter ran.
  Use(addr.Zone + addr.Net + addr.Node + addr.Point);
  area.GetDestAddr(addr);
  Use(addr.Zone + addr.Net + addr.Node + addr.Point);
  Use(area.IsLocal() + area.IsCrash() + area.IsKillSent() + area.IsSent() +
      area.IsFileAttach() + area.IsReceiptReq() + area.IsAuditReq() +
      area.IsReceipt() + area.IsFileReq() + area.IsReceived() +
      area.IsPrivate() + area.IsDeleted() + area.IsEchoPending());
  Use(area.LoadStatus());
}

// More characters or lines than any text holds: a reader that does not
// reach its end within this many steps is stuck.
constexpr int kStepLimit = 1 << 20;

// The text character by character, then line by line at a few widths,
// then from a position in the middle.
void ReadText(MsgBase& area) {
  area.RewindText();
  int steps = 0;
  while (!area.AtTextEnd()) {
    Use(area.NextChar());
    // A text longer than kStepLimit characters counts as a reader that never reaches its end, and
    // the run aborts.
    if (++steps > kStepLimit) std::abort();
  }
  for (uint16_t width : {1, 12, 78, 79, 255}) {
    area.RewindText();
    // NextLine is called before AtTextEnd is checked, so even an empty text yields one line at
    // each width.
    for (steps = 0;; ++steps) {
      if (steps > kStepLimit) std::abort();
      Use(area.NextLine(width));
      Use(area.LastLineWrapped());
      if (area.AtTextEnd()) break;
    }
  }
  area.RewindText();
  Use(area.NextLine(40));
  // The position after the first 40-column line is saved. The second line is read, and then the
  // position is restored, so the third call reads again from the place the second one did.
  int32_t middle = area.GetTextPosition();
  Use(area.NextLine(40));
  area.SetTextPosition(middle);
  Use(area.NextLine(40));
}

void WalkWithEveryReader(MsgBase& area) {
  Use(area.BaseExists());
  Use(static_cast<uint32_t>(area.HighestNumber()));
  Use(static_cast<uint32_t>(area.ActiveCount()));
  Use(static_cast<uint32_t>(area.GetLastRead(0)));
  Use(area.AreaNumber());

  std::vector<int32_t> positions;
  std::string some_recipient;
  // The guard caps each walk at 100000 messages, so a seek chain that loops ends the walk instead
  // of hanging.
  int guard = 0;
  for (area.SeekFirst(1); area.SeekFound() && guard < 100000;
       area.SeekNext(), ++guard) {
    positions.push_back(area.GetPosition());
    area.LoadHeader();
    ReadHeaderInHand(area);
    // Text is read only when the header loaded with status 0. The last such message's recipient is
    // kept for the FindFirstTo search below.
    if (area.LoadStatus() == 0) {
      ReadText(area);
      some_recipient = area.GetToName();
    }
  }
  // Backwards from the top, and back to each remembered position.
  guard = 0;
  // Starts at the highest message number and steps back with SeekPrior.
  for (area.SeekFirst(area.HighestNumber()); area.SeekFound() && guard < 100000;
       area.SeekPrior(), ++guard) {
    area.LoadHeader();
    Use(area.GetSubject());
  }
  // Each position recorded on the forward walk is revisited; a header is loaded there only when
  // SeekFound says a message is present.
  for (int32_t position : positions) {
    area.SetPosition(position);
    if (area.SeekFound()) {
      area.LoadHeader();
      Use(area.GetFromName());
    }
  }
  guard = 0;
  // When no message text was read, some_recipient is still empty and the search runs with an empty
  // name.
  for (area.FindFirstTo(some_recipient, "Sysop"); area.FoundTo() && guard < 100000;
       area.FindNextTo(), ++guard) {
    Use(static_cast<uint32_t>(area.CurrentNumber()));
  }
}

void Export(const std::string& identifier) {
  std::ostringstream console, errors;
  // Console and error text go into string streams that are thrown away.
  exporter::RunSpoolard({"/dev/null", identifier}, cli::Console(console, errors),
                        exporter::AreaOpener::Open());
}

void Convert(const std::string& identifier) {
  auto output = std::make_shared<testsupport::MemoryArea>();
  converter::AreaOpeners openers;
  // Each conversion writes into the shared MemoryArea, so nothing reaches the scratch directory.
  // The opener succeeds when OpenBase returns 0.
  openers.output = [output](msgbase::Area& area, const std::string&) {
    area = std::make_unique<testsupport::MemoryMsgBase>(output);
    return area->OpenBase() == 0;
  };
  std::ostringstream console;
  SilentDisplay display;
  converter::RunFerrit({identifier, "Mmemory"}, console, display, openers);
}

// Every entry below `dir`, keyed by its path: a file by its bytes, a
// folder, link or other entry by its kind (and a link by where it points).
using Tree = std::map<std::string, std::string>;

std::string FileBytes(const std::string& name) {
  std::string bytes;
  int fd = open(name.c_str(), O_RDONLY);
  // A file that cannot be opened is recorded as "unreadable", so two snapshots still compare equal
  // if it stays that way.
  if (fd < 0) return "unreadable";
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // Stops at end of file or on a read error, keeping the bytes read so far.
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

void AddTree(const std::string& dir, Tree* tree) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    // lstat is used instead of stat so that a link is recorded as a link, not followed. An entry
    // that vanished between readdir and lstat is marked "gone".
    if (lstat(path.c_str(), &st) != 0) {
      (*tree)[path] = "gone";
    } else if (S_ISREG(st.st_mode)) {
      (*tree)[path] = "file " + FileBytes(path);
    } else if (S_ISDIR(st.st_mode)) {
      (*tree)[path] = "folder";
      // Recursion makes the snapshot cover the whole tree below the scratch directory.
      AddTree(path, tree);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink does not terminate the target, so only the n bytes it returned are kept; a
      // failure (-1) records an empty target.
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      (*tree)[path] = "link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      (*tree)[path] = "other " + std::to_string(st.st_mode & S_IFMT);
    }
  }
  closedir(d);
}

Tree TreeOf(const std::string& dir) {
  Tree tree;
  AddTree(dir, &tree);
  return tree;
}

// Aborts, naming the first entry that differs, when reading the area
// made, removed or changed anything.
void ExpectUnchanged(const Tree& before, const Tree& after, const char* step) {
  if (before == after) return;
  for (const auto& entry : before) {
    auto it = after.find(entry.first);
    if (it == after.end()) {
      std::fprintf(stderr, "%s removed %s\n", step, entry.first.c_str());
      std::abort();
    }
    if (it->second != entry.second) {
      std::fprintf(stderr, "%s changed %s\n", step, entry.first.c_str());
      std::abort();
    }
  }
  for (const auto& entry : after) {
    if (before.find(entry.first) == before.end()) {
      std::fprintf(stderr, "%s made %s\n", step, entry.first.c_str());
      std::abort();
    }
  }
  // Maps that differ must have a removed, changed or made key, and each of those aborts above, so
  // this abort is only a last stop.
  std::abort();
}

void RemoveScratchDir() {
  // Files are removed first because rmdir fails on a folder that is not empty. A subfolder left
  // behind keeps the directory in place.
  EmptyScratchDir();
  rmdir(ScratchDir().c_str());
}

}  // namespace

void ExerciseArea(const std::string& identifier) {
  // Reading changes no byte of any file there, whether the area opens or
  // not: opening makes, completes or cuts nothing.
  const Tree before = TreeOf(ScratchDir());
  msgbase::Area area;
  if (msgbase::OpenArea(area, identifier)) {
    ExpectUnchanged(before, TreeOf(ScratchDir()), "opening to read");
    WalkWithEveryReader(*area);
    area->SetKludgesInText(true);
    WalkWithEveryReader(*area);
    msgbase::CloseArea(area);
  }
  ExpectUnchanged(before, TreeOf(ScratchDir()), "reading");
  // Export and Convert open the area themselves, so they run even when the open above failed.
  Export(identifier);
  ExpectUnchanged(before, TreeOf(ScratchDir()), "exporting");
  Convert(identifier);
  ExpectUnchanged(before, TreeOf(ScratchDir()), "converting");
}

size_t WriteChunkedFiles(const uint8_t* data, size_t size,
                         std::initializer_list<std::string> paths) {
  size_t at = 0;
  for (const std::string& path : paths) {
    // A chunk needs its two length bytes. For example, with size 5 and the first bytes 07 00, the
    // length of 7 is cut to the 3 bytes left and at becomes 5. The next path then finds fewer than
    // 2 bytes, and it and every later path are skipped.
    if (size - at < 2) break;
    size_t length = msgbase::DecodeU16(data + at);
    at += 2;
    if (length > size - at) length = size - at;
    WriteFileOrDie(path, data + at, length);
    at += length;
  }
  return at;
}

const std::string& ScratchDir() {
  // Never freed: the exit handler that removes it runs after the static
  // objects are destroyed.
  static const std::string* dir = [] {
    // TMPDIR is used only when it is set and not empty; otherwise the directory goes under /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                       "/msgbase-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the name of the directory it
    // created.
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Registered inside the one-time initialiser, so the cleanup is registered once per process.
    std::atexit(RemoveScratchDir);
    return new std::string(tmpl);
  }();
  return *dir;
}

void EmptyScratchDir() {
  const std::string& dir = ScratchDir();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // unlink fails on a subfolder, so only files and other non-folder entries are removed.
    if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

void WriteFileOrDie(const std::string& name, const uint8_t* data, size_t size) {
  // O_TRUNC drops any earlier contents, so a shorter file leaves no tail from a previous input.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(name.c_str());
    std::abort();
  }
  size_t done = 0;
  // A write may store fewer bytes than asked, so the loop carries on from where it stopped; a
  // result of 0 or -1 aborts.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror(name.c_str());
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace fuzz
