/*
 * Counts the bytes done and keeps one line of figures on standard error, rewritten in place with a
 * carriage return. Add advances the count and decides when to redraw; Message and the destructor
 * blank the line first, while Finish leaves it standing and ends it with a newline. Showing_ and
 * Width_ tell them whether a line is up and how many columns to blank.
 */
#include "pcktool/Progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// 1536 bytes as "1.5 KiB".
std::string Amount(double Bytes) {
  static const char* const Units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int Unit = 0;
  // Stops at the last unit, so 5 PiB reads "5120.0 TiB" rather than indexing past Units.
  while (Bytes >= 1024 && Unit < 4) {
    Bytes /= 1024;
    ++Unit;
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, Unit ? "%.1f %s" : "%.0f %s", Bytes, Units[Unit]);
  return Text;
}

}  // namespace

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

TProgress::TProgress(int64_t Total, bool Meter, bool Verbose) : Total_(Total), Meter_(Meter), Verbose_(Verbose) {}

TProgress::~TProgress() { Clear(); }

void TProgress::Member(const std::string& Name) {
  if (Verbose_) Message(Name);
}

void TProgress::Add(int64_t Bytes) {
  Done_ += Bytes;
  if (!Meter_) return;
  const TClock::time_point Now = TClock::now();
  // Work done within half a second shows nothing; after that the figures change ten times a second.
  if (Now - Start_ < 500ms || (Showing_ && Now - Drawn_ < 100ms)) return;
  Drawn_ = Now;
  Draw();
}

void TProgress::Message(const std::string& Line) {
  Clear();
  std::fprintf(stderr, "%s\n", Line.c_str());
  std::fflush(stderr);
}

void TProgress::Finish() {
  if (!Showing_) return;
  // Drawn once more because Add may have skipped the last bytes under its 100 ms limit.
  Draw();
  std::fputc('\n', stderr);
  Showing_ = false;
  Width_ = 0;
}

void TProgress::Draw() {
  const double Seconds = std::chrono::duration<double>(TClock::now() - Start_).count();
  // A total of 0 counts as complete, which also avoids dividing by it; otherwise the division
  // rounds down, so 999 of 1000 gives 99.
  const int Percent = Total_ > 0 ? static_cast<int>(Done_ * 100 / Total_) : 100;
  std::string Text = "pcktool: " + Amount(static_cast<double>(Done_)) + " of " +
                     Amount(static_cast<double>(Total_)) + " (" + std::to_string(Percent) + "%), " +
                     Amount(Seconds > 0 ? static_cast<double>(Done_) / Seconds : 0) + "/s";
  // Taken before the padding: a 45-character line after one of 50 gets 5 blanks but records 45.
  const size_t Width = Text.size();
  // Blanks over what a longer line left: no terminal codes, which not every console reads.
  if (Width < Width_) Text.append(Width_ - Width, ' ');
  std::fprintf(stderr, "\r%s", Text.c_str());
  std::fflush(stderr);
  Width_ = Width;
  Showing_ = true;
}

void TProgress::Clear() {
  if (!Showing_) return;
  std::fprintf(stderr, "\r%s\r", std::string(Width_, ' ').c_str());
  std::fflush(stderr);
  Showing_ = false;
  Width_ = 0;
}
