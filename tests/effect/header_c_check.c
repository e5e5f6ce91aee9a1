/* Compiles the public header as C: a C++-only construct in it breaks this build. */
#include <stddef.h>

#include "corvexa.h"

size_t CorvexaRecordSizeFromC(void) { return sizeof(ImageDescriptor); }
size_t CorvexaPointerOffsetFromC(void) { return offsetof(ImageDescriptor, Pointer); }
size_t CorvexaReserved2OffsetFromC(void) { return offsetof(ImageDescriptor, Reserved2); }
PencilDrawingFn CorvexaNoEntryFromC(void) { return (PencilDrawingFn)0; }
