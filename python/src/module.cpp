// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The Python module roduvivir32._roduvivir32: one-shot and streaming
// conversion of NumPy arrays through the library's C interface.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "arguments.h"
#include "array_types.h"
#include "host/converter.h"
#include "host/nominal_timeline.h"
#include "host/one_shot.h"
#include "host/setup_checks.h"
#include "host/stream.h"
#include "roduvivir32.h"

namespace binding {
namespace {

// Turns a Python argument into a rate the C interface can take. whole_number() refuses bools,
// other non-numbers and fractions; this adds the range. An int such as 2**70 arrives saturated at
// INT64_MAX and so fails the upper limit instead of wrapping. pybind11 passes
// std::invalid_argument on to Python as ValueError.
uint32_t rate_argument(const py::handle &value, const char *what) {
    const int64_t hz = whole_number(value, what);
    if (hz <= 0 || hz > int64_t{UINT32_MAX}) // shown as given: a number, never an array
        throw std::invalid_argument(std::string(what) + " must be a positive number of Hz below " +
                                    "2^32, not " + std::string(py::str(value)));
    // The cast must follow the range check: 4294967296 would otherwise narrow to 0 and 4294967297
    // to 1.
    return static_cast<uint32_t>(hz);
}

// Returns string literals, so callers may keep the pointer. Any value without a case of its own is
// described as format 3, so a new format needs its case here.
const char *format_text(uint32_t pcm_format) {
    switch (pcm_format) {
    case ZELVOR_PCM_S16: return "int16 in, int16 out";
    case ZELVOR_PCM_S16_TO_S32: return "int16 in, int32 out";
    case ZELVOR_PCM_S24_IN_32: return "24-bit values in int32 in, int32 out";
    default: return "int32 in, int32 out";
    }
}

// These words are what Python sees as Converter.path and must match that property's docstring. A
// PathKind added without a case would be reported as bypass. repr() takes its wording from
// host::describe() instead.
const char *path_name(host::PathKind kind) {
    switch (kind) {
    case host::PathKind::table: return "table";
    case host::PathKind::arbitrary: return "arbitrary";
    case host::PathKind::interpolation: return "interpolation";
    default: return "bypass";
    }
}

// ---- One shot ------------------------------------------------------------

// resample()'s nominal_timeline: False or None leaves it off, True takes the
// default bound, a number is the bound in milliseconds.
std::optional<double> timeline_bound(const py::object &arg) {
    if (arg.is_none())
        return std::nullopt;
    // Bools must be handled before the numeric cast: True is also the number 1 in Python and would
    // be taken as a bound of 1 ms, while False would be refused as 0.
    if (py::isinstance<py::bool_>(arg))
        return arg.cast<bool>() ? std::optional<double>(host::default_timeline_bound_ms)
                                : std::nullopt;
    double ms = 0.0;
    try {
        // The cast takes ints and other types that convert to float. For the rest pybind11 throws
        // cast_error, which would reach Python as a RuntimeError, hence the change to TypeError
        // below.
        ms = arg.cast<double>();
    } catch (const py::cast_error &) {
        throw py::type_error("nominal_timeline must be True, False or a bound in milliseconds, "
                             "not " + std::string(py::str(arg.get_type().attr("__name__"))));
    }
    // Written as !(ms > 0.0) so that NaN is refused together with zero and negatives, since every
    // comparison with NaN is false. Infinity passes that test and needs isfinite().
    if (!(ms > 0.0) || !std::isfinite(ms))
        throw std::invalid_argument("nominal_timeline must be a positive number of milliseconds, "
                                    "not " + std::string(py::repr(arg)));
    return ms;
}

// Converts one whole signal once the sample types are known. x must be C-contiguous, because its
// memory is read as one plain run of In samples, and the caller must keep it alive while the GIL
// is released.
template <typename In, typename Out>
py::array resample_typed(const py::array &x, const Layout &layout, uint32_t in_rate,
                         uint32_t out_rate, std::optional<double> timeline_bound_ms) {
    // The narrowing to 32 bits relies on resample_array() having checked the channel count at its
    // full width.
    const auto channels = static_cast<uint32_t>(layout.channels);
    const In *in = static_cast<const In *>(x.data());
    // An empty optional means the plain conversion further down. A bound selects the run that
    // follows the nominal timeline, which has its own setup check.
    if (timeline_bound_ms) {
        host::check_setup(in_rate, out_rate, channels, host::one_shot_format<In, Out>());
        host::NominalOneShot<In, Out> one_shot(channels, in_rate, out_rate, *timeline_bound_ms);
        // Declared outside the inner block so that the samples outlive it. The block's end takes
        // the GIL back, which to_array() needs because it creates Python objects.
        std::vector<Out> y;
        {
            py::gil_scoped_release unlocked;
            y = one_shot.run(in, layout.frames);
        }
        // The vector is moved into a capsule that the array keeps as its base, so the samples are
        // not copied and are freed with the array.
        return to_array(std::move(y), layout.channels, layout.two_dimensional);
    }
    host::check_two_stage_setup(in_rate, out_rate, channels, host::one_shot_format<In, Out>());
    // The output length is worked out before converting, so the NumPy array can be allocated at
    // its final size and written in place. For 441 frames from 44100 to 48000 Hz it is 480 frames.
    const uint64_t frames_out = host::resampled_frames(layout.frames, in_rate, out_rate);
    py::array_t<Out> y(
        shape_of(static_cast<size_t>(frames_out), layout.channels, layout.two_dimensional));
    // The pointer is fetched while the GIL is held, since mutable_data() goes through the NumPy
    // object and throws if the array is not writeable. The GIL-free block then touches raw memory
    // only.
    Out *out = y.mutable_data();
    {
        py::gil_scoped_release unlocked;
        host::resample(in, layout.frames, channels, in_rate, out_rate, out);
    }
    return y;
}

// Checks the plain arguments first, then the array's shape, and copies last. The two dtype visits
// then turn run-time dtypes into the template arguments of resample_typed(): four input types by
// four output types, less the three pairs that would narrow to int16.
py::array resample_array(const py::object &x_in, const py::object &in_hz, const py::object &out_hz,
                         const py::object &dtype_arg, const py::object &nominal_timeline) {
    const uint32_t in_rate = rate_argument(in_hz, "in_rate");
    const uint32_t out_rate = rate_argument(out_hz, "out_rate");
    const std::optional<double> bound = timeline_bound(nominal_timeline);
    const py::array x_array = as_array(x_in);
    const Layout layout = layout_of(x_array, "x");
    // Checked before contiguous() so that an array with a refused channel count is not copied
    // first; a broadcast view can be small in memory and huge once copied.
    host::check_channels(static_cast<int64_t>(layout.channels));
    const py::array x = contiguous(x_array);
    // from_args() accepts whatever numpy.dtype does, such as a type object or a name like
    // "float32". Without a dtype the result keeps the input's, so int32 gives int32.
    const py::dtype out_dtype = dtype_arg.is_none() ? x.dtype() : py::dtype::from_args(dtype_arg);
    // The tag carries no data, only its type, which decltype recovers inside the lambda. A dtype
    // outside the four sample types raises TypeError here, with "x" in the message, before the
    // output dtype is looked at.
    return visit_dtype(x.dtype(), "x", [&](auto in_tag) {
        using In = typename decltype(in_tag)::type;
        // The return type must be spelled out. For the refused pairs the body only throws and
        // would be deduced as void, which conflicts with the py::array of the other branches in
        // visit_dtype().
        return visit_dtype(out_dtype, "dtype", [&](auto out_tag) -> py::array {
            using Out = typename decltype(out_tag)::type;
            // Decided at compile time so that resample_typed() is never instantiated for a 32-bit
            // or float input with int16 output.
            if constexpr (std::is_same_v<Out, int16_t> && !std::is_same_v<In, int16_t>)
                throw py::type_error(std::string("dtype int16 needs int16 input: the library "
                                                 "converts ") +
                                     host::Sample<In>::name + " input to 32-bit samples");
            else
                return resample_typed<In, Out>(x, layout, in_rate, out_rate, bound);
        });
    });
}

// ---- Streaming -------------------------------------------------------------

class PyConverter {
    // The helpers come first: Clang wants member templates defined before
    // the generic lambdas below instantiate them.

