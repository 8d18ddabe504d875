#pragma once
// The exception family the program relies on; every one carries a readable message.
// The message is a plain std::string: std::runtime_error's would bring the library's old-ABI
// string and its exception classes into the exe (installer/RuntimeErrors.cpp says why).
#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
  explicit Exception(std::string Msg) : Msg_(std::move(Msg)) {}
  const char* what() const noexcept override { return Msg_.c_str(); }
  std::string Message() const { return Msg_; }

private:
  std::string Msg_;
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
