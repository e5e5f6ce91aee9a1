#pragma once
// Picture files crafted to be hostile (absurd sizes, streams running past their picture,
// cut or random data) and the builders of their headers, shared by the loader's tests and
// the window's open command tests.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A 54-byte BMP file header with a 40-byte information header.
QByteArray BmpHeader(int32_t width, int32_t height, uint32_t dataOffset, uint32_t compression = 0,
                     uint16_t bits = 24);

// A 16 x 16 RLE8 BMP whose stream codes only its first two rows and then ends.
QByteArray TruncatedRle8();

// A PNG with valid chunks claiming `width` x `height` and a few bytes of pixel data.
QByteArray PngClaiming(uint32_t width, uint32_t height);

// A small JPEG whose frame header is patched to claim `width` x `height`.
QByteArray JpegClaiming(uint16_t width, uint16_t height);

struct HostileFile {
    std::string name;
    std::function<QByteArray()> bytes;
    const char* reasonPart;  // a piece of the loader's reason, empty when any reason will do
    // The most the refusal may take, in megabytes, when it must be less than the general
    // bound: for files whose picture is allowed by size but must be refused before it is
    // allocated.
    long peakMegabytes = 0;
};

// Every hostile file: each must be refused quickly, in little memory, changing nothing.
std::vector<HostileFile> HostileFiles();
