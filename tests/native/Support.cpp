/*
 * Builds damaged pack headers, carries whole files to and from strings byte for byte, and gives a
 * test a temp folder that lives as long as its object.
 */
#include "Support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

void PutLE32(std::string& Bytes, size_t At, uint32_t Value) {
  for (int I = 0; I < 4; ++I) Bytes[At + I] = static_cast<char>(Value >> (8 * I));
}

std::string HeaderSaying(const std::string& Name, uint32_t Size) {
  std::string H = MakePack({{Name, ""}});
  PutLE32(H, SizeAt, Size);
  return H;
}

void WriteBytes(const fs::path& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Bytes;
  // The flush brings out a failed open or write here, before the test relies on the file.
  if (!Out.flush()) throw std::runtime_error("cannot write " + Path.string());
}

std::string ReadBytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path.string());
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

TempFolder::TempFolder() {
  std::random_device Random;
  // create_directory returns false for a name already taken, and then another is drawn.
  do Path_ = fs::temp_directory_path() / ("pcktool-test-" + std::to_string(Random()));
  while (!fs::create_directory(Path_));
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code Ec;
  fs::remove_all(Path_, Ec);
}
