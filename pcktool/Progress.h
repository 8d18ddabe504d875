#pragma once
// What build and extract tell on standard error as they go: a meter of the bytes done, of all
// and per second, on a terminal once the work has taken half a second; and with -v each member
// as it is written.
#include <chrono>
#include <cstdint>
#include <string>

class TProgress {
public:
  // Meter: whether a meter may show (standard error is a terminal and -q was not given).
  TProgress(int64_t Total, bool Meter, bool Verbose);
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Member(const std::string& Name);
  void Add(int64_t Bytes);
  // A line of its own on standard error, the meter put aside for it.
  void Message(const std::string& Line);
  // The meter's last figures, where it showed.
  void Finish();

private:
  void Draw();
  void Clear();

  using TClock = std::chrono::steady_clock;
  TClock::time_point Start_ = TClock::now(), Drawn_;
  int64_t Total_, Done_ = 0;
  bool Meter_, Verbose_, Showing_ = false;
  size_t Width_ = 0;
};

// Whether standard error is a terminal.
bool StderrIsTerminal();