    // Runs f on the stream with the GIL released and the converter locked,
    // so that two threads never drive one instance at once.
    template <typename F> auto locked(F &&f) {
        // The GIL goes before the mutex is taken; otherwise a thread waiting here would hold up
        // all of Python for the length of another thread's conversion. Destructors run in reverse
        // order, so the mutex is free before the GIL is awaited. f runs without the GIL and must
        // not touch Python objects.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested under the lock, because close() in another thread may drop the stream while this
        // one waits. The throw unwinds both guards, so the GIL is held again when pybind11 builds
        // the ValueError.
        if (!stream_)
            throw std::invalid_argument("the converter is closed");
        return f(*stream_);
    }

    // Matches a block's sample type to the converter's format: int16 suits the formats with 2-byte
    // input, int32 those with 4-byte input, and the float types format 3 alone. An int16 block
    // given to format 3 is therefore a TypeError, not a silent widening.
    template <typename In> void check_block_type() const {
        const bool wants_16bit = host::input_sample_bytes(format_) == 2;
        // The last arm covers float and double together, as visit_dtype() yields no other types.
        const bool ok = std::is_same_v<In, int16_t>   ? wants_16bit
                        : std::is_same_v<In, int32_t> ? !wants_16bit
                                                      : format_ == ZELVOR_PCM_S32;
        if (!ok)
            throw py::type_error(std::string("a ") + host::Sample<In>::name +
                                 " block does not suit format " + std::to_string(format_) + " (" +
                                 format_text(format_) +
                                 (format_ == ZELVOR_PCM_S32 ? ", or float" : "") + ")");
    }

