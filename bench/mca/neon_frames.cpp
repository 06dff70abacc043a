// The NEON column filters of the upsampling arbitrary-ratio kernels, each
// between llvm-mca region markers, for cycle estimates on 64-bit ARM cores
// (bench/mca/neon-estimates.sh). Compiled to assembly only, never run. A
// region is one output frame's coefficients and sums, straight-line code (its
// loops have fixed counts and unroll); the kernel adds the scaling, store and
// position step around it. Filters with loops of data-dependent length (the
// pair filter, the table sums) have no region: llvm-mca would count each loop
// body once.
#if !defined(__aarch64__)
#error "for 64-bit ARM only"
#endif

#include <cstdint>

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arm/arb_columns_neon.h"
#include "arb/arm/arb_sum_neon.h"
#include "interface/sample_width.h"

namespace {

using roduvivir::Width16;
using roduvivir::Width32;
using Column = roduvivir::ColumnArbFilter<roduvivir::NeonColumnForm, roduvivir::NeonArbSum>;

// Frames of one filter for consecutive positions, each frame a region.
template <class Filter, class W, unsigned HC, class Marks>
void frames(const typename W::Sample *x, uint32_t n, uint32_t f, uint32_t step, uint32_t scale,
            typename W::Acc *acc) {
    uint32_t k = 64;
    for (uint32_t i = 0; i < n; ++i) {
        Marks::begin();
        Filter::template frame<W, HC>(nullptr, nullptr, x, k, f, scale, acc + i * HC);
        Marks::end();
        const uint32_t t = f + step;
        k += t >> 15;
        f = t & 32767;
    }
}

#define REGION(name)                                                              \
    struct name {                                                                 \
        static void begin() { asm volatile("// LLVM-MCA-BEGIN " #name ::: "memory"); } \
        static void end() { asm volatile("// LLVM-MCA-END " #name ::: "memory"); }     \
    }

REGION(arbitrary_up_16bit_mono);
REGION(arbitrary_up_16bit_stereo);
REGION(arbitrary_up_32bit_mono);
REGION(arbitrary_up_32bit_stereo);

}  // namespace

extern "C" {
void mca_up16_mono(const int16_t *x, uint32_t n, uint32_t f, uint32_t step, int32_t *acc) {
    frames<Column, Width16, 1, arbitrary_up_16bit_mono>(x, n, f, step, 32768, acc);
}
void mca_up16_stereo(const int16_t *x, uint32_t n, uint32_t f, uint32_t step, int32_t *acc) {
    frames<Column, Width16, 2, arbitrary_up_16bit_stereo>(x, n, f, step, 32768, acc);
}
void mca_up32_mono(const int32_t *x, uint32_t n, uint32_t f, uint32_t step, int64_t *acc) {
    frames<Column, Width32, 1, arbitrary_up_32bit_mono>(x, n, f, step, 32768, acc);
}
void mca_up32_stereo(const int32_t *x, uint32_t n, uint32_t f, uint32_t step, int64_t *acc) {
    frames<Column, Width32, 2, arbitrary_up_32bit_stereo>(x, n, f, step, 32768, acc);
}
}
