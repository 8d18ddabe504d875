#pragma once
// What a started program was given: its command line less its first token (the program), as
// the program parses it. Shared by the stand-in mail clients and the checks of their starts.
#include <algorithm>
#include <string>

inline std::string ParamsOf(const std::string& CommandLine) {
  std::size_t Pos = 0;
  if (!CommandLine.empty() && CommandLine[0] == '"') {
    Pos = CommandLine.find('"', 1);
    Pos = Pos == std::string::npos ? CommandLine.size() : Pos + 1;
  } else {
    Pos = std::min(CommandLine.find_first_of(" \t"), CommandLine.size());
  }
  while (Pos < CommandLine.size() && (CommandLine[Pos] == ' ' || CommandLine[Pos] == '\t')) ++Pos;
  return CommandLine.substr(Pos);
}
