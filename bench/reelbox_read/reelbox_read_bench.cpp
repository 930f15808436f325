// Reads every video frame of two packaged files three ways and prints medians and ratios:
//   Reelbox    RB_UnpkgOneFrame (MP4 tables) and RB_ReadFile (frame index)
//   libav      av_read_frame through the h264_mp4toannexb bit-stream filter
//   raw        pread of each sample's bytes at offsets known beforehand (from the index)
// The streams are the writer benchmark's (made by ffmpeg in the same data folder, reused
// when present): 720p at 2 Mbit/s (6000 frames) and CIF at 256 kbit/s (30000 frames),
// packaged here by Reelbox with a frame index.
//   reelbox_read_bench [--data DIR] [--rounds N]   (defaults ./reelbox_bench_data, 15 rounds;
//                                                   readers in turn, warm page cache)
// With --memory it instead opens and reads crafted files whose boxes and index header claim
// far more than they hold (1.6 GB sparse MP4s, a 1 KiB index), each in a child process, and
// prints time, peak resident and peak virtual memory for Reelbox and libavformat.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}
#include "reelbox.h"

#include "access_units.h"
#include "bench_streams.h"
#include "benchtiming.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::kStreams;
using bench::makeStream;
using bench::StreamSpec;

struct Sample
{
    off_t offset;
    size_t size;
};

// Packages the stream's access units (at most maxFrames) with a frame index, as a recorder
// would.
bool package(const StreamSpec &streamSpec, const std::vector<unsigned char> &stream, const std::string &mp4,
             const std::string &kix, size_t maxFrames = SIZE_MAX)
{
    RB_VideoParams params = {streamSpec.width, streamSpec.height, float(bench::kStreamFps), 0, 0, nullptr, nullptr};
    RB_Package *p = RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(), RB_VIDEO_H264);
    if (!p)
        return false;
    std::vector<unsigned char> frame;
    int64_t timestamp = 1000;
    const std::vector<REELBOX::ByteSpan> units =
        REELBOX::splitAccessUnits(REELBOX::VideoCodec::H264, stream.data(), stream.size());
    for (size_t i = 0; i < units.size() && i < maxFrames; ++i) {
        const REELBOX::ByteSpan &u = units[i];
        frame.assign(stream.begin() + long(u.begin), stream.begin() + long(u.end));
        if (frame.size() > 3 && frame[2] == 1)
            frame.insert(frame.begin(), 0);
        RB_PackFrame f = {RB_STREAM_VIDEO, frame.data(), int(frame.size()), 0, timestamp};
        RB_PackageOneFrame(p, &f);
        timestamp += 40;
    }
    RB_ClosePackage(p);
    return true;
}

// Where each video sample's NAL data lies, from the index records (offset of the length
// prefix, size with it), read before any timing.
std::vector<Sample> samplesFromIndex(const std::string &kix)
{
    const std::vector<std::uint8_t> index = bench::readWholeFile(kix);
    std::vector<Sample> samples;
    for (size_t at = 1024; at + 40 <= index.size(); at += 40) {
        if (index[at] != 'V')
            continue;
        uint64_t size = 0, offset = 0;
        for (int i = 7; i >= 0; --i) {
            size = size << 8 | index[at + 16 + size_t(i)];
            offset = offset << 8 | index[at + 32 + size_t(i)];
        }
        samples.push_back({off_t(offset + 4), size_t(size - 4)});
    }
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
    std::vector<bench::Timing> times(readers.size());
    bytes->assign(readers.size(), 0);
    for (int i = 0; i < runs; ++i) {
        for (size_t r = 0; r < readers.size(); ++r)
            times[r].milliseconds.push_back(bench::timed([&] { (*bytes)[r] = readers[r](); }));
    }
    std::vector<double> medians;
    for (const bench::Timing &t : times)
        medians.push_back(t.median());
    return medians;
}

// --- memory for files that claim more than they hold -----------------------------------

