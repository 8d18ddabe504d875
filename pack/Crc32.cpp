#include "pack/Crc32.h"

namespace {

// Slicing by sixteen: sixteen bytes a step through sixteen tables, measured half again as fast as
// slicing by eight and some ten times one table's speed. The tables (16 KiB) are made at the
// first call rather than stored, so that they cost the installer's file nothing.
struct TCrcTables {
  uint32_t T[16][256];
  TCrcTables() {
    for (uint32_t I = 0; I < 256; ++I) {
      uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = C >> 1 ^ (0xEDB88320u & (0u - (C & 1)));
      T[0][I] = C;
    }
    for (uint32_t I = 0; I < 256; ++I)
      for (int S = 1; S < 16; ++S) T[S][I] = T[S - 1][I] >> 8 ^ T[0][T[S - 1][I] & 0xFF];
  }
};

uint32_t Le32(const unsigned char* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}

}  // namespace

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
  static const TCrcTables Tables;
  const auto& T = Tables.T;
  const auto* P = static_cast<const unsigned char*>(Data);
  uint32_t C = ~Crc;
  for (; Size >= 16; P += 16, Size -= 16) {
    const uint32_t A = C ^ Le32(P), B = Le32(P + 4), D = Le32(P + 8), E = Le32(P + 12);
    C = T[15][A & 0xFF] ^ T[14][A >> 8 & 0xFF] ^ T[13][A >> 16 & 0xFF] ^ T[12][A >> 24] ^
        T[11][B & 0xFF] ^ T[10][B >> 8 & 0xFF] ^ T[9][B >> 16 & 0xFF] ^ T[8][B >> 24] ^
        T[7][D & 0xFF] ^ T[6][D >> 8 & 0xFF] ^ T[5][D >> 16 & 0xFF] ^ T[4][D >> 24] ^
        T[3][E & 0xFF] ^ T[2][E >> 8 & 0xFF] ^ T[1][E >> 16 & 0xFF] ^ T[0][E >> 24];
  }
  for (; Size > 0; ++P, --Size) C = C >> 8 ^ T[0][(C ^ *P) & 0xFF];
  return ~C;
}
