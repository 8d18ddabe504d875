// bundle-bench: what the installer's check of a bundle's pack costs, against reading the same
// pack once, each run right after its baseline (A B A B ...), and prints our time over the
// baseline's.
//
//   wine bundle-bench.exe LngPack.exe [folder] [MiB] [pairs]
//
// Writes into the folder (default: the temp folder) a bundle of LngPack.exe and a pack of MiB
// (default 100) MiB of members, and deletes it at the end. Lower ratios are better; 1 is one
// read of the pack. It also times touching the pack's pages through a mapping, the least a check
// that took the bytes in place could cost, to show whether mapping would pay on this machine.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "archive/Bundled.h"
#include "bench/Clock.h"
#include "pack/Bundle.h"
#include "pack/Crc32.h"
#include "pack/PackFormat.h"

namespace {

std::string ReadAll(const std::string& Name) {
  std::string Bytes;
  FILE* F = std::fopen(Name.c_str(), "rb");
  if (!F) return Bytes;
  char Buffer[1 << 16];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;) Bytes.append(Buffer, N);
  std::fclose(F);
  return Bytes;
}

// The pack's bytes read once, in the pieces the check reads them in: the baseline.
int64_t ReadOnce(const std::string& Name, int64_t Offset, int64_t Size) {
  HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<char> Buffer(256 << 10);
  LARGE_INTEGER At;
  At.QuadPart = Offset;
  SetFilePointerEx(H, At, nullptr, FILE_BEGIN);
  int64_t Total = 0;
  DWORD Got = 0;
  while (Total < Size &&
         ReadFile(H, Buffer.data(), static_cast<DWORD>(std::min<int64_t>(Size - Total, Buffer.size())), &Got,
                  nullptr) &&
         Got > 0)
    Total += Got;
  CloseHandle(H);
  return Total;
}

