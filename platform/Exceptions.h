#pragma once
// The exception family the program relies on; every one carries a readable message.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
  std::string Message() const { return what(); }
};

// Silent: the application's handler shows nothing for it.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

class EStreamError : public Exception {
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
public:
  EWriteError() : EStreamError("Stream write error") {}
};
class ERangeError : public Exception {
public:
  ERangeError() : Exception("Range check error") {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }
