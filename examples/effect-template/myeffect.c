/* myeffect.c: an effect library for the Tessorin bench that keeps every rule of corvexa.h.
 * It turns the picture grey; replace the loop at the end with your own effect.
 *
 * The rules it keeps: every record is checked before anything is written, in the order
 * the header gives, and a faulty call returns its status and writes nothing; only the
 * Width * 3 pixel bytes of each row are read or written, never the padding; the source is
 * never written. Each pixel is read whole before it is written, so source and destination
 * may be the same memory. It keeps no state, so calls from several threads at once are
 * safe. An effect that reads neighbouring pixels must copy the source first (returning
 * CORVEXA_ERR_OUT_OF_MEMORY when the copy cannot be had) to keep in-place calls right. */
#include <corvexa.h>

static int32_t CheckRecord(const ImageDescriptor* d) {
    if (d->Pointer == NULL) return CORVEXA_ERR_NULL_PIXELS;
    if (d->Width < 1 || d->Height < 1) return CORVEXA_ERR_SIZE;
    if (d->Channels != 3) return CORVEXA_ERR_CHANNELS;
    if (d->Stride / 3 < d->Width) return CORVEXA_ERR_STRIDE;
    if ((int64_t)d->Stride * d->Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    return CORVEXA_OK;
}

CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                  int32_t lineLength, int32_t directions) {
    if (src == NULL || dst == NULL) return CORVEXA_ERR_NULL_RECORD;
    int32_t status = CheckRecord(src);
    if (status == CORVEXA_OK) status = CheckRecord(dst);
    if (status != CORVEXA_OK) return status;
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > CORVEXA_MAX_LINE_LENGTH) return CORVEXA_ERR_LINE_LENGTH;
    if (directions < 1 || directions > CORVEXA_MAX_DIRECTIONS) return CORVEXA_ERR_DIRECTIONS;

    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t* in = src->Pointer + (ptrdiff_t)y * src->Stride;
        uint8_t* out = dst->Pointer + (ptrdiff_t)y * dst->Stride;
        for (int32_t x = 0; x < src->Width; ++x) {
            const uint8_t b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            /* Rec. 601 weights in 1/256: blue 29, green 150, red 77. */
            const uint8_t grey = (uint8_t)((29 * b + 150 * g + 77 * r + 128) >> 8);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
        }
    }
    return CORVEXA_OK;
}