constexpr uint64_t kCraftedSize = 1600000000; // sparse
constexpr uint32_t kClaim = 1500000000;

struct Peak
{
    double ms = -1;
    long residentKiB = -1;
    long virtualKiB = -1;
};

long statusKiB(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            value = std::atol(line + std::strlen(key));
    }
    if (f)
        std::fclose(f);
    return value;
}

// Runs `work` in a child process: its time and the child's peak memory.
Peak inChild(const std::function<void()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return Peak();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Peak p;
        p.ms = bench::timed(work);
        p.residentKiB = statusKiB("VmHWM:");
        p.virtualKiB = statusKiB("VmPeak:");
        const ssize_t written = ::write(fds[1], &p, sizeof p);
        ::_exit(written == ssize_t(sizeof p) ? 0 : 1);
    }
    ::close(fds[1]);
    Peak p;
    if (pid < 0 || ::read(fds[0], &p, sizeof p) != ssize_t(sizeof p))
        p = Peak();
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return p;
}

// Position of the first top-level box of `type`, or npos.
size_t findBox(const std::vector<uint8_t> &file, const char *type)
{
    for (size_t pos = 0; pos + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16
            | uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        if (std::memcmp(file.data() + pos + 4, type, 4) == 0)
            return pos;
        if (size < 8)
            break;
        pos += size;
    }
    return std::string::npos;
}

void putBe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool writeSparse(const std::string &path, const std::vector<uint8_t> &head)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::fclose(f);
    return ok && ::truncate(path.c_str(), off_t(kCraftedSize)) == 0;
}

// The two crafted MP4s, made from a small package: its movie box (the last box) stretched
// over a sparse tail by a free box inside it, and its second sample claiming 1.5 GB.
bool craftMp4s(const std::string &plain, const std::string &bigMoov, const std::string &bigSample)
{
    std::vector<uint8_t> file = bench::readWholeFile(plain);
    const size_t moov = findBox(file, "moov");
    if (moov == std::string::npos)
        return false;
    std::vector<uint8_t> stretched = file;
    putBe32(stretched.data() + moov, uint32_t(kCraftedSize - moov));
    stretched.resize(stretched.size() + 8);
    putBe32(stretched.data() + file.size(), uint32_t(kCraftedSize - file.size()));
    std::memcpy(stretched.data() + file.size() + 4, "free", 4);
    const auto stsz = std::search(file.begin() + long(moov), file.end(), "stsz", "stsz" + 4);
    if (stsz == file.end())
        return false;
    // type, version and flags, fixed size, count, then the entries.
    putBe32(&*stsz + 16 + 4, kClaim);
    return writeSparse(bigMoov, stretched) && writeSparse(bigSample, file);
}

bool craftIndex(const std::string &path)
{
    std::vector<uint8_t> head(1024, 0);
    const uint8_t fields[] = {1, 2, 3, 6, 0, 0, 0, 1, 0, 0, 0, 0, 'a', 'v', 'c', '1'};
    std::memcpy(head.data(), fields, sizeof fields);
    putBe32(head.data() + 16, 250);
    putBe32(head.data() + 20, 16384);
    putBe32(head.data() + 24, 16384);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::fclose(f);
    return ok;
}

void printPeak(const char *file, const char *reader, const Peak &p)
{
    std::printf("%-36s %-9s %10.1f %12.1f %12.1f\n", file, reader, p.ms, p.residentKiB / 1024.0,
                p.virtualKiB / 1024.0);
}

