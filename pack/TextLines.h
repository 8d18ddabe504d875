#pragma once
// The line rules of 8-bit text files such as the pack's list file. Portable: the installer and
// the pack authors' tool read lists the same way.
#include <string>
#include <string_view>
#include <vector>

// CR, LF and CR LF each end a line (LF CR is two breaks, with an empty line between); a byte 0
// ends the text; a break at the very end adds no empty line; lines are kept exactly as they
// stand, blanks and all.
std::vector<std::string> SplitTextLines(std::string_view Text);
