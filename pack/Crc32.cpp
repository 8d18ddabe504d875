#include "pack/Crc32.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define CRC_FOLDING 1
#include <emmintrin.h>
#include <wmmintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#define CRC_TARGET
#else
#include <cpuid.h>
#define CRC_TARGET __attribute__((target("pclmul,sse2")))
#endif
#endif

namespace {

// Slicing by sixteen: sixteen bytes a step through sixteen tables, some ten times one table's
// speed. The tables (16 KiB) are made at the first call rather than stored, so that they cost
// the installer's file nothing.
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

#ifdef CRC_FOLDING
bool CanFold() {
#ifdef _MSC_VER
  int R[4];
  __cpuid(R, 1);
  return (R[2] & (1 << 1)) != 0;  // PCLMULQDQ
#else
  unsigned A, B, C, D;
  return __get_cpuid(1, &A, &B, &C, &D) && (C & bit_PCLMUL) != 0;
#endif
}

CRC_TARGET inline __m128i Load(const unsigned char* At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
}

// X's low half times K's low, its high half times K's high, and Next, added.
CRC_TARGET inline __m128i Step(__m128i X, __m128i K, __m128i Next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11)),
                       Next);
}

// Carry-less multiplication folds 64 bytes a step into four 128-bit lanes, then the lanes into
// one, then that to 32 bits by a Barrett reduction (the constants are powers of x modulo the
// polynomial, bit-reflected, as Intel's paper on CRC with PCLMULQDQ derives them): several
// times the tables' speed, which a check of a large pack against one read of it asks for.
// Size is at least 64 and a multiple of 16; C is the running value, without the final inversion.
CRC_TARGET uint32_t Fold(uint32_t C, const unsigned char* P, size_t Size) {
  const __m128i K12 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i K34 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  const __m128i K5 = _mm_set_epi64x(0, 0x163CD6124);
  const __m128i Poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i Low32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i X1 = _mm_xor_si128(Load(P), _mm_cvtsi32_si128(static_cast<int>(C)));
  __m128i X2 = Load(P + 16), X3 = Load(P + 32), X4 = Load(P + 48);
  for (P += 64, Size -= 64; Size >= 64; P += 64, Size -= 64) {
    X1 = Step(X1, K12, Load(P));
    X2 = Step(X2, K12, Load(P + 16));
    X3 = Step(X3, K12, Load(P + 32));
    X4 = Step(X4, K12, Load(P + 48));
  }
  X1 = Step(Step(Step(X1, K34, X2), K34, X3), K34, X4);
  for (; Size >= 16; P += 16, Size -= 16) X1 = Step(X1, K34, Load(P));

  X1 = _mm_xor_si128(_mm_srli_si128(X1, 8), _mm_clmulepi64_si128(X1, K34, 0x10));
  X1 = _mm_xor_si128(_mm_srli_si128(X1, 4), _mm_clmulepi64_si128(_mm_and_si128(X1, Low32), K5, 0x00));
  __m128i T = _mm_clmulepi64_si128(_mm_and_si128(X1, Low32), Poly, 0x10);
  T = _mm_clmulepi64_si128(_mm_and_si128(T, Low32), Poly, 0x00);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(X1, T), 4)));
}
#endif

}  // namespace

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
  static const TCrcTables Tables;
  const auto& T = Tables.T;
  const auto* P = static_cast<const unsigned char*>(Data);
  uint32_t C = ~Crc;
#ifdef CRC_FOLDING
  static const bool Folding = CanFold();
  if (Folding && Size >= 64) {
    const size_t Whole = Size & ~size_t{15};
    C = Fold(C, P, Whole);
    P += Whole;
    Size -= Whole;
  }
#endif
  for (; Size >= 16; P += 16, Size -= 16) {
    const uint32_t A = C ^ Le32(P), B = Le32(P + 4), D = Le32(P + 8), E = Le32(P + 12);
    C = T[15][A & 0xFF] ^ T[14][A >> 8 & 0xFF] ^ T[13][A >> 16 & 0xFF] ^ T[12][A >> 24] ^ T[11][B & 0xFF] ^
        T[10][B >> 8 & 0xFF] ^ T[9][B >> 16 & 0xFF] ^ T[8][B >> 24] ^ T[7][D & 0xFF] ^ T[6][D >> 8 & 0xFF] ^
        T[5][D >> 16 & 0xFF] ^ T[4][D >> 24] ^ T[3][E & 0xFF] ^ T[2][E >> 8 & 0xFF] ^ T[1][E >> 16 & 0xFF] ^
        T[0][E >> 24];
  }
  for (; Size > 0; ++P, --Size) C = C >> 8 ^ T[0][(C ^ *P) & 0xFF];
  return ~C;
}
