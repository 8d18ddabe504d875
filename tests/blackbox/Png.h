#pragma once
// A minimal PNG writer for screenshots: 8-bit RGB, stored (uncompressed) deflate blocks, so it
// needs no zlib. Image tools can recompress the file when it is to be kept.
#include <cstdint>
#include <string>
#include <vector>

// Rgb holds Height rows of Width pixels, three bytes each, top row first.
void WritePng(const std::string& Path, int Width, int Height, const std::vector<std::uint8_t>& Rgb);
