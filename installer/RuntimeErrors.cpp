// The errors that the standard library's own code throws (a string or vector past its largest
// size, substr past the end, a string made from a null pointer) are built by these functions.
// The runtime's versions throw std::logic_error and its kin, whose message is the library's
// old-ABI string: with them came that string's code and every exception class of the library,
// each with a copy for transactional memory, about 20 KB of the 32-bit exe, which cannot leave
// out single functions of a library's object (its frame table is one section an object).
// Defined here, in an object of the program itself, they replace the runtime's and throw the
// program's own Exception with the same message; nothing catches the library's classes by name.
#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>

#include "platform/Exceptions.h"

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_logic_error(const char* What) { throw Exception(What); }
void __throw_length_error(const char* What) { throw Exception(What); }

// The library's formats hold only %s and %zu.
void __throw_out_of_range_fmt(const char* Format, ...) {
  std::string What;
  va_list Args;
  va_start(Args, Format);
  for (const char* C = Format; *C; ++C) {
    if (C[0] == '%' && C[1] == 's') {
      What += va_arg(Args, const char*);
      C += 1;
    } else if (C[0] == '%' && C[1] == 'z' && C[2] == 'u') {
      What += std::to_string(va_arg(Args, std::size_t));
      C += 2;
    } else {
      What += *C;
    }
  }
  va_end(Args);
  throw Exception(What);
}

}  // namespace std
