// Reads every video frame of two packaged files three ways and prints medians and ratios:
//   Reelbox    RB_UnpkgOneFrame (MP4 tables) and RB_ReadFile (frame index)
//   libav      av_read_frame through the h264_mp4toannexb bit-stream filter
//   raw        pread of each sample's bytes at offsets known beforehand
// The files are the writer benchmark's: 720p at 2 Mbit/s (6000 frames) and CIF at
// 256 kbit/s (30000 frames), 25 fps, a key frame every 25 frames, made here by the packager.
//   reelbox_read_bench [RUNS]       (default 15 rounds, readers in turn; the page cache is warm)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}
#include "reelbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Workload
{
    const char *name;
    int width;
    int height;
    int bitrate; // bits per second
    int frames;
};

// Parameter sets and slice headers come from a real stream (the test vector), so that
// libavformat's parser reads plausible headers; the slice data behind them is filler.
struct StreamParts
{
    std::vector<unsigned char> sps, pps, idrHead, pHead;
};

StreamParts loadStreamParts()
{
    StreamParts parts;
    std::FILE *f = std::fopen(REELBOX_BENCH_STREAM, "rb");
    std::vector<unsigned char> es;
    unsigned char buf[65536];
    size_t n = 0;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        es.insert(es.end(), buf, buf + n);
    if (f)
        std::fclose(f);
    std::vector<size_t> starts; // NAL header positions
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)
            starts.push_back(i + 3);
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : es.size();
        std::vector<unsigned char> nal(es.begin() + long(starts[k]), es.begin() + long(end));
        while (!nal.empty() && nal.back() == 0)
            nal.pop_back();
        const int type = nal.empty() ? 0 : nal[0] & 0x1F;
        const size_t head = std::min<size_t>(nal.size(), 24);
        if (type == 7 && parts.sps.empty())
            parts.sps = nal;
        else if (type == 8 && parts.pps.empty())
            parts.pps = nal;
        else if (type == 5 && parts.idrHead.empty())
            parts.idrHead.assign(nal.begin(), nal.begin() + long(head));
        else if (type == 1 && parts.pHead.empty())
            parts.pHead.assign(nal.begin(), nal.begin() + long(head));
    }
    if (parts.sps.empty() || parts.pps.empty() || parts.idrHead.empty() || parts.pHead.empty()) {
        std::fprintf(stderr, "cannot take parameter sets and slices from %s\n", REELBOX_BENCH_STREAM);
        std::exit(1);
    }
    return parts;
}

struct Sample
{
    off_t offset;
    size_t size;
};

// Writes the package; returns where each video sample's NAL data lies (behind its length).
std::vector<Sample> makePackage(const Workload &w, const StreamParts &parts, const std::string &mp4,
                                const std::string &kix)
{
    RB_VideoParams params = {w.width, w.height, 25.0f, int(parts.sps.size()), int(parts.pps.size()),
                             parts.sps.data(), parts.pps.data()};
    RB_Package *p = RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(), RB_VIDEO_H264);
    if (!p) {
        std::perror("RB_OpenPackage");
        std::exit(1);
    }
    std::mt19937 rng(42);
    const int average = w.bitrate / 8 / 25;
    std::vector<Sample> samples;
    off_t offset = 44;
    std::vector<unsigned char> frame;
    for (int k = 0; k < w.frames; ++k) {
        const bool key = k % 25 == 0;
        // Key frames take about six times the average, the others share the rest.
        const size_t size = size_t(key ? average * 6 : average * 19 / 24) + rng() % 64;
        frame.assign({0, 0, 0, 1});
        if (key) {
            frame.insert(frame.end(), parts.sps.begin(), parts.sps.end());
            frame.insert(frame.end(), {0, 0, 0, 1});
            frame.insert(frame.end(), parts.pps.begin(), parts.pps.end());
            frame.insert(frame.end(), {0, 0, 0, 1});
        }
        const size_t nalStart = frame.size();
        const std::vector<unsigned char> &head = key ? parts.idrHead : parts.pHead;
        frame.insert(frame.end(), head.begin(), head.end());
        while (frame.size() < nalStart + size)
            frame.push_back(static_cast<unsigned char>(1 + rng() % 255)); // no start codes inside
        RB_PackFrame f = {RB_STREAM_VIDEO, frame.data(), int(frame.size()), 0, 1000 + 40 * int64_t(k)};
        if (RB_PackageOneFrame(p, &f) != 1) {
            std::fprintf(stderr, "packaging frame %d failed\n", k + 1);
            std::exit(1);
        }
        const size_t nalSize = frame.size() - nalStart;
        samples.push_back({offset + 4, nalSize});
        offset += off_t(nalSize + 4);
    }
    RB_ClosePackage(p);
    return samples;
}

volatile unsigned g_sink;

void consume(const unsigned char *data, size_t size)
{
    g_sink += data[0] + data[size / 2] + data[size - 1];
}