    // Calls f with the format's output type, or with Float when not void.
    template <typename Float, typename F> py::array with_output_type(F &&f) const {
        // The float case is settled at compile time, so f is never instantiated with void. The
        // integer cases depend on format_, known only at run time, so both are compiled and f must
        // return a py::array for either. Format 1, for example, reaches the int32 arm although its
        // input is int16.
        if constexpr (!std::is_void_v<Float>)
            return f(TypeTag<Float>{});
        else if (host::output_sample_bytes(format_) == 2)
            return f(TypeTag<int16_t>{});
        else
            return f(TypeTag<int32_t>{});
    }

    // Must describe the same shapes that process() accepts: a one-channel converter takes both
    // forms, others the two-dimensional one only.
    std::string shape_text() const {
        return channels_ == 1 ? "(frames,) or (frames, 1)"
                              : "(frames, " + std::to_string(channels_) + ")";
    }

  public:
    // Parses the arguments with the GIL held. The initialisers run in member order, not in the
    // order of the parameters, so of several bad arguments the output rate is reported first and
    // the input rate last.
    PyConverter(const py::object &in_hz, const py::object &out_hz, const py::object &channels,
                const py::object &pcm_format)
        : out_rate_(rate_argument(out_hz, "out_rate")),
          channels_(host::checked_channels(whole_number(channels, "channels"))),
          format_(host::checked_format(whole_number(pcm_format, "format"))),
          in_rate_(rate_argument(in_hz, "in_rate")), two_d_(channels_ > 1) {
        // The pair is checked as a whole once the single values are known, and before the stream
        // is built. A throw here leaves Python without a converter object.
        host::check_two_stage_setup(in_rate_, out_rate_, channels_, format_);
        stream_ = std::make_unique<host::Stream>(in_rate_, out_rate_, channels_, format_);
    }

