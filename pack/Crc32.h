#pragma once
// CRC-32 as zip, PNG and the usual installers compute it (the reflected polynomial 0xEDB88320,
// all ones before and after), shared by the installer and pcktool. Chained as zlib's crc32():
// start from 0 and pass each piece the value the previous one returned.
#include <cstddef>
#include <cstdint>

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size);

// The CRC-32 of two pieces one after the other, from each one's CRC-32 and the second's size:
// pieces taken apart, as by two threads, joined without reading them again.
uint32_t Crc32Combine(uint32_t First, uint32_t Second, uint64_t SecondSize);
