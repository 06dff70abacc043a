#include "stream.h"

#include "setup_checks.h"

namespace binding {

// The session keeps the library's output as it comes: the module hands out
// the leading frames too and documents them as the latency.
Stream::Stream(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format)
    : session_(convert::ConverterSetup::keeping_channels(in_rate, out_rate, channels, pcm_format),
               true) {}

} // namespace binding
