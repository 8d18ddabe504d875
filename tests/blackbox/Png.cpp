/*
 * Turns rows of RGB pixels into a complete PNG file held in memory, then writes it in one go.
 * WritePng checks the pixel count, puts a filter byte before each row, wraps the rows in a zlib
 * stream and appends the chunks after the signature in the order header, data, end. PutChunk
 * frames each one, with its length and CRC going out high byte first.
 */
#include "Png.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

namespace {

// The table is built once, on the first call. Bytes are read as unsigned so that values above 127
// do not sign-extend.
std::uint32_t Crc32(const std::string& Bytes) {
  static const std::array<std::uint32_t, 256> Table = [] {
    std::array<std::uint32_t, 256> T{};
    for (std::uint32_t N = 0; N < 256; ++N) {
      std::uint32_t C = N;
      for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[N] = C;
    }
    return T;
  }();
  std::uint32_t C = 0xFFFFFFFFu;
  for (unsigned char B : Bytes) C = Table[(C ^ B) & 0xFF] ^ (C >> 8);
  return C ^ 0xFFFFFFFFu;
}

void PutBE32(std::string& Out, std::uint32_t V) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out += static_cast<char>((V >> Shift) & 0xFF);
}

void PutChunk(std::string& Out, const char* Type, const std::string& Data) {
  PutBE32(Out, static_cast<std::uint32_t>(Data.size()));
  // The CRC covers the type and the data but not the length in front of them.
  const std::string Body = std::string(Type, 4) + Data;
  Out += Body;
  PutBE32(Out, Crc32(Body));
}

// A zlib stream of stored blocks (at most 65,535 bytes each) with its Adler-32 trailer.
std::string ZlibStored(const std::string& Raw) {
  std::string Out = "\x78\x01";
  std::size_t Pos = 0;
  // The test comes last so that empty input still gets one final block. 70,000 bytes become blocks
  // of 65,535 and 4,465, only the second marked as last.
  do {
    const std::size_t Len = std::min<std::size_t>(65535, Raw.size() - Pos);
    const bool Last = Pos + Len == Raw.size();
    Out += static_cast<char>(Last ? 1 : 0);
    // Block lengths go low byte first, followed by their complement, unlike the trailer below.
    Out += static_cast<char>(Len & 0xFF);
    Out += static_cast<char>(Len >> 8);
    Out += static_cast<char>(~Len & 0xFF);
    Out += static_cast<char>((~Len >> 8) & 0xFF);
    Out.append(Raw, Pos, Len);
    Pos += Len;
  } while (Pos < Raw.size());
  std::uint32_t A = 1, B = 0;
  for (unsigned char C : Raw) {
    A = (A + C) % 65521;
    B = (B + A) % 65521;
  }
  PutBE32(Out, (B << 16) | A);
  return Out;
}

}  // namespace

void WritePng(const std::string& Path, int Width, int Height, const std::vector<std::uint8_t>& Rgb) {
  if (Width <= 0 || Height <= 0 || Rgb.size() != static_cast<std::size_t>(Width) * Height * 3)
    throw std::runtime_error("WritePng: image size does not match its pixels");
  std::string Raw;
  Raw.reserve((static_cast<std::size_t>(Width) * 3 + 1) * Height);
  for (int Y = 0; Y < Height; ++Y) {
    Raw += '\0';  // filter: none
    Raw.append(reinterpret_cast<const char*>(Rgb.data()) + static_cast<std::size_t>(Y) * Width * 3,
               static_cast<std::size_t>(Width) * 3);
  }
  std::string Header;
  PutBE32(Header, static_cast<std::uint32_t>(Width));
  PutBE32(Header, static_cast<std::uint32_t>(Height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  Header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
  std::string Out = "\x89PNG\r\n\x1a\n";
  PutChunk(Out, "IHDR", Header);
  PutChunk(Out, "IDAT", ZlibStored(Raw));
  PutChunk(Out, "IEND", "");
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(Out.data(), static_cast<std::streamsize>(Out.size()));
  if (!File) throw std::runtime_error("cannot write " + Path);
}