// The pack's pages touched once through a read-only mapping, a view of 4 MiB at a time: the
// floor of a check that took the bytes in place instead of copying them out. Where a page fault
// costs more than copying the page (as in some virtual machines), it lies above one read.
int64_t TouchMapped(const std::string& Name, int64_t Offset, int64_t Size) {
  HANDLE H = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE M = CreateFileMappingW(H, nullptr, PAGE_READONLY, 0, 0, nullptr);
  constexpr int64_t View = 4 << 20, Grain = 64 << 10;
  int64_t Sum = 0;
  for (int64_t At = Offset - Offset % Grain; M && At < Offset + Size; At += View) {
    const int64_t Length = std::min(View, Offset + Size - At);
    void* Base = MapViewOfFile(M, FILE_MAP_READ, static_cast<DWORD>(At >> 32), static_cast<DWORD>(At),
                               static_cast<size_t>(Length));
    if (!Base) return -1;
    const auto* P = static_cast<const volatile unsigned char*>(Base);
    for (int64_t I = 0; I < Length; I += 4096) Sum += P[I];
    UnmapViewOfFile(Base);
  }
  if (M) CloseHandle(M);
  CloseHandle(H);
  return Sum;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: bundle-bench LngPack.exe [folder] [MiB] [pairs]\n");
    return 2;
  }
  char Temp[MAX_PATH];
  GetTempPathA(MAX_PATH, Temp);
  std::string Folder = Argc > 2 ? Argv[2] : Temp;
  if (!Folder.empty() && Folder.back() != '\\') Folder += '\\';
  const int64_t MiB = Argc > 3 ? std::atoi(Argv[3]) : 100;
  const int Pairs = Argc > 4 ? std::atoi(Argv[4]) : 5;

  // Members of 1 MiB of varied bytes, the pack's size in all.
  std::string Pack;
  std::string Data(1 << 20, '\0');
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>(I * 2654435761u >> 13);
  for (int64_t M = 0; M < MiB; ++M) {
    TZeroHeader H{};
    H.Magic = ZeroMagic;
    const std::string Name = "member" + std::to_string(M) + ".tlx";
    H.NameLength = static_cast<uint8_t>(Name.size());
    std::copy(Name.begin(), Name.end(), H.Name);
    H.DataSize = static_cast<int32_t>(Data.size() - ZeroHeaderSize);
    Pack.append(reinterpret_cast<const char*>(&H), ZeroHeaderSize);
    Pack.append(Data, 0, Data.size() - ZeroHeaderSize);
  }
  const std::string Exe = ReadAll(Argv[1]);
  const TBundleInfo Info =
      ReadBundle(static_cast<int64_t>(Exe.size()), [&Exe](int64_t Offset, void* Buffer, int64_t Count) {
        const int64_t N =
            std::max<int64_t>(0, std::min<int64_t>(Count, static_cast<int64_t>(Exe.size()) - Offset));
        std::copy_n(Exe.data() + Offset, N, static_cast<char*>(Buffer));
        return N;
      });
  if (Info.Kind != TBundleKind::Installer && Info.Kind != TBundleKind::Bundle) {
    std::fprintf(stderr, "bundle-bench: %s is not the installer\n", Argv[1]);
    return 2;
  }
  const std::string Bundle = Folder + "bundle-bench.exe";
  {
    const std::string Image = BareImage(Info, Exe.substr(0, static_cast<size_t>(Info.ImageEnd)));
    const std::string Locator =
        BundleLocator(static_cast<int64_t>(Pack.size()), Crc32(0, Pack.data(), Pack.size()));
    FILE* F = std::fopen(Bundle.c_str(), "wb");
    if (!F) return 2;
    std::fwrite(Image.data(), 1, Image.size(), F);
    std::fwrite(Locator.data(), 1, Locator.size(), F);
    std::fwrite(Pack.data(), 1, Pack.size(), F);
    std::fclose(F);
  }
  const int64_t Offset = Info.ImageEnd + CheckedLocatorSize, Size = static_cast<int64_t>(Pack.size());

  std::printf("the check of a %lld MiB pack against one read of it, %d pairs\n", static_cast<long long>(MiB),
              Pairs);
  std::vector<double> Ratios, MapRatios;
  double SumCheck = 0, SumRead = 0, SumMap = 0;
  bool Ok = true;
  for (int I = 0; I < Pairs + 1; ++I) {
    double Start = Now();
    Ok = ReadOnce(Bundle, Offset, Size) == Size && Ok;
    const double Read = Now() - Start;
    Start = Now();
    const std::optional<TPackBounds> Bounds = BundledPack(THeldFile(Bundle));
    const double Check = Now() - Start;
    Ok = Bounds && !Bounds->Damaged && Ok;
    Start = Now();
    Ok = TouchMapped(Bundle, Offset, Size) >= 0 && Ok;
    const double Map = Now() - Start;
    if (I == 0) continue;  // the first pair warms the cache
    SumCheck += Check;
    SumRead += Read;
    SumMap += Map;
    Ratios.push_back(Check / Read);
    MapRatios.push_back(Map / Read);
    std::printf("  pair %d: check %7.1f ms  read %7.1f ms  ratio %.2f  (mapped pages touched %7.1f ms)\n", I,
                1000 * Check, 1000 * Read, Check / Read, 1000 * Map);
  }
  std::sort(Ratios.begin(), Ratios.end());
  std::sort(MapRatios.begin(), MapRatios.end());
  std::printf("  mean: check %.1f ms (%.0f MiB/s)  read %.1f ms (%.0f MiB/s); median ratio %.2f\n",
              1000 * SumCheck / Pairs, MiB * Pairs / SumCheck, 1000 * SumRead / Pairs, MiB * Pairs / SumRead,
              Ratios[Ratios.size() / 2]);
  std::printf("  a check in place through a mapping would take at least %.1f ms: median ratio %.2f to the read\n",
              1000 * SumMap / Pairs, MapRatios[MapRatios.size() / 2]);
  DeleteFileA(Bundle.c_str());
  if (!Ok) std::printf("bundle-bench: the bundle did not read back whole\n");
  return Ok ? 0 : 1;
}
