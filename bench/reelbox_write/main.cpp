// Packages the same in-memory access units three ways and prints the median times:
//   reelbox  - RB_OpenPackage / RB_PackageOneFrame / RB_ClosePackage
//   lavf     - libavformat's MP4 muxer (avformat_write_header / av_write_frame, Annex-B
//              extradata, so the muxer converts to length prefixes itself)
//   raw      - fwrite of the same bytes through a 32 KiB stdio buffer
// on two streams made by ffmpeg: 720p at 2 Mbit/s (6000 frames, I/O bound) and CIF at
// 256 kbit/s (30000 frames, bound by the per-frame cost).
//
//   reelbox_write_bench [--data DIR] [--out DIR] [--rounds N] [--index]
// The streams are made in DIR (default ./reelbox_bench_data) on first use. With --index,
// Reelbox also writes the frame index beside its MP4, as a recorder does.
extern "C" {
#include <libavformat/avformat.h>
}

#include "access_units.h"
#include "bench_streams.h"
#include "benchtiming.h"
#include "reelbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using REELBOX::VideoCodec;
using bench::kStreams;
using bench::makeStream;
using bench::StreamSpec;
// 25 fps, so Reelbox timestamps advance by 1000 / 25 = 40 per frame.
constexpr int kFps = bench::kStreamFps;

// One stream held in memory, read once per stream and shared by every method and round.
struct Stream {
    std::vector<Bytes> units; // each opens with 00 00 00 01
    Bytes extradata;          // parameter sets of the first unit, Annex-B
    // Parallel to units, true when the unit holds an IDR slice; bytes is the sum of the unit
    // sizes.
    std::vector<bool> keys;
    size_t bytes = 0;
};

Stream loadStream(const fs::path &path)
{
    const Bytes data = bench::readWholeFile(path);
    Stream s;
    for (const REELBOX::ByteSpan &span :
         REELBOX::splitAccessUnits(VideoCodec::H264, data.data(), data.size())) {
        Bytes unit(data.begin() + long(span.begin), data.begin() + long(span.end));
        // A unit that opens with a 3-byte start code (00 00 01) gets a leading zero, giving 00 00
        // 00 01; only the unit's first start code is widened.
        if (unit.size() > 3 && unit[2] == 1)
            unit.insert(unit.begin(), 0);
        bool key = false;
        for (const REELBOX::NalSpan &n : REELBOX::splitNalUnits(unit.data(), unit.size())) {
            // The low five bits of the NAL header give the H.264 NAL type: 5 is an IDR slice, 7 an
            // SPS, 8 a PPS.
            const int type = unit[n.begin] & 0x1F;
            key = key || type == 5;
            // Only the first unit's parameter sets become extradata, each behind a 4-byte start
            // code, because s.units is still empty while that unit is scanned.
            if (s.units.empty() && (type == 7 || type == 8)) {
                s.extradata.insert(s.extradata.end(), {0, 0, 0, 1});
                s.extradata.insert(s.extradata.end(), unit.begin() + long(n.begin),
                                   unit.begin() + long(n.end));
            }
        }
        s.bytes += unit.size();
        s.keys.push_back(key);
        s.units.push_back(std::move(unit));
    }
    return s;
}

// Each method's processor time in ms (bench::timed), or kFailed.
using Result = double;
// Any negative result counts as a failure in main, which then exits with status 1.
constexpr Result kFailed = -1;

// Set by --index; when true, packReelbox also writes the frame index.
bool g_withIndex = false;

Result packReelbox(Stream &s, const StreamSpec &streamSpec, const std::string &out)
{
    // The timing covers opening and closing the package, so header and trailer work is counted
    // along with the frames.
    const double start = bench::processMs();
    // Value-initialized so that fields not set here are zero.
    RB_VideoParams params = {};
    params.width = streamSpec.width;
    params.height = streamSpec.height;
    params.frameRate = kFps;
    const std::string index = out + ".kix";
    RB_Package *package = RB_OpenPackage(&params, 1, 0, out.c_str(),
                                         g_withIndex ? index.c_str() : nullptr, RB_VIDEO_H264);
    if (!package)
        return kFailed;
    int64_t ts = 1700000000000;
    for (Bytes &unit : s.units) {
        RB_PackFrame f = {RB_STREAM_VIDEO, unit.data(), int(unit.size()), 0, ts};
        ts += 1000 / kFps;
        if (RB_PackageOneFrame(package, &f) != 1)
            return kFailed;
    }
    RB_ClosePackage(package);
    const Result result = bench::processMs() - start;
    // Removed after the time is taken, so deleting the index is not counted; with no index
    // written, fs::remove of the missing path just returns false.
    fs::remove(index);
    return result;
}

