// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "converter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "failure.h"
#include "roduvivir32_instance.h"

namespace host {

namespace {

// Frames a call hands each group when there are several: the gathered
// channels stay in buffers of a fixed size.
constexpr size_t group_in_frames = 4096;
// Sixteen output frames for each input frame of a full block. When upsampling by more than that,
// the room runs out first, and the caller goes on from the consumed count.
constexpr size_t group_out_frames = 65536;

// Rounds up to whole max_align_t units, so the storage is aligned for ordinary objects: with
// 16-byte units, 100 bytes take 7 units. Zero bytes give an empty vector, which process_group
// passes on as a null scratch.
std::vector<std::max_align_t> buffer_of(uint32_t bytes) {
    return std::vector<std::max_align_t>((bytes + sizeof(std::max_align_t) - 1) /
                                         sizeof(std::max_align_t));
}

// "48:1" for downsampling, "1:60" for upsampling.
std::string ratio_text(uint32_t in_rate, uint32_t out_rate) {
    // Four significant digits, larger rate over smaller: 48000 to 44100 gives "1.088:1". Equal
    // rates take the first branch and give "1:1".
    char text[32];
    if (in_rate >= out_rate)
        std::snprintf(text, sizeof text, "%.4g:1", double(in_rate) / double(out_rate));
    else
        std::snprintf(text, sizeof text, "1:%.4g", double(out_rate) / double(in_rate));
    return text;
}

std::string pair_text(uint32_t in_rate, uint32_t out_rate) {
    return std::to_string(in_rate) + " Hz to " + std::to_string(out_rate) + " Hz";
}

// What the path the library picks for the pair needs and whether it can
// produce output (a mono instance, opened to see); none when the library
// refuses the pair.
struct Reach {
    // Quoted in check_rate_pair's message when produces is false.
    uint32_t hist_need = 0;
    bool produces = false;
};

// The scratch size is asked for but not used, since the instance is opened and never run. The two
// values are copied into the Reach because the instance lives in work, which is freed on return.
std::optional<Reach> probe_reach(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    Zelvor_Param param{in_rate, 1, out_rate, 1, pcm_format};
    uint32_t size = 0, scratch = 0;
    Zelvor_GetBufferSize(&size, &scratch, &param);
    auto work = buffer_of(size);
    void *handle = nullptr;
    if (Zelvor_Open(&handle, work.data(), &param) != 0)
        return std::nullopt;
    const auto *inst = static_cast<const Zelvor_Instance *>(handle);
    return Reach{inst->hist_need, Zelvor_InstanceCanProduce(inst) != 0};
}

} // namespace

// The output width matters for 16-bit input alone: int16 with 24 output bits gives
// ZELVOR_PCM_S16_TO_S32, with 16 ZELVOR_PCM_S16. Floating input falls to the default, as sources
// deliver it as full 32-bit integers.
uint32_t choose_pcm_format(SampleKind input, int output_bits) {
    switch (input) {
    case SampleKind::int16: return output_bits > 16 ? ZELVOR_PCM_S16_TO_S32 : ZELVOR_PCM_S16;
    case SampleKind::int24: return ZELVOR_PCM_S24_IN_32;
    default: return ZELVOR_PCM_S32;
    }
}

size_t input_sample_bytes(uint32_t pcm_format) {
    return Zelvor_InputSampleBytes(pcm_format);
}
size_t output_sample_bytes(uint32_t pcm_format) {
    return Zelvor_OutputSampleBytes(pcm_format);
}

bool converts(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    // Widened to 64 bits because a rate times 50 can pass 32 bits. Exactly 50 times is let
    // through: 8000 to 400000 goes on to the probe, 400001 does not. A zero rate against a nonzero
    // one is turned away here too.
    if (uint64_t{out_rate} > uint64_t{in_rate} * 50 || uint64_t{in_rate} > uint64_t{out_rate} * 50)
        return false;
    const std::optional<Reach> reach = probe_reach(in_rate, out_rate, pcm_format);
    return reach && reach->produces;
}

// Returns at once for a pair that converts; otherwise repeats the tests of converts in the same
// order to find which one failed. A limit changed there has to change here as well, or the message
// names the wrong cause.
void check_rate_pair(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format,
                     const std::string &what) {
    if (converts(in_rate, out_rate, pcm_format))
        return;
    // Reads, for example, "48000 Hz to 800 Hz (60:1), asked for by the input,"; an empty what
    // drops the words after the bracket.
    const std::string pair = pair_text(in_rate, out_rate) + " (" + ratio_text(in_rate, out_rate) +
                             ")" + (what.empty() ? "" : ", asked for by " + what + ",");
    if (uint64_t{out_rate} > uint64_t{in_rate} * 50)
        throw failure("upsampling " + pair +
                      " is beyond the library's reach: the rates may be at most 50 times apart");
    if (uint64_t{in_rate} > uint64_t{out_rate} * 50)
        throw failure("downsampling " + pair +
                      " is beyond the library's reach: the largest downsampling ratio that works "
                      "is 30:1 for rate pairs served by the library's filter tables and about "
                      "14.57:1 for all other pairs");
    // Probed a second time because converts gives just yes or no, while the message needs to tell
    // a refused open from a filter that does not fit, and to quote hist_need.
    const std::optional<Reach> reach = probe_reach(in_rate, out_rate, pcm_format);
    if (!reach)
        throw failure("the library refuses to convert " + pair_text(in_rate, out_rate));
    if (!reach->produces)
        throw failure("downsampling " + pair + " is beyond the library's reach: its filter needs " +
                      std::to_string(reach->hist_need) +
                      " frames on each side and the history holds " +
                      std::to_string(ZELVOR_HISTORY_FRAMES) + " in all; " +
                      (CheckTableRelation(in_rate, out_rate) != 0
                           ? "for pairs served by the filter tables, like this one, the largest "
                             "ratio that works is 30:1"
                           : "for pairs outside the filter tables, like this one, the largest "
                             "ratio that works is about 14.57:1 (30:1 for pairs the tables "
                             "serve)"));
}

std::string describe(PathKind kind) {
    switch (kind) {
    case PathKind::table: return "table-driven polyphase filter";
    case PathKind::arbitrary: return "arbitrary-ratio filter";
    case PathKind::interpolation: return "linear interpolator (equal rates)";
    default: return "bypass copy (equal rates)";
    }
}

Converter::Converter(const ConverterSetup &setup) : setup_(setup) {
    // Three or more channels must keep their number; mono and stereo may be mapped to another, as
    // in 1 in and 2 out.
    multi_ = setup.in_channels > 2;
    if (setup.in_channels > max_channels || (multi_ && setup.out_channels != setup.in_channels))
        throw failure("the library cannot convert " + std::to_string(setup.in_channels) +
                      " channels in to " + std::to_string(setup.out_channels) + " out");
    // 20 channels make groups at 0, 8 and 16 with 8, 8 and 4 channels; 17 leave a last group of 1,
    // which gets a plain instance instead of a wrapper. The test for first == 0 makes one group
    // even for zero channels, so the library is asked about them and groups_ is not left empty,
    // which process and first_instance rely on.
    for (uint32_t first = 0; first < setup.in_channels || first == 0; first += group_channels) {
        Group group;
        group.first = first;
        group.count = std::min(group_channels, setup.in_channels - first);
        group.multi = group.count > 2;
        const Zelvor_Param param = library_param(group);
        uint32_t size = 0, scratch = 0;
        const int32_t sized = group.multi
                                  ? Zelvor_MultiChannel_GetBufferSize(&size, &scratch, &param)
                                  : Zelvor_GetBufferSize(&size, &scratch, &param);
        if (sized != 0)
            throw failure("the library cannot size a converter for these parameters");
        group.work = buffer_of(size);
        group.scratch = buffer_of(scratch);
        groups_.push_back(std::move(group));
        if (setup.in_channels <= group_channels)
            break;
    }
    // A single group works straight on the caller's buffers and needs none of these. The sizes are
    // for a full group, so a shorter last one fits as well.
    if (groups_.size() > 1) {
        const size_t in = input_sample_bytes(setup.pcm_format) * group_channels;
        const size_t out = output_sample_bytes(setup.pcm_format) * group_channels;
        group_in_.resize(group_in_frames * in);
        group_out_.resize(group_out_frames * out);
    }
    // Comes last because open() walks groups_ and needs their work buffers already sized.
    open();
}

Zelvor_Param Converter::library_param(const Group &group) const {
    // A group of all the channels keeps the stream's channel mapping.
    const uint32_t out = group.count == setup_.in_channels ? setup_.out_channels : group.count;
    return {setup_.in_rate, group.count, setup_.out_rate, out, setup_.pcm_format};
}

// Used by the constructor and by reopen: each handle is set anew from the same work buffer, so
// pointers to the earlier instances must not be kept across a reopen.
void Converter::open() {
    for (Group &group : groups_) {
        const Zelvor_Param param = library_param(group);
        const int32_t opened = group.multi
                                   ? Zelvor_MultiChannel_Open(&group.handle, group.work.data(),
                                                              &param)
                                   : Zelvor_Open(&group.handle, group.work.data(), &param);
        if (opened != 0)
            throw failure("the library refuses to convert " +
                          pair_text(setup_.in_rate, setup_.out_rate) + " with " +
                          std::to_string(setup_.in_channels) + " channels in and " +
                          std::to_string(setup_.out_channels) + " out");
    }
}

void Converter::reopen(uint32_t in_rate) {
    // The working buffer's size does not depend on the rates.
    setup_.in_rate = in_rate;
    open();
}

Converter::Step Converter::process_group(Group &group, const void *in, size_t in_frames,
                                         void *out, size_t out_frames) {
    // Wanted here for its channel counts alone. Its in_rate is that of the last open and does not
    // follow set_input_rate.
    const Zelvor_Param param = library_param(group);
    const size_t in_frame = input_sample_bytes(setup_.pcm_format) * param.in_channel;
    const size_t out_frame = output_sample_bytes(setup_.pcm_format) * param.out_channel;
    // The library counts in bytes. out_bytes goes in as the room and comes back as the bytes
    // written; the return value is the bytes consumed, or negative for a refusal. For 16-bit
    // stereo a frame is 4 bytes, so 480 frames are offered as 1920 bytes, and a return of 1920
    // means 480 consumed.
    uint32_t in_bytes = static_cast<uint32_t>(in_frames * in_frame);
    uint32_t out_bytes = static_cast<uint32_t>(out_frames * out_frame);
    void *scratch = group.scratch.empty() ? nullptr : group.scratch.data();
    const int32_t consumed =
        group.multi
            ? Zelvor_MultiChannel_Process(group.handle, scratch, in, &in_bytes, out, &out_bytes)
            : Zelvor_Process(group.handle, scratch, in, &in_bytes, out, &out_bytes);
    if (consumed < 0)
        throw failure("the library refused a block (internal error)");
    return {static_cast<size_t>(consumed) / in_frame, out_bytes / out_frame};
}

Converter::Step Converter::process(const void *in, size_t in_frames, void *out, size_t out_frames) {
    if (groups_.size() == 1)
        return process_group(groups_.front(), in, in_frames, out, out_frames);
    return process_groups(in, in_frames, out, out_frames);
}

// Every group is offered the same frames and room, and starts, glides and
// resets alongside the others, so each consumes and produces as many frames
// as the others: the wrapper's own rule for its instances, one level up.
Converter::Step Converter::process_groups(const void *in, size_t in_frames, void *out,
                                          size_t out_frames) {
    // A call may therefore take fewer frames than offered, even with input and room to spare; the
    // caller advances by the returned Step.
    in_frames = std::min(in_frames, group_in_frames);
    out_frames = std::min(out_frames, group_out_frames);
    const size_t isz = input_sample_bytes(setup_.pcm_format);
    const size_t osz = output_sample_bytes(setup_.pcm_format);
    // The strides step over whole frames of the stream, the widths below over one group's packed
    // frames. With 20 channels of 16 bits the stride is 40 bytes; the group at channel 16 is 8
    // bytes wide and starts 32 bytes into each frame.
    const size_t in_stride = isz * setup_.in_channels, out_stride = osz * setup_.out_channels;
    const auto *from = static_cast<const unsigned char *>(in);
    auto *to = static_cast<unsigned char *>(out);
    std::optional<Step> done;
    for (Group &group : groups_) {
        const size_t in_width = isz * group.count, out_width = osz * group.count;
        for (size_t f = 0; f < in_frames; ++f)
            std::memcpy(group_in_.data() + f * in_width, from + f * in_stride + isz * group.first,
                        in_width);
        const Step step =
            process_group(group, group_in_.data(), in_frames, group_out_.data(), out_frames);
        // Each group is compared with the one before, which is enough to hold them all equal.
        // Differing counts would leave the channels of one output frame from different times, so
        // the block is given up.
        if (done && (step.consumed != done->consumed || step.produced != done->produced))
            throw failure("the channel groups went out of step (internal error)");
        done = step;
        // Copies just the frames produced; the rest of the caller's room is left untouched.
        for (size_t f = 0; f < step.produced; ++f)
            std::memcpy(to + f * out_stride + osz * group.first,
                        group_out_.data() + f * out_width, out_width);
    }
    // Set by the first pass of the loop, as the constructor makes at least one group.
    return *done;
}

// A plain group counts as one instance, a wrapper as many as it holds. instance_at numbers them
// the same way, so the loops over both reach each one once.
size_t Converter::instance_count() const {
    size_t count = 0;
    for (const Group &group : groups_)
        count += group.multi ? Zelvor_MultiChannel_InstanceCount(
                                   static_cast<Zelvor_MultiInstance *>(group.handle))
                             : 1;
    return count;
}

// Counts through the groups in order, taking off what each holds until i falls inside one. If two
// wrappers held 4 instances each with a plain group after them, index 8 would become 4, then 0,
// and land on the plain one. Past the end the result is null.
Zelvor_Instance *Converter::instance_at(size_t i) const {
    for (const Group &group : groups_) {
        if (!group.multi) {
            if (i == 0)
                return static_cast<Zelvor_Instance *>(group.handle);
            --i;
            continue;
        }
        auto *wrapper = static_cast<Zelvor_MultiInstance *>(group.handle);
        const size_t count = Zelvor_MultiChannel_InstanceCount(wrapper);
        if (i < count)
            return Zelvor_MultiChannel_Instance(wrapper, static_cast<uint32_t>(i));
        i -= count;
    }
    return nullptr;
}

// Stands for the whole converter in path, timing, gliding and position_lag, since the instances
// are fed and changed alike.
const Zelvor_Instance &Converter::first_instance() const {
    return *instance_at(0);
}

// setup_ keeps the rate of the last open, so setup() does not show the new one; reopen is what
// changes it.
void Converter::set_input_rate(uint32_t rate) {
    // The wrapper has no rate change of its own; its instances, all fed
    // alike, each take the same one.
    for (size_t i = 0; i < instance_count(); ++i)
        if (Zelvor_SetSamplingRate(instance_at(i), rate) != 0)
            throw failure("the library refuses the input rate " + std::to_string(rate) + " Hz");
}

void Converter::reset() {
    // As for the rate change: the wrapper has no reset, its instances do.
    for (size_t i = 0; i < instance_count(); ++i)
        Zelvor_Reset(instance_at(i));
}

PathInfo Converter::path() const {
    const Zelvor_Instance &inst = first_instance();
    PathInfo info;
    info.hist_need = inst.hist_need;
    info.kind = static_cast<PathKind>(Zelvor_InstancePath(&inst));
    // The tap and phase counts are filled in for the table path alone and stay 0 for the others.
    if (info.kind == PathKind::table) {
        info.tap_count = inst.tap_count;
        info.phase_count = inst.phase_count;
        // Tells the table by where the instance's coefficient pointer lies, from the table's first
        // element up to but not including its end, so it also matches a pointer into the middle.
        const auto within = [&](const int16_t *table, size_t n) {
            return inst.coef >= table && inst.coef < table + n;
        };
        info.prototype = within(SRCTable1, std::size(SRCTable1))   ? "24-phase prototype"
                         : within(SRCTable2, std::size(SRCTable2)) ? "441-phase prototype"
                         : within(SRCTable3, std::size(SRCTable3)) ? "1280-phase prototype"
                                                                   : "prototype";
    }
    return info;
}

Timing Converter::timing_at(uint32_t in_rate) const {
    // A temporary mono converter, so the running instances and any glide are not disturbed. It
    // allocates and opens its own buffers on each call, which makes this too costly for use on
    // every block.
    return Converter({in_rate, setup_.out_rate, 1, 1, setup_.pcm_format}).timing();
}

uint32_t Converter::position_lag() const {
    const Zelvor_Instance &inst = first_instance();
    // With hist_fill at 300 and hist_base at 260 the lag is 40 input frames. The subtraction is
    // unsigned and relies on the base not passing the fill.
    return inst.hist_fill - inst.hist_base;
}

} // namespace host
