// AVX2 sums for the 32-bit table kernel; 16-bit samples keep the SSE2 sums,
// whose pmaddwd pairs already match the reference's per-pair shift.
#pragma once

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "fast/x86/table_sum_sse2.h"
#include "interface/sample_width.h"
#include "interface/x86/dot32_avx2.h"

namespace roduvivir {

struct Avx2TableSum {
    // cp, cf: `padded` (a multiple of 8) coefficients, zero beyond the taps.
    template <class W, unsigned HC>
    static void sum(const TableTaps &t, uint32_t padded, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *x, uint32_t cur, typename W::Sample *y) {
        if constexpr (std::is_same_v<W, Width32>) {
            int64_t acc[HC];
            // Stereo steps by four frames, so it can stop at the taps rounded up to 4.
            const uint32_t n = HC == 1 ? padded : round_up(t.taps, 4);
            sum32<HC>(n, cp, cf, x + static_cast<uint64_t>(cur - t.taps) * HC,
                      x + static_cast<uint64_t>(cur + t.taps - 1) * HC, acc);
            for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::table_finish(acc[ch], t.gain);
        } else {
            Sse2TableSum::sum<W, HC>(t, padded, cp, cf, x, cur, y);
        }
    }

private:
    // past: the first of the ascending samples; top: the last, read downward.
    template <unsigned HC>
    RODUVIVIR_AVX2 static void sum32(uint32_t n, const int16_t *cp, const int16_t *cf,
                                     const int32_t *past, const int32_t *top, int64_t *out) {
        avx2::Lanes acc = avx2::zero();
        avx2::dot<HC, false>(acc, cp, past, n);
        avx2::dot<HC, true>(acc, cf, top, n);
        avx2::finish<HC>(acc, out);
    }
};

}  // namespace roduvivir