    // Converts one block. Shape, dtype and 24-bit range are checked with the GIL held, before a
    // member is written; then the raw pointer and frame count go into locked(), and the samples
    // that come back are wrapped as an array.
    py::array process(const py::object &block_object) {
        const py::array block_in = as_array(block_object);
        const Layout layout = layout_of(block_in, "the block");
        // layout_of() reports a one-dimensional array as one channel, so a block shaped (480,)
        // fits a mono converter and is refused by a stereo one.
        if (layout.channels != channels_ || (!layout.two_dimensional && channels_ != 1))
            throw std::invalid_argument("the block must be shaped " + shape_text() + ", not " +
                                        std::string(py::str(block_in.attr("shape"))));
        // Copied only after the shape has passed. This local also keeps the samples alive while
        // the conversion reads them without the GIL.
        const py::array block = contiguous(block_in);
        return visit_dtype(block.dtype(), "the block", [&](auto tag) -> py::array {
            using In = typename decltype(tag)::type;
            check_block_type<In>();
            // Only int32 blocks can reach format 2, so the pointer cast is compiled for them
            // alone. The check covers frames times channels values: 960 for 480 stereo frames.
            if constexpr (std::is_same_v<In, int32_t>)
                if (format_ == ZELVOR_PCM_S24_IN_32)
                    host::check_24_bit_values(static_cast<const int32_t *>(block.data()),
                                              layout.frames * channels_);
            using Out = std::conditional_t<std::is_floating_point_v<In>, In, void>;
            // Remembered for flush(), which has no block to take a dtype from. An integer block
            // sets it back to None. The assignment changes Python reference counts, so it must
            // stay outside locked().
            float_output_ = std::is_floating_point_v<In> ? py::object(block.dtype()) : py::none();
            // The result has as many dimensions as the block: mono input shaped (480, 1) gives a
            // two-dimensional result, and so does a flush() after it.
            two_d_ = layout.two_dimensional;
            const In *in = static_cast<const In *>(block.data());
            // For integer blocks Out is void, which leaves the output type to the format; float
            // blocks pass their own type and get it back.
            return with_output_type<Out>([&](auto out_tag) {
                using O = typename decltype(out_tag)::type;
                auto out =
                    locked([&](host::Stream &s) { return s.process<In, O>(in, layout.frames); });
                // locked() has returned, so the GIL is held again for building the array.
                // to_array() divides the interleaved sample count by the channels: 960 samples in
                // stereo are 480 frames.
                return to_array(std::move(out), channels_, two_d_);
            });
        });
    }

    // Drains the stream in the shape and dtype of the last block. If no block came before, the
    // shape follows the channel count and the dtype follows the format.
    py::array flush() {
        auto run = [&](auto out_tag) {
            using O = typename decltype(out_tag)::type;
            // The argument is evaluated first, so the lock is released and the GIL taken back
            // before to_array() runs.
            return to_array(locked([](host::Stream &s) { return s.flush<O>(); }), channels_,
                            two_d_);
        };
        // Turns the stored dtype back into a C++ type. Only float32 or float64 can be stored, and
        // only under format 3, but visit_dtype() compiles run for its four types, so run must be
        // valid for each.
        if (!float_output_.is_none())
            return visit_dtype(py::dtype::from_args(float_output_), "the output", run);
        return with_output_type<void>(run);
    }

    void set_input_rate(const py::object &hz) {
        // Parsed before locked(), since reading a Python number needs the GIL.
        const uint32_t rate = rate_argument(hz, "the input rate");
        locked([&](host::Stream &s) {
            // Runs inside the lock, so a closed converter is reported before an unsuitable rate. A
            // throw here skips both the stream's change and the update of in_rate_, which keeps
            // the two in step.
            host::check_input_rate(rate, out_rate_, format_);
            s.set_input_rate(rate);
        });
        in_rate_ = rate; // with the GIL held, as every read of it
    }

    // Restarts the stream only. The input rate and the remembered shape and dtype of the last
    // block stay as they are.
    void reset() {
        locked([](host::Stream &s) { s.reset(); });
    }

    // Takes the mutex, so it waits for a conversion under way in another thread instead of
    // destroying the stream beneath it. It does not use locked(), which throws once the stream is
    // gone; a second close() therefore does nothing.
    void close() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        stream_.reset();
    }
    // Locks by hand for the same reason as close(): a closed converter is an answer here, not an
    // error. The answer can be out of date as soon as another thread calls close().
    bool closed() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        return stream_ == nullptr;
    }