int runMemory(const fs::path &data)
{
    const StreamSpec &streamSpec = kStreams[1];
    const fs::path streamPath = data / streamSpec.file;
    const std::string plain = (data / "memory_plain.mp4").string();
    const std::string plainKix = (data / "memory_plain.kix").string();
    const std::string bigMoov = (data / "memory_moov.mp4").string();
    const std::string bigSample = (data / "memory_sample.mp4").string();
    const std::string hugeKix = (data / "memory_huge.kix").string();
    if ((!fs::exists(streamPath) && !makeStream(streamSpec, streamPath))
        || !package(streamSpec, bench::readWholeFile(streamPath), plain, plainKix, 50)
        || !craftMp4s(plain, bigMoov, bigSample) || !craftIndex(hugeKix)) {
        std::fprintf(stderr, "cannot make the crafted files in %s\n", data.string().c_str());
        return 1;
    }
    std::printf("open and read every video frame, one child process each (cold start)\n");
    std::printf("%-36s %-9s %10s %12s %12s\n", "file", "reader", "ms", "peak RSS MiB",
                "peak VM MiB");
    printPeak("(nothing: the process itself)", "-", inChild([] {}));
    const struct { const char *name; const std::string &path; } mp4s[] = {
        {"plain package, 50 CIF frames", plain},
        {"moov claims 1.6 GB (sparse file)", bigMoov},
        {"sample claims 1.5 GB (sparse file)", bigSample},
    };
    for (const auto &m : mp4s) {
        printPeak(m.name, "Reelbox", inChild([&] { readWithUnpacker(m.path); }));
        printPeak(m.name, "libav", inChild([&] { readWithLibav(m.path); }));
    }
    printPeak("1 KiB index claims 16384x16384", "Reelbox", inChild([&] { readWithIndex(plain, hugeKix); }));
    for (const std::string &f : {plain, plainKix, bigMoov, bigSample, hugeKix})
        std::remove(f.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    fs::path data = "reelbox_bench_data";
    int runs = 15;
    bool memory = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory") == 0)
            memory = true;
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    fs::create_directories(data);
    av_log_set_level(AV_LOG_QUIET);
    if (memory)
        return runMemory(data);
    std::printf("median of %d rounds (readers in turn), every video frame, warm page cache\n", runs);
    std::printf("%-16s %8s %10s %10s %10s %10s  %s\n", "file", "frames", "raw ms", "unpkg ms",
                "kix ms", "libav ms", "ratios");
    for (const StreamSpec &streamSpec : kStreams) {
        const fs::path streamPath = data / streamSpec.file;
        if (!fs::exists(streamPath) && !makeStream(streamSpec, streamPath)) {
            std::fprintf(stderr, "cannot make %s\n", streamPath.string().c_str());
            return 1;
        }
        const std::string mp4 = (data / "read_bench.mp4").string();
        const std::string kix = (data / "read_bench.kix").string();
        if (!package(streamSpec, bench::readWholeFile(streamPath), mp4, kix)) {
            std::fprintf(stderr, "cannot package %s\n", streamPath.string().c_str());
            return 1;
        }
        const std::vector<Sample> samples = samplesFromIndex(kix);
        readRaw(mp4, samples); // warm the cache
        std::vector<size_t> bytes;
        const std::vector<double> ms = medianMs(runs,
            {[&] { return readRaw(mp4, samples); }, [&] { return readWithUnpacker(mp4); },
             [&] { return readWithIndex(mp4, kix); }, [&] { return readWithLibav(mp4); }},
            &bytes);
        const double raw = ms[0], unpkg = ms[1], index = ms[2], av = ms[3];
        std::printf("%-16s %8zu %10.2f %10.2f %10.2f %10.2f  libav/raw %.2f  libav/unpkg %.2f  "
                    "unpkg/raw %.2f  kix/raw %.2f  libav/kix %.2f\n",
                    streamSpec.name, samples.size(), raw, unpkg, index, av, av / raw, av / unpkg,
                    unpkg / raw, index / raw, av / index);
        // The readers deliver the same frames; the Annex-B outputs differ only in start-code
        // lengths, the raw read has no start codes and no parameter sets.
        std::printf("  bytes: raw %zu, unpkg %zu, kix %zu, libav %zu\n", bytes[0], bytes[1],
                    bytes[2], bytes[3]);
        std::remove(mp4.c_str());
        std::remove(kix.c_str());
    }
    return 0;
}