Result packLavf(Stream &s, const StreamSpec &streamSpec, const std::string &out)
{
    const double start = bench::processMs();
    AVFormatContext *ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, nullptr, "mp4", out.c_str()) < 0)
        return kFailed;
    AVStream *st = avformat_new_stream(ctx, nullptr);
    // In a 1/90000 time base, frame n gets pts and dts n × 3600, and every packet lasts 3600.
    st->time_base = AVRational{1, 90000};
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = streamSpec.width;
    st->codecpar->height = streamSpec.height;
    // av_mallocz zeroes the padding bytes that libav expects after the extradata.
    st->codecpar->extradata =
        static_cast<uint8_t *>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(st->codecpar->extradata, s.extradata.data(), s.extradata.size());
    st->codecpar->extradata_size = int(s.extradata.size());
    // The output file must be open before the muxer writes its header into it.
    if (avio_open(&ctx->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(ctx, nullptr) < 0)
        return kFailed;
    AVPacket *pkt = av_packet_alloc();
    int64_t pts = 0;
    for (size_t i = 0; i < s.units.size(); ++i) {
        // The packet points straight at the unit's bytes, with nothing allocated for it.
        pkt->data = s.units[i].data();
        pkt->size = int(s.units[i].size());
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = av_rescale_q(pts++, AVRational{1, kFps}, st->time_base);
        pkt->duration = av_rescale_q(1, AVRational{1, kFps}, st->time_base);
        // The key flag comes from the IDR check in loadStream.
        pkt->flags = s.keys[i] ? AV_PKT_FLAG_KEY : 0;
        if (av_write_frame(ctx, pkt) < 0)
            return kFailed;
    }
    av_packet_free(&pkt);
    // The trailer finishes the MP4 before the file is closed, and both steps are inside the
    // timing.
    av_write_trailer(ctx);
    avio_closep(&ctx->pb);
    avformat_free_context(ctx);
    return bench::processMs() - start;
}

Result writeRaw(Stream &s, const StreamSpec &, const std::string &out)
{
    const double start = bench::processMs();
    std::FILE *f = std::fopen(out.c_str(), "wb");
    if (!f)
        return kFailed;
    // A 32 KiB fully buffered stream; fclose flushes the last part of the buffer inside the
    // timing.
    std::setvbuf(f, nullptr, _IOFBF, 32 * 1024);
    for (const Bytes &unit : s.units) {
        if (std::fwrite(unit.data(), 1, unit.size(), f) != unit.size())
            return kFailed;
    }
    std::fclose(f);
    return bench::processMs() - start;
}

// Takes a copy and sorts it; an even count averages the two middle values, so {3, 1, 4, 2} gives
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    fs::path data = "reelbox_bench_data";
    fs::path out = fs::temp_directory_path() / "reelbox_bench_out";
    int rounds = 15;
    // --index takes no value. Every other option uses the next argument, so an unknown option also
    // skips the argument after it, and an option in last place ends parsing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--index") == 0) {
            g_withIndex = true;
            continue;
        }
        if (i + 1 == argc)
            break;
        if (std::strcmp(argv[i], "--data") == 0)
            data = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        ++i;
    }
    fs::create_directories(data);
    fs::create_directories(out);
    av_log_set_level(AV_LOG_ERROR);

    using Method = Result (*)(Stream &, const StreamSpec &, const std::string &);
    // The order raw, reelbox, lavf fixes the indices of times[] that main reads back when
    // computing the medians.
    const struct {
        const char *name;
        Method run;
        const char *file;
    } methods[] = {{"raw", writeRaw, "raw.h264"}, {"reelbox", packReelbox, "reelbox.mp4"},
                   {"lavf", packLavf, "lavf.mp4"}};

    std::printf("medians of %d rounds, processor ms; ratios to the raw write, and libavformat "
                "to Reelbox%s\n", rounds, g_withIndex ? " (Reelbox with its index)" : "");
    std::printf("%-15s %6s %6s | %8s %8s %8s | %8s %8s %8s\n", "stream", "frames", "MB",
                "raw ms", "reelbox", "lavf", "rb/raw", "lavf/raw", "lavf/rb");
    for (const StreamSpec &streamSpec : kStreams) {
        const fs::path path = data / streamSpec.file;
        if (!fs::exists(path) && !makeStream(streamSpec, path)) {
            std::fprintf(stderr, "cannot make %s with ffmpeg\n", path.string().c_str());
            return 1;
        }
        Stream stream = loadStream(path);
        std::vector<double> times[3];
        // Rounds rotate the order so no method always runs on a cold or warm page cache.
        for (int r = 0; r < rounds + 1; ++r) {
            for (int k = 0; k < 3; ++k) {
                // The start rotates each round: r = 0 runs 0, 1, 2; r = 1 runs 1, 2, 0; r = 2 runs
                // 2, 0, 1.
                const int m = (k + r) % 3;
                const std::string file = (out / methods[m].file).string();
                const Result t = methods[m].run(stream, streamSpec, file);
                // The output is deleted before the failure check, so no method finds an earlier
                // run's file.
                fs::remove(file);
                if (t < 0) {
                    std::fprintf(stderr, "%s failed on %s\n", methods[m].name, streamSpec.name);
                    return 1;
                }
                if (r > 0) // the first round warms up
                    times[m].push_back(t);
            }
        }
        // Ratios above 1 mean the method in the numerator is slower; for example rb / raw = 1.5
        // means Reelbox takes half as long again as the raw write.
        const double raw = median(times[0]), rb = median(times[1]), lavf = median(times[2]);
        std::printf("%-15s %6zu %6.1f | %8.1f %8.1f %8.1f | %7.2fx %7.2fx %7.2fx\n", streamSpec.name,
                    stream.units.size(), double(stream.bytes) / 1e6, raw, rb, lavf, rb / raw,
                    lavf / raw, lavf / rb);
    }
    return 0;
}