    // The four plain getters read members instead of the stream, so they need no lock and still
    // work after close().
    uint32_t in_rate() const { return in_rate_; }
    uint32_t out_rate() const { return out_rate_; }
    uint32_t channels() const { return channels_; }
    uint32_t format() const { return format_; }
    // Goes through locked(), as path() and timing() do, so it waits for a running conversion and
    // raises ValueError on a closed converter.
    uint32_t latency() {
        return locked([](host::Stream &s) { return s.latency(); });
    }
    // PathInfo has no Python binding in this module, nor has Timing, so the properties below pick
    // single values out of them instead of returning the structs.
    host::PathInfo path() {
        return locked([](host::Stream &s) { return s.path(); });
    }
    host::Timing timing() {
        return locked([](host::Stream &s) { return s.timing(); });
    }

    std::string repr() {
        std::string text = "<roduvivir32.Converter " + std::to_string(in_rate_) + " Hz -> " +
                           std::to_string(out_rate_) + " Hz, " + std::to_string(channels_) +
                           (channels_ == 1 ? " channel" : " channels") + ", format " +
                           std::to_string(format_) + " (" + format_text(format_) + ")";
        // Must return here, because path() and latency() would raise on a closed converter and
        // repr() should still print one.
        if (closed())
            return text + ", closed>";
        const host::PathInfo info = path();
        text += ", " + host::describe(info.kind);
        // Taps and phases describe the table filter only; on the other paths the counts are 0 and
        // are left out of the text.
        if (info.kind == host::PathKind::table)
            text += " (" + std::string(info.prototype) + ", " + std::to_string(info.tap_count) +
                    " taps per side, " + std::to_string(info.phase_count) + " phases)";
        const uint32_t frames = latency();
        return text + ", latency " + std::to_string(frames) + (frames == 1 ? " frame>" : " frames>");
    }

  private:
    // The order of these members is the order of initialisation. two_d_ reads channels_ in the
    // constructor and must stay below it.
    uint32_t out_rate_;
    uint32_t channels_;
    uint32_t format_;
    uint32_t in_rate_;
    bool two_d_;
    py::object float_output_ = py::none(); // dtype of the last float blocks, None for integers
    // Guards stream_ alone. The other members are read and written with the GIL held, which is
    // what protects them.
    std::mutex mutex_;
    // Null means closed: the constructor fills it, close() empties it and nothing fills it again.
    std::unique_ptr<host::Stream> stream_;
};

} // namespace
} // namespace binding

namespace py = pybind11;
using binding::PyConverter;

