#include "pack/Crc32.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define CRC_FOLDING 1
#include <immintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#define CRC_TARGET
#define CRC_WIDE_TARGET
#else
#include <cpuid.h>
#define CRC_TARGET __attribute__((target("pclmul,sse2")))
#define CRC_WIDE_TARGET __attribute__((target("pclmul,sse2,avx512f,vpclmulqdq")))
#endif
#endif

namespace {

// Slicing by sixteen: sixteen bytes a step through sixteen tables, some ten times one table's
// speed. The tables (16 KiB) are made when the program starts rather than stored, so that they
// cost the installer's file nothing.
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
void Cpuid(int Leaf, unsigned R[4]) {
#ifdef _MSC_VER
  __cpuidex(reinterpret_cast<int*>(R), Leaf, 0);
#else
  __cpuid_count(Leaf, 0, R[0], R[1], R[2], R[3]);
#endif
}

bool CanFold() {
  unsigned R[4];
  Cpuid(1, R);
  return (R[2] & (1u << 1)) != 0;  // PCLMULQDQ
}

// 512-bit carry-less multiplication: AVX-512F and VPCLMULQDQ, and a system that keeps the
// 512-bit registers across thread switches (XCR0: SSE, AVX and the three AVX-512 states). Asked
// only where CanFold holds.
bool CanFoldWide() {
  unsigned R[4];
  Cpuid(0, R);
  if (R[0] < 7) return false;
  Cpuid(1, R);
  if (!(R[2] & (1u << 27))) return false;  // OSXSAVE
  unsigned Xcr0;
#ifdef _MSC_VER
  Xcr0 = static_cast<unsigned>(_xgetbv(0));
#else
  unsigned High;
  __asm__("xgetbv" : "=a"(Xcr0), "=d"(High) : "c"(0));
#endif
  if ((Xcr0 & 0xE6) != 0xE6) return false;
  Cpuid(7, R);
  return (R[1] & (1u << 16)) && (R[2] & (1u << 10));  // AVX512F, VPCLMULQDQ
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

CRC_WIDE_TARGET inline __m512i LoadWide(const unsigned char* At) { return _mm512_loadu_si512(At); }

CRC_WIDE_TARGET inline __m512i StepWide(__m512i X, __m512i K, __m512i Next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(X, K, 0x00), _mm512_clmulepi64_epi128(X, K, 0x11), Next,
                                   0x96);  // the three added
}

// The same folding four 512-bit registers wide: 256 bytes a step, where the processor has the
// wide multiplication; on the machine this was measured on, four times the narrow folding's
// speed (51 against 13 GB/s), which a check of a pack in the cache needs beside reading it.
// The four are then folded into one, and its four lanes handed to the narrow folding as its
// four lanes. Size is at least 256 and a multiple of 64.
CRC_WIDE_TARGET uint32_t FoldWide(uint32_t C, const unsigned char* P, size_t Size) {
  // In each 128-bit lane as the narrow folding's: 2048 and 512 bits on.
  const __m512i K256 = _mm512_set_epi64(0x1322D1430, 0x11542778A, 0x1322D1430, 0x11542778A, 0x1322D1430,
                                        0x11542778A, 0x1322D1430, 0x11542778A);
  const __m512i K64 = _mm512_set_epi64(0x1C6E41596, 0x154442BD4, 0x1C6E41596, 0x154442BD4, 0x1C6E41596,
                                       0x154442BD4, 0x1C6E41596, 0x154442BD4);
  __m512i X1 = _mm512_xor_si512(LoadWide(P), _mm512_maskz_set1_epi32(1, static_cast<int>(C)));
  __m512i X2 = LoadWide(P + 64), X3 = LoadWide(P + 128), X4 = LoadWide(P + 192);
  for (P += 256, Size -= 256; Size >= 256; P += 256, Size -= 256) {
    X1 = StepWide(X1, K256, LoadWide(P));
    X2 = StepWide(X2, K256, LoadWide(P + 64));
    X3 = StepWide(X3, K256, LoadWide(P + 128));
    X4 = StepWide(X4, K256, LoadWide(P + 192));
  }
  X1 = StepWide(StepWide(StepWide(X1, K64, X2), K64, X3), K64, X4);
  for (; Size >= 64; P += 64, Size -= 64) X1 = StepWide(X1, K64, LoadWide(P));
  // Stored and read back as the narrow folding's first 64 bytes, with a value of zero: its lanes
  // hold the running value already.
  alignas(64) unsigned char Lanes[64];
  _mm512_store_si512(Lanes, X1);
  return Fold(0, Lanes, 64);
}
#endif

// Made before main runs, not at the first call: a first call's guard would bring the runtime's
// locking of statics into the installer, for threads that start only later.
const TCrcTables Tables;
#ifdef CRC_FOLDING
const bool Folding = CanFold();
const bool FoldingWide = Folding && CanFoldWide();
#endif

}  // namespace

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
  const auto& T = Tables.T;
  const auto* P = static_cast<const unsigned char*>(Data);
  uint32_t C = ~Crc;
#ifdef CRC_FOLDING
  if (FoldingWide && Size >= 256) {
    const size_t Whole = Size & ~size_t{63};
    C = FoldWide(C, P, Whole);
    P += Whole;
    Size -= Whole;
  }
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