size_t readWithUnpacker(const std::string &mp4)
{
    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(mp4.c_str(), &info, 0);
    size_t bytes = 0;
    for (int n = 1; u && n <= info.videoFrames; ++n) {
        RB_FrameRequest r = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        if (RB_UnpkgOneFrame(u, &r) == 1) {
            consume(r.data, size_t(r.size));
            bytes += size_t(r.size);
        }
    }
    RB_CloseUnpkg(u);
    return bytes;
}

size_t readWithIndex(const std::string &mp4, const std::string &kix)
{
    RB_IndexInfo info;
    RB_IndexReader *r = RB_OpenFile(mp4.c_str(), nullptr, kix.c_str(), &info);
    size_t bytes = 0;
    for (int n = 1; r && n <= info.videoFrames; ++n) {
        RB_FrameRequest f = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        if (RB_ReadFile(r, &f) == 1) {
            consume(f.data, size_t(f.size));
            bytes += size_t(f.size);
        }
    }
    RB_CloseFile(r);
    return bytes;
}

size_t readWithLibav(const std::string &mp4)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, mp4.c_str(), nullptr, nullptr) < 0)
        return 0;
    const AVBitStreamFilter *filter = av_bsf_get_by_name("h264_mp4toannexb");
    AVBSFContext *bsf = nullptr;
    av_bsf_alloc(filter, &bsf);
    avcodec_parameters_copy(bsf->par_in, format->streams[0]->codecpar);
    bsf->time_base_in = format->streams[0]->time_base;
    av_bsf_init(bsf);
    AVPacket *packet = av_packet_alloc();
    size_t bytes = 0;
    while (av_read_frame(format, packet) >= 0) {
        if (av_bsf_send_packet(bsf, packet) < 0)
            break;
        while (av_bsf_receive_packet(bsf, packet) == 0) {
            consume(packet->data, size_t(packet->size));
            bytes += size_t(packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_bsf_free(&bsf);
    avformat_close_input(&format);
    return bytes;
}

size_t readRaw(const std::string &mp4, const std::vector<Sample> &samples)
{
    const int fd = ::open(mp4.c_str(), O_RDONLY);
    std::vector<unsigned char> buffer;
    size_t bytes = 0;
    for (const Sample &s : samples) {
        if (buffer.size() < s.size)
            buffer.resize(s.size);
        if (::pread(fd, buffer.data(), s.size, s.offset) == ssize_t(s.size)) {
            consume(buffer.data(), s.size);
            bytes += s.size;
        }
    }
    ::close(fd);
    return bytes;
}

// Runs the readers in turn, `runs` rounds, so that a busy machine slows them alike; returns
// each reader's median time in ms and the bytes it delivered.
std::vector<double> medianMs(int runs, const std::vector<std::function<size_t()>> &readers,
                             std::vector<size_t> *bytes)
{
    std::vector<std::vector<double>> times(readers.size());
    bytes->assign(readers.size(), 0);
    for (int i = 0; i < runs; ++i) {
        for (size_t r = 0; r < readers.size(); ++r) {
            const auto start = std::chrono::steady_clock::now();
            (*bytes)[r] = readers[r]();
            times[r].push_back(std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double> &t : times) {
        std::sort(t.begin(), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    return medians;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    av_log_set_level(AV_LOG_QUIET);
    const StreamParts parts = loadStreamParts();
    const Workload workloads[] = {{"720p 2 Mbit/s", 1280, 720, 2000000, 6000},
                                  {"CIF 256 kbit/s", 352, 288, 256000, 30000}};
    char dirTemplate[] = "/tmp/reelbox_read_bench_XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
    std::printf("median of %d runs, every video frame, warm page cache\n", runs);
    std::printf("%-16s %8s %10s %10s %10s %10s  %s\n", "file", "frames", "raw ms", "unpkg ms",
                "kix ms", "libav ms", "ratios");
    for (const Workload &w : workloads) {
        const std::string mp4 = dir + "/bench.mp4";
        const std::string kix = dir + "/bench.kix";
        const std::vector<Sample> samples = makePackage(w, parts, mp4, kix);
        readRaw(mp4, samples); // warm the cache
        std::vector<size_t> bytes;
        const std::vector<double> ms = medianMs(runs,
            {[&] { return readRaw(mp4, samples); }, [&] { return readWithUnpacker(mp4); },
             [&] { return readWithIndex(mp4, kix); }, [&] { return readWithLibav(mp4); }},
            &bytes);
        const double raw = ms[0], unpkg = ms[1], index = ms[2], av = ms[3];
        std::printf("%-16s %8d %10.2f %10.2f %10.2f %10.2f  libav/raw %.2f  libav/unpkg %.2f  "
                    "unpkg/raw %.2f  kix/raw %.2f  libav/kix %.2f\n",
                    w.name, w.frames, raw, unpkg, index, av, av / raw, av / unpkg, unpkg / raw,
                    index / raw, av / index);
        // The readers deliver the same frames; the Annex-B outputs differ only in start-code
        // lengths, the raw read has no start codes.
        std::printf("  bytes: raw %zu, unpkg %zu, kix %zu, libav %zu\n", bytes[0], bytes[1],
                    bytes[2], bytes[3]);
        std::remove(mp4.c_str());
        std::remove(kix.c_str());
    }
    ::rmdir(dir.c_str());
    return 0;
}
