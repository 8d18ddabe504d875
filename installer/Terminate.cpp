// An exception that nothing catches ends the program. The runtime's own handler for that first
// prints the exception's demangled type to the standard error, which a windowed program does not
// have; its demangler and the printf behind it were a third of LngPack.exe. Defined here, this
// handler replaces the runtime's and keeps only the end itself.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
