#include "cimage.h"

#include <algorithm>

#include <cstring>
#include <limits>

Cimage::~Cimage() { DisposeResource(); }

bool Cimage::CreateNewImage(int32_t Width, int32_t Height) {
    if (Width < 1 || Height < 1) return false;
    // Refuse sizes whose row or block size would not fit a signed 32-bit integer rather
    // than making a block of the wrong size.
    const int64_t stride = platform::BitmapSection::StrideFor(Width);
    if (stride > std::numeric_limits<int32_t>::max() ||
        stride * Height > std::numeric_limits<int32_t>::max())
        return false;

    DisposeResource();
    stride_ = static_cast<int32_t>(stride);
    hdc_ = platform::CreateCompatibleDC();
    // In shared memory when large enough, so an effect host can work on the pixels in place.
    handle_ =
        platform::BitmapSection::Create(Width, Height, platform::BitmapSection::Memory::kShareable);
    if (!handle_) return false;  // context-only: hdc exists without a bitmap
    if (!hdc_) {
        // A bitmap without a context could never be selected or released through it.
        handle_.reset();
        return false;
    }
    pointer_ = handle_->Bits();
    oldBitmap_ = hdc_->Select(handle_.get());
    height_ = Height;
    width_ = Width;
    pixelBytes_ = std::span<std::uint8_t>(pointer_, handle_->ByteSize());
    return true;
}

void Cimage::DisposeResource() {
    if (hdc_) hdc_->Select(oldBitmap_);
    pixelBytes_ = {};
    hdc_.reset();
    handle_.reset();
    width_ = height_ = 0;
    oldBitmap_ = nullptr;
    pointer_ = nullptr;
}

bool Cimage::OutPut(platform::DeviceContext* OutDC, int32_t X, int32_t Y, int32_t Width,
                    int32_t Height, int32_t SrcX, int32_t SrcY, uint32_t dwRop) {
    if (Width == 0) Width = width_;
    if (Height == 0) Height = height_;
    return platform::BitBlt(OutDC, X, Y, Width, Height, hdc_.get(), SrcX, SrcY, dwRop);
}

bool Cimage::Render(platform::DeviceContext* DestDC, int32_t DestX, int32_t DestY,
                    int32_t DestWidth, int32_t DestHeight, int32_t SrcX, int32_t SrcY,
                    int32_t SrcWidth, int32_t SrcHeight) {
    if (DestWidth == 0) DestWidth = width_;
    if (DestHeight == 0) DestHeight = height_;
    if (SrcX < 0) SrcX = 0;
    if (SrcY < 0) SrcY = 0;
    // A negative source extent moves its sign to the destination extent, which makes the
    // copy mirror on that axis. Negating INT32_MIN would overflow; such a copy is refused.
    if (SrcWidth == 0) {
        SrcWidth = width_;
    } else if (SrcWidth < 0) {
        if (SrcWidth == std::numeric_limits<int32_t>::min() ||
            DestWidth == std::numeric_limits<int32_t>::min())
            return false;
        SrcWidth = -SrcWidth;
        DestWidth = -DestWidth;
    }
    if (SrcHeight == 0) {
        SrcHeight = height_;
    } else if (SrcHeight < 0) {
        if (SrcHeight == std::numeric_limits<int32_t>::min() ||
            DestHeight == std::numeric_limits<int32_t>::min())
            return false;
        SrcHeight = -SrcHeight;
        DestHeight = -DestHeight;
    }
    if (DestDC != nullptr) DestDC->SetStretchBltMode(platform::COLORONCOLOR);
    return platform::StretchBlt(DestDC, DestX, DestY, DestWidth, DestHeight, hdc_.get(), SrcX, SrcY,
                                SrcWidth, SrcHeight, platform::SRCCOPY);
}

std::shared_ptr<Cimage> Cimage::Clone() const {
    auto copy = std::make_shared<Cimage>();
    if (copy->CreateNewImage(width_, height_)) {
        std::memcpy(copy->pointer_, pointer_, static_cast<std::size_t>(stride_) * height_);
    }
    return copy;
}

void Cimage::Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    if (pointer_ == nullptr || width_ < 1 || height_ < 1) return;
    // One row, then copied down.
    std::uint8_t* first = Row(0);
    for (int32_t x = 0; x < width_; ++x) {
        first[3 * x] = blue;
        first[3 * x + 1] = green;
        first[3 * x + 2] = red;
    }
    for (int32_t y = 1; y < height_; ++y) std::copy_n(first, 3 * std::size_t(width_), Row(y));
}
