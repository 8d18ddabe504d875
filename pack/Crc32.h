#pragma once
// CRC-32 as zip, PNG and the usual installers compute it (the reflected polynomial 0xEDB88320,
// all ones before and after), shared by the installer and pcktool. Chained as zlib's crc32():
// start from 0 and pass each piece the value the previous one returned.
#include <cstddef>
#include <cstdint>

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size);