// The name must equal that of the built extension file, because Python looks for an init function
// derived from it when importing.
PYBIND11_MODULE(_roduvivir32, m) {
    m.doc() = "Bit-exact fixed-point sample-rate conversion of NumPy arrays.";

    m.attr("__version__") = RODUVIVIR32_VERSION;
    m.attr("PCM_S16") = ZELVOR_PCM_S16;
    m.attr("PCM_S16_TO_S32") = ZELVOR_PCM_S16_TO_S32;
    m.attr("PCM_S24_IN_32") = ZELVOR_PCM_S24_IN_32;
    m.attr("PCM_S32") = ZELVOR_PCM_S32;
    m.attr("MAX_CHANNELS") = host::max_channels;

    {
        // The package wraps resample in a Python function of the same
        // signature, so its help shows the text alone.
        py::options options;
        // py::options restores the previous settings when it goes out of scope, so the enclosing
        // braces keep the generated signatures for the Converter class below.
        options.disable_function_signatures();
        // Arguments after kw_only() can be given by name only. The default false arrives as
        // Python's False, which timeline_bound() turns into no bound.
        m.def("resample", &binding::resample_array, py::arg("x"), py::arg("in_rate"),
          py::arg("out_rate"), py::kw_only(), py::arg("dtype") = py::none(),
          py::arg("nominal_timeline") = false,
          R"doc(Convert a whole signal from in_rate to out_rate.

x is shaped (frames,) or (frames, channels) with 1 to 1024 channels, of dtype
int16, int32, float32 or float64 (floats in [-1, 1]; beyond that they clamp).
Any array-like is taken as numpy.asarray converts it: a list of floats
becomes float64, a list of Python ints int64, which is refused (convert it
with a dtype first). A non-contiguous x is copied first. in_rate and
out_rate are whole numbers of Hz of any numeric type (48000, 48000.0,
numpy.int64(48000)).

The result is aligned with the input and complete, exactly as the
command-line converter's default output: the leading zero frames and the
filter's delay are removed and the tail is drained, so it has
round(frames * ratio) frames, and output frame k lies at input time
k / ratio, within half a frame. ratio is the library's own ratio for the
pair (Converter(in_rate, out_rate, 1).ratio): out_rate / in_rate exactly on
the table path and at equal rates; on the arbitrary-ratio path the input step
per output frame is in_rate / out_rate rounded to 1/32768, which puts the
ratio up to 15.26 * out_rate / in_rate ppm off the nominal one (about 15
ppm near 1:1, up to 763 at 1:50; ratio_offset_ppm says how far).
Its samples are the device's, bit for bit.

nominal_timeline=True keeps the output within 5 ms of the nominal timeline
(output frame k at input time k * in_rate / out_rate) instead; a number sets
the bound in milliseconds. Where the library's ratio is off nominal, the
input rate the library is told is trimmed by a hertz or so now and then, as
rarely as the bound allows (on 48000 -> 44056 Hz with the default bound,
first after about 6 minutes, then every 11 to 13 minutes); each trim and each
return is one of the library's 20 ms rate glides, through its linear
interpolator, so those stretches are not the filter's output. The length then
follows the trimmed timeline, within the bound of round(frames * out_rate /
in_rate). Pairs whose ratio is exact are not changed. ValueError when the
bound is too tight for the pair, or so wide that the first trim would fall
beyond 2^53 input frames (the message gives the widest bound).

dtype is the result's dtype (default: x's). int16 input converts in 16 bits
(format 0), or with 32-bit output (format 1) for dtype int32 or a float type;
int32 input converts as 32-bit samples (format 3); float input is scaled by
2^31 to 32-bit samples (format 3) and the result scaled back. int16 output
needs int16 input.

Raises ValueError for rate pairs the library cannot convert (rates more than
50 times apart; downsampling beyond 30:1 on pairs the filter tables serve or
about 14.57:1 on the others), for a rate that is not whole, a channel count
outside 1 to 1024, a shape other than (frames,) or (frames, channels), or NaN
in float input; TypeError for any other dtype and for a rate that is no
number. The messages are one line and never show the data. The GIL is
released while converting.

>>> roduvivir32.resample(numpy.zeros(441, numpy.int16), 44100, 48000).shape
(480,))doc");
    }

    // Python owns the object through pybind11's default unique_ptr holder, so a converter that was
    // never closed releases its stream when the object is collected.
    py::class_<PyConverter>(m, "Converter", R"doc(A streaming converter over one library instance.

Converter(in_rate, out_rate, channels, *, format=PCM_S16)

The rates, channels and format are whole numbers of any numeric type.
channels is 1 to 1024 (3 to 8 through the library's multichannel wrapper,
more in groups of 8), the same in and out. format is the library's sample format:
  PCM_S16 (0)         int16 blocks in, int16 out;
  PCM_S16_TO_S32 (1)  int16 in, int32 out;
  PCM_S24_IN_32 (2)   int32 blocks holding signed 24-bit values (-8388608
                      to 8388607) in, int32 out; a block with any other
                      value, such as left-justified 24-bit samples, is
                      refused with ValueError: those are PCM_S32 data;
  PCM_S32 (3)         int32 in, int32 out, or float32/float64 blocks in
                      [-1, 1], scaled to 32-bit, and out in the same dtype.

process() takes blocks of any size and returns everything the library gives
for them: the stream starts with `latency` frames (the leading zero frames
and the filter's delay), and flush() drains the tail. Dropping the first
`latency` frames of the concatenated output gives exactly resample() of the
concatenated input. `ratio` and `ratio_offset_ppm` give the library's real
ratio for the pair, which on the arbitrary-ratio path differs from the
nominal one by up to 15.26 * out_rate / in_rate ppm.

Use it as a context manager, or call close(); a closed converter raises
ValueError. The GIL is released while converting; one converter may be used
from several threads, one call at a time.)doc")
        .def(py::init<const py::object &, const py::object &, const py::object &,
                      const py::object &>(),
             py::arg("in_rate"), py::arg("out_rate"), py::arg("channels"), py::kw_only(),
             py::arg("format") = ZELVOR_PCM_S16,
             "Open a converter; ValueError names the reason when the library cannot convert "
             "the pair, the channel count or the format.")
        .def("process", &PyConverter::process, py::arg("block"),
             R"doc(Convert one block and return the output it gives.

The block is shaped (frames,) or (frames, 1) for one channel and
(frames, channels) otherwise, of the format's input dtype (any array-like,
taken as numpy.asarray converts it); it is consumed whole (a non-contiguous
block is copied first). A refused block changes nothing. The result has the
block's number of dimensions and the format's output dtype (or the block's
float dtype).)doc")
        .def("flush", &PyConverter::flush,
             R"doc(Drain the tail: feed silence until the output covers all the input since
the converter was opened or reset, return the rest of it, and start afresh
as reset() does. The whole stream then has latency + round(frames * ratio)
frames (with the glides' timing when the rate changed).)doc")
        .def("set_input_rate", &PyConverter::set_input_rate, py::arg("hz"),
             "Change the input rate mid-stream: the ratio glides to the new value over 20 ms "
             "of output. ValueError when the library cannot convert the new rate.")
        .def("reset", &PyConverter::reset,
             "Clear the history and start the stream afresh (leading zero frames again); a "
             "glide under way continues.")
        .def("close", &PyConverter::close, "Release the instance; later calls raise ValueError.")
        .def("__enter__", [](PyConverter &self) -> PyConverter & { return self; },
             py::return_value_policy::reference)
        .def("__exit__",
             [](PyConverter &self, const py::object &, const py::object &, const py::object &) {
                 // The lambda returns nothing, which Python sees as None, so an exception raised
                 // in the with block carries on after the converter is closed.
                 self.close();
             },
             py::arg("exc_type"), py::arg("exc"), py::arg("traceback"))
        .def("__repr__", &PyConverter::repr)
        .def_property_readonly("closed", &PyConverter::closed)
        .def_property_readonly("in_rate", &PyConverter::in_rate,
                               "Input rate now converted, in Hz (the target of the last glide).")
        .def_property_readonly("out_rate", &PyConverter::out_rate, "Output rate in Hz.")
        .def_property_readonly("channels", &PyConverter::channels)
        .def_property_readonly("format", &PyConverter::format, "The library's pcm_format, 0 to 3.")
        .def_property_readonly("latency", &PyConverter::latency,
                               "Output frames before the one at input time 0: the leading zero "
                               "frames and the filter's delay of the path the stream started on "
                               "(at open or the last reset); a glide does not change it.")
        .def_property_readonly(
            "ratio", [](PyConverter &self) { return self.timing().ratio(); },
            "Output frames per input frame as the library converts the pair now: out_rate / "
            "in_rate exactly on the table path and at equal rates; on the arbitrary-ratio path "
            "32768 / step, step being in_rate / out_rate in 1/32768 of a frame, rounded.")
        .def_property_readonly(
            "ratio_offset_ppm", [](PyConverter &self) { return self.timing().offset_ppm(); },
            "How far `ratio` lies from out_rate / in_rate, in parts per million: positive when "
            "the library gives more output frames than the nominal ratio (events come later by "
            "that fraction of their time), 0.0 when it is exact.")
        .def_property_readonly(
            "path", [](PyConverter &self) { return binding::path_name(self.path().kind); },
            "'table', 'arbitrary', 'interpolation' (equal rates, int16) or 'bypass' (equal "
            "rates, 32-bit).")
        .def_property_readonly(
            "tap_count", [](PyConverter &self) { return self.path().tap_count; },
            "Table path: filter taps on each side of the centre; 0 on the other paths.")
        .def_property_readonly(
            "phase_count", [](PyConverter &self) { return self.path().phase_count; },
            "Table path: filter phases per input frame; 0 on the other paths.")
        .def_property_readonly(
            "hist_need", [](PyConverter &self) { return self.path().hist_need; },
            "Leading zero frames after open or reset, and the filter's reach on each side in "
            "input frames.");
}
