// The *.MSG files of an area as bytes, for tests that compare a copy with
// its original file by file: the files by number, and a file with the
// fields that a copy may rightly change (arrival time, reply links) set.
#ifndef TESTS_MSG_FILES_H_
#define TESTS_MSG_FILES_H_

#include <filesystem>
#include <map>
#include <string>

#include "testsupport/temp_dir.h"

namespace msgfiles {

// Message files of a directory by number, in number order.
inline std::map<int, std::string> MessageFiles(const std::string& dir) {
  std::map<int, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    size_t dot = name.find('.');
    if (dot == std::string::npos || name.substr(dot) != ".msg") continue;
    files[std::stoi(name.substr(0, dot))] = testsupport::ReadWholeFile(e.path().string());
  }
  return files;
}

// The file without its arrival time (offsets 180-183), which records when
// the copy was made.
inline std::string WithoutArrival(std::string file) {
  if (file.size() >= 184) file.replace(180, 4, 4, '\0');
  return file;
}

// The file with its reply links (ReplyTo at 184, NextReply at 188) set to
// the given numbers.
inline std::string WithLinks(std::string file, int reply_to, int next_reply) {
  if (file.size() < 190) return file;
  const char reply[2] = {static_cast<char>(reply_to & 0xFF), static_cast<char>(reply_to >> 8)};
  const char next[2] = {static_cast<char>(next_reply & 0xFF),
                        static_cast<char>(next_reply >> 8)};
  file.replace(184, 2, reply, 2);
  file.replace(188, 2, next, 2);
  return file;
}

}  // namespace msgfiles

#endif  // TESTS_MSG_FILES_H_
