/*
 * Runs shell commands with stderr folded into stdout, and turns what ffprobe and ffmpeg print into
 * per-stream maps and per-frame checksums. run is the one way out to a process and lines splits
 * its text. probeStreams and decodedFrames each build a command, run it and parse the lines, and
 * checksums keeps only the checksum of each decoded frame. writeAll writes bytes for those tools
 * to read and fails the calling test through gtest if the file cannot be opened.
 */
#include "media_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace REELBOX {
namespace test {

CommandResult run(const std::string &command)
{
    // Status -1 covers both a failed popen and a child that did not exit normally (for example,
    // killed by a signal), so it never reads as a real exit code.
    CommandResult r{-1, {}};
    std::FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void writeAll(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE in a void function returns from writeAll only, so the test goes on after the
    // failure is recorded.
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    // Splits on '\n' only: "a\nb\n" gives {"a", "b"} with no empty last element, while "a\n\nb"
    // keeps the empty middle line.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::vector<std::map<std::string, std::string>> probeStreams(const std::string &path)
{
    const CommandResult r = run("ffprobe -v error -count_packets -show_entries "
                      "stream=codec_name,width,height,nb_read_packets,duration,sample_rate "
                      "-of default=nw=0 '" + path + "'");
    std::vector<std::map<std::string, std::string>> streams;
    // A "[STREAM]" line opens a new map; lines before the first header and lines without '=' (such
    // as "[/STREAM]") add nothing.
    for (const std::string &line : lines(r.output)) {
        if (line == "[STREAM]")
            streams.emplace_back();
        // The split is at the first '=', so a value that itself contains '=' stays whole.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && !streams.empty())
            streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return streams;
}

std::vector<DecodedFrame> decodedFrames(const std::string &path)
{
    const CommandResult r = run("ffmpeg -nostdin -v error -i '" + path +
                                "' -map 0:v -fps_mode passthrough -autoscale 0 -f framemd5 -");
    std::vector<DecodedFrame> frames;
    for (const std::string &line : lines(r.output)) {
        // stream, dts, pts, duration, size, checksum; log lines do not start with a digit
        long long dts = 0, pts = 0;
        // Only framemd5 data rows match, since %*d skips the stream index. A row "0, 3, 5, 40,
        // 57600, abc" gives pts 5, and its checksum is the text after the last comma with leading
        // spaces dropped.
        if (std::sscanf(line.c_str(), "%*d, %lld, %lld,", &dts, &pts) == 2)
            frames.push_back({pts, line.substr(line.find_first_not_of(' ', line.rfind(',') + 1))});
    }
    return frames;
}

std::vector<std::string> checksums(const std::vector<DecodedFrame> &frames)
{
    std::vector<std::string> out;
    for (const DecodedFrame &f : frames)
        out.push_back(f.checksum);
    return out;
}

} // namespace test
} // namespace REELBOX
