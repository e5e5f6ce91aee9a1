#pragma once
// The image buffer: one block of 24-bit pixels that is also the surface of its own
// device context, so the effect, the block copies and the PNG writer share the bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

#include "bitmapsection.h"
#include "devicecontext.h"

namespace platform {
class Picture;
}

// A 24-bit BGR top-down pixel buffer with rows padded to 4 bytes. States:
// - Empty: no pixels, no context (Width, Height, hdc, handle, Pointer all 0);
// - Ready: a bitmap of Width x Height selected into hdc;
// - Context-only: hdc exists but its bitmap could not be made (Width, Height 0).
// Buffers are shared by reference (std::shared_ptr); the only copy is Clone().
class Cimage {
public:
    Cimage() = default;
    ~Cimage();
    Cimage(const Cimage&) = delete;
    Cimage& operator=(const Cimage&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Bytes per row; kept after DisposeResource, like the last size it was made for.
    int32_t Stride() const { return stride_; }
    std::uint8_t* Pointer() const { return pointer_; }
    // The first byte of row `y` (0 <= y < Height).
    std::uint8_t* Row(int32_t y) const {
        return pointer_ + static_cast<std::ptrdiff_t>(y) * stride_;
    }
    // The B, G, R bytes of pixel (x, y), inside the picture.
    std::uint8_t* PixelAt(int32_t x, int32_t y) const {
        return Row(y) + 3 * static_cast<std::ptrdiff_t>(x);
    }
    // Sets every pixel to one colour; does nothing without pixels.
    void Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    platform::DeviceContext* hdc() const { return hdc_.get(); }
    platform::BitmapSection* handle() const { return handle_.get(); }
    // The pixel block as bytes (Stride * Height of them); empty while no bitmap exists.
    std::span<std::uint8_t> PixelBytes() const { return pixelBytes_; }

    // Makes a new zero-filled Width x Height buffer in place of the one held. False, with
    // nothing changed, for a size below 1 or one whose row or block size does not fit a
    // signed 32-bit integer; false in the context-only state when the memory cannot be had.
    bool CreateNewImage(int32_t Width, int32_t Height);

    // Copies a block unscaled into OutDC (BitBlt). A Width or Height of 0 means the
    // buffer's own. True when the copy ran.
    bool OutPut(platform::DeviceContext* OutDC, int32_t X = 0, int32_t Y = 0, int32_t Width = 0,
                int32_t Height = 0, int32_t SrcX = 0, int32_t SrcY = 0,
                uint32_t dwRop = platform::SRCCOPY);

    // Copies a rectangle scaled into DestDC with nearest-neighbour sampling, leaving its
    // stretch mode at COLORONCOLOR. Zero extents mean the buffer's own size, a negative
    // source origin counts as 0, and a negative source extent mirrors the copy on that
    // axis, which then covers DestX (DestY) and the pixels left of (above) it. True when
    // the copy ran.
    bool Render(platform::DeviceContext* DestDC, int32_t DestX = 0, int32_t DestY = 0,
                int32_t DestWidth = 0, int32_t DestHeight = 0, int32_t SrcX = 0, int32_t SrcY = 0,
                int32_t SrcWidth = 0, int32_t SrcHeight = 0);

    // A new, independent buffer with the same size and bytes (row padding included). The
    // copy of an empty buffer is an empty buffer; when the copy's memory cannot be had it
    // is returned without pixels and nothing is copied.
    std::shared_ptr<Cimage> Clone() const;

    // Releases the bitmap, its memory and the context. Harmless when already empty.
    void DisposeResource();

    // --- Picture files (cimage_file.cpp) ---

    // Decodes the picture in the file and makes the buffer its size holding it. True on
    // success; on failure the buffer is exactly as before and `reason` (when given) says why.
    bool LoadPictureFromFile(const QString& FileName, QString* reason = nullptr);

    // Writes the buffer as a PNG file under exactly this name. True on success; on failure
    // `reason` (when given) says why. An empty buffer writes nothing and returns false.
    bool SavePictureToFile(const QString& FileName, QString* reason = nullptr) const;

    // --- Picture objects (cimage_picture.cpp) ---

    // Makes the buffer the picture's size in screen pixels and draws the picture into it
    // upright. Null or too small a picture leaves the buffer as it was. True on success.
    bool LoadPictureFromStdPicture(const platform::Picture* StdPic);

private:
    friend struct CimageFileAccess;  // lets tests reach the two routines below

    // 1-based position, among the writer's encoders, of the first whose MIME type equals
    // `MimeType` ignoring letter case; its format name is then copied into `Identifier`.
    // -1 with `Identifier` untouched when none matches.
    static int32_t LookupEncoder(const QString& MimeType, QByteArray& Identifier);

    // A copy of the NUL-terminated text at `address` (7-bit ASCII, as MIME types are);
    // empty for a null address or an empty text.
    static QString StringFromPointer(const char* address);

    // Exchanges everything the two buffers hold, so a picture decoded into a fresh buffer
    // replaces this one's only once it is complete.
    void SwapContents(Cimage& other) noexcept;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    std::unique_ptr<platform::DeviceContext> hdc_;
    std::unique_ptr<platform::BitmapSection> handle_;
    std::uint8_t* pointer_ = nullptr;
    platform::BitmapSection* oldBitmap_ = nullptr;
    std::span<std::uint8_t> pixelBytes_;
};
