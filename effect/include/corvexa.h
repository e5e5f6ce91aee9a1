/* corvexa.h: C interface of the pencil-drawing effect.
 *
 * Pixels: every picture is described by an ImageDescriptor. A picture is Height rows of
 * Width pixels, 3 bytes per pixel in the order blue, green, red, no alpha. Rows run top
 * down: the first byte at Pointer is the blue byte of the top-left pixel and row r starts
 * at Pointer + r * Stride. Stride is at least Width * 3, and Stride * Height must fit a
 * signed 32-bit integer; the Stride - Width * 3 bytes at the end of each row are padding,
 * never read or written by the effect. Reserved1 and Reserved2 are not read: a record may
 * end before Reserved2.
 *
 * Ownership: the caller owns both records and both pixel blocks. PencilDrawing writes
 * only the Width * 3 pixel bytes of each destination row, never writes the source, and
 * keeps no pointer to a record or a block after it returns. Source and destination may be
 * the same memory (or overlap): it then reads the whole source block before it writes the
 * first destination byte. Scratch memory of about 4 bytes per pixel plus at most 16 MiB
 * per core, whatever the picture's shape (for a small picture, a few megabytes), is kept
 * inside the library for later calls, of the same size or smaller; between calls it keeps
 * at most 64 MiB, or what the latest call needed when that was more. For a larger picture
 * with lines up to 33 pixels, when the blocks do not overlap and the picture is less than
 * about 30,000 pixels wide, the destination's pixel bytes also serve as working memory
 * during the call, and the call needs well under 1 byte per pixel beyond the two blocks.
 *
 * Threads: the call uses every core through a small pool of threads owned by the library.
 * It may be called from several threads at once; a call that finds the pool busy runs on
 * its own thread. The result is the same whatever the number of threads. After a call the
 * pool's threads wait a fifth of a millisecond for the next one, spinning (yielding the
 * core to any other thread that needs it), before they sleep. The pool is started when the
 * library is loaded.
 *
 * Hosts: the pool's threads block every signal and ignore cancellation, so a signal the
 * host blocks in its own threads (to take it from a signalfd or sigwait, say) is never
 * delivered to them. The call runs with rounding to nearest and no floating-point traps
 * whatever the caller set, and puts the caller's settings back before it returns.
 *   fork: allowed at any time, from any thread but one inside a call (a signal handler
 *     that interrupted a call on its own thread must not fork). fork waits until the calls
 *     in progress in other threads have returned, and a call that begins during a fork
 *     waits for it. The child may call PencilDrawing (its first call starts new threads for
 *     the pool), unload the library and end with exit() or _exit(), as the parent may.
 *   cancel: a thread may be cancelled while it is inside a call; cancellation is held off
 *     until the call has returned and takes effect at the thread's next cancellation point
 *     (deferred cancellation). Asynchronous cancellation of a thread inside a call is not
 *     supported.
 *   unload: dlclose is allowed once no call is in progress; it stops and joins the pool's
 *     threads and gives back the library's memory, so a host may load and unload the
 *     library any number of times. exit() may be called at any time, also during a call.
 *
 * Result: a grey pencil drawing of the source (the same grey in all three channels):
 * graphite strokes along the picture's edges, lineLength pixels long, in `directions`
 * directions evenly spread over 180 degrees, over pencil hatching whose darkness follows
 * the picture's tones. A flat picture gives hatching in its own tone without strokes; a
 * white one gives white.
 *
 * Returns CORVEXA_OK (0) on success, or one of the negative codes below; on any error
 * nothing is written. With several problems the first found is returned: a null record,
 * then the source record's fields in the order of the codes, then the destination's,
 * then the sizes, lineLength and directions. Never throws, never aborts.
 */
#ifndef CORVEXA_H
#define CORVEXA_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define CORVEXA_API __attribute__((visibility("default")))
#else
#define CORVEXA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Describes one pixel block. Field order is fixed; on a 64-bit build Pointer is a full
 * pointer at its natural alignment (offset 24) and the record is 40 bytes. */
typedef struct ImageDescriptor {
    int32_t Width;     /* pixels per row, at least 1 */
    int32_t Height;    /* rows, at least 1 */
    int32_t Stride;    /* bytes from one row to the next, at least Width * 3 */
    int32_t Channels;  /* must be 3 */
    int32_t Reserved1; /* 0 */
    uint8_t* Pointer;  /* first byte of the top row */
    int32_t Reserved2; /* 0 */
} ImageDescriptor;

/* The largest lineLength and directions PencilDrawing accepts. */
#define CORVEXA_MAX_LINE_LENGTH 256
#define CORVEXA_MAX_DIRECTIONS 64

#define CORVEXA_OK 0
#define CORVEXA_ERR_NULL_RECORD (-1)    /* src or dst is a null pointer */
#define CORVEXA_ERR_NULL_PIXELS (-2)    /* a record's Pointer is null */
#define CORVEXA_ERR_SIZE (-3)           /* Width or Height below 1 */
#define CORVEXA_ERR_CHANNELS (-4)       /* Channels is not 3 */
#define CORVEXA_ERR_STRIDE (-5)         /* Stride below Width * 3 */
#define CORVEXA_ERR_OVERFLOW (-6)       /* Stride * Height does not fit a signed 32-bit integer */
#define CORVEXA_ERR_SIZE_MISMATCH (-7)  /* source and destination sizes differ */
#define CORVEXA_ERR_LINE_LENGTH (-8)    /* lineLength outside 1..CORVEXA_MAX_LINE_LENGTH */
#define CORVEXA_ERR_DIRECTIONS (-9)     /* directions outside 1..CORVEXA_MAX_DIRECTIONS */
#define CORVEXA_ERR_OUT_OF_MEMORY (-10) /* scratch memory could not be obtained */
#define CORVEXA_ERR_INTERNAL (-11)      /* any other failure inside the effect */

/* Draws the source picture as a pencil drawing into the destination picture, which must
 * have the source's Width and Height. lineLength: stroke length in pixels,
 * 1..CORVEXA_MAX_LINE_LENGTH; a stroke reaches lineLength / 2 (rounded down) pixels to each
 * side of an edge point, and every length draws a little further than the one before.
 * directions: stroke directions, 1..CORVEXA_MAX_DIRECTIONS. */
CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                  int32_t lineLength, int32_t directions);

/* The type of PencilDrawing, for callers that resolve it at run time. */
typedef int32_t (*PencilDrawingFn)(const ImageDescriptor*, const ImageDescriptor*, int32_t,
                                   int32_t);

#ifdef __cplusplus
}
#endif

#endif /* CORVEXA_H */
