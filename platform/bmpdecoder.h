#pragma once
// BMPs of 16 bits per pixel (5-5-5, 5-6-5 and other bit fields), decoded here rather than by
// Qt's reader, which widens a channel of n bits by shifting it left alone: white comes out
// as 248 instead of 255 from 5 bits, 252 from 6.

#include <QFile>
#include <QString>

#include <cstdint>

#include "headerchecks.h"

namespace platform {

// The value of an n-bit channel widened to 8 bits exactly: the 8-bit level nearest to the
// same share of full scale, so 0 stays 0 and the largest value becomes 255 (a 5-bit 16
// becomes 132, a 6-bit 5 becomes 20). A channel wider than 8 bits keeps its top 8.
uint8_t WidenChannel(uint32_t value, int bits);

// Decodes the pixels of the 16-bit BMP `bmp` (bmp.SixteenBit(), its extent checked) from
// `file` into `bits`: bmp.height rows of bmp.width BGR pixels, top row first, `stride` bytes
// apart. Pixels with alpha are drawn over black, as every other format's are. False with a
// reason when the file cannot be read.
bool DecodeSixteenBitBmp(QFile& file, const BmpHeader& bmp, std::uint8_t* bits, int32_t stride,
                         QString* reason);

}  // namespace platform
