// The record's reader over arbitrary bytes: whatever it takes, the writer writes in its one order
// (the kinds of line may come in any order, each list in its own), and that reads back the same;
// whatever it takes names only the component table's files, in the record's folder only what
// KeptFileName makes of them.
#include <cstdint>
#include <string_view>

#include "FuzzRequire.h"
#include "pack/Record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const std::optional<TRecord> Record = ParseRecord(Bytes);
  if (!Record) return 0;
  const std::string Written = FormatRecord(*Record);
  FUZZ_REQUIRE(ParseRecord(Written) == Record);
  FUZZ_REQUIRE(Written.size() <= Bytes.size());  // nothing is added: the same lines, in the writer's order
  for (const TRecordedFile& File : Record->Files) {
    FUZZ_REQUIRE(File.Path.find("..") == std::string::npos && File.Path.find(':') == std::string::npos);
    FUZZ_REQUIRE(File.Kept.empty() || File.Kept == KeptFileName(File.Path));
    FUZZ_REQUIRE(File.Size >= 0 && File.FormerSize >= -1);
  }
  return 0;
}
