// The library's own errors, as LngPack.exe throws them (installer/RuntimeErrors.cpp, linked into
// this program as into the exe): the program's Exception, with the library's message word for
// word. A program of its own, without GoogleTest, whose code needs other functions of the
// runtime's object that these replace, and so could not be linked with them.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

int main() {
  const std::string Abc = "abc";
  std::vector<int> Numbers;
  const struct {
    const char* Message;
    std::function<void()> Fault;
  } Cases[] = {
      {"basic_string::substr: __pos (which is 5) > this->size() (which is 3)", [&] { (void)Abc.substr(5); }},
      {"basic_string::at: __n (which is 3) >= this->size() (which is 3)", [&] { (void)Abc.at(3); }},
      {"vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)", [&] { (void)Numbers.at(0); }},
      {"vector::reserve", [&] { Numbers.reserve(Numbers.max_size() + 1); }},
      {"basic_string::_M_create", [] { std::string().reserve(std::string().max_size() + 1); }},
      {"basic_string: construction from null is not valid", [] {
         const char* volatile Null = nullptr;
         (void)std::string(Null);
       }},
  };
  int Failures = 0;
  for (const auto& C : Cases) {
    const char* Got = "nothing thrown";
    std::string Message;
    try {
      C.Fault();
    } catch (const Exception& E) {
      Message = E.Message();
      Got = std::strcmp(E.what(), Message.c_str()) == 0 ? Message.c_str() : "what() and Message() differ";
    } catch (...) {
      Got = "another type thrown";
    }
    if (std::strcmp(Got, C.Message) != 0) {
      std::printf("expected \"%s\", got \"%s\"\n", C.Message, Got);
      ++Failures;
    }
  }
  return Failures == 0 ? 0 : 1;
}
