#include "kix/index_writer.h"

#include <algorithm>
#include <cstring>

namespace REELBOX {

namespace {

void putCode(uint8_t *p, const char code[4])
{
    std::memcpy(p, code, 4);
}

} // namespace

bool IndexWriter::open(const char *path, const IndexHeader &header)
{
    // Unbuffered: a reader of the growing file sees every block as soon as it is complete.
    if (!m_file.open(path, OutputFile::Unbuffered))
        return false;

    // The whole header area at once: records always start at 1024, even before the first
    // block is complete, and a reader never meets a header shorter than its fields.
    uint8_t head[kix::kRecordStart] = {};
    std::memcpy(head, kix::kTag, 4);
    head[4] = 0x01;
    head[5] = header.hasAudio ? 1 : 0;
    head[6] = 0x00;
    head[7] = header.hasVideo ? 1 : 0;
    if (header.hasAudio)
        putCode(head + kix::kAudioCodecOffset, header.audioCode);
    if (header.hasVideo) {
        putCode(head + kix::kVideoCodecOffset, header.videoCode);
        const float tenths = std::min(header.frameRate * 10, 2147483520.0f); // fits int32
        kix::putBe32(head + kix::kFrameRateOffset, uint32_t(int32_t(tenths)));
        kix::putBe32(head + kix::kWidthOffset, uint32_t(header.width));
        kix::putBe32(head + kix::kHeightOffset, uint32_t(header.height));
        if (header.paramSets && header.paramSetsLength <= kix::kMaxParamSetBlock) {
            kix::putBe32(head + kix::kParamSetLengthOffset, uint32_t(header.paramSetsLength));
            std::memcpy(head + kix::kParamSetOffset, header.paramSets, header.paramSetsLength);
        }
    }
    // Without its header the records would land where the header belongs.
    if (!m_file.write(head, sizeof head)) {
        m_file.close();
        return false;
    }
    return true;
}

void IndexWriter::writeParamSets(const uint8_t *block, size_t length)
{
    if (!m_file.isOpen() || length > kix::kMaxParamSetBlock)
        return;
    const uint64_t resume = m_file.position();
    // The block before its length: a reader never meets a length without its bytes.
    uint8_t n[4];
    kix::putBe32(n, uint32_t(length));
    if (m_file.seek(kix::kParamSetOffset) && m_file.write(block, length) &&
        m_file.seek(kix::kParamSetLengthOffset))
        m_file.write(n, 4);
    // Records written from anywhere else would overwrite the header or each other.
    if (!m_file.seek(resume))
        m_file.close();
}

void IndexWriter::commit(Stream stream)
{
    Ring &ring = m_rings[stream];
    const int slot = ring.count % kix::kRecordsPerBlock;
    ++ring.count;
    if (!m_file.isOpen())
        return;
    kix::encodeRecord(ring.pending, ring.block + size_t(slot) * kix::kRecordSize);
    if (slot != kix::kRecordsPerBlock - 1)
        return;
    if (ring.held)
        writeHeld();
    std::memcpy(ring.complete, ring.block, kix::kBlockSize);
    ring.held = true;
    ring.completedAs = ++m_completed;
}

void IndexWriter::writeHeld()
{
    Ring &video = m_rings[Video];
    Ring &audio = m_rings[Audio];
    const bool videoFirst = video.held && (!audio.held || video.completedAs < audio.completedAs);
    for (Ring *ring : {videoFirst ? &video : &audio, videoFirst ? &audio : &video}) {
        if (ring->held)
            m_file.write(ring->complete, kix::kBlockSize);
        ring->held = false;
    }
}

} // namespace REELBOX
