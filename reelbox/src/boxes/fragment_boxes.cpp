/*
 * Parses one movie fragment into track runs whose sample data positions are absolute file offsets.
 * FragmentParser walks the moof's traf boxes in order. Each traf's tfhd is resolved against the
 * trex defaults, then each trun takes those defaults and chains its data offset from the run
 * before it. m_dataEnd carries the end of one traf's data to the next. Runs are gathered in a
 * local list and handed out only when the whole fragment parsed, and a traf's tfdt decode time is
 * attached to its first kept run.
 */
#include "boxes/fragment_boxes.h"

namespace REELBOX {

namespace {

// "tfhd" flags.
constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr uint32_t kDescriptionIndexPresent = 0x000002;
constexpr uint32_t kDefaultDurationPresent = 0x000008;
constexpr uint32_t kDefaultSizePresent = 0x000010;
constexpr uint32_t kDefaultFlagsPresent = 0x000020;
constexpr uint32_t kDurationIsEmpty = 0x010000;
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
// "trun" flags.
constexpr uint32_t kDataOffsetPresent = 0x000001;
constexpr uint32_t kFirstFlagsPresent = 0x000004;
constexpr uint32_t kDurationsPresent = 0x000100;
constexpr uint32_t kSizesPresent = 0x000200;
constexpr uint32_t kFlagsPresent = 0x000400;
constexpr uint32_t kOffsetsPresent = 0x000800;

// Clamps at UINT64_MAX, so a very large size or offset cannot wrap a data position round to a
// small value.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// A track fragment's header, resolved against the track's "trex" defaults.
struct FragmentHeader
{
    uint32_t trackId = 0;
    uint32_t flags = 0;
    uint64_t baseDataOffset = 0;
    SampleDefaults defaults;
};

class FragmentParser
{
public:
    FragmentParser(LeafLoader &loader, const FileBox &moof, const std::vector<TrackExtends> &extends)
        : m_loader(loader), m_moof(moof), m_extends(extends) {}

    bool parse(std::vector<FragmentRun> *runs);

private:
    bool parseTrackFragment(const FileBox &traf, bool first, std::vector<FragmentRun> *runs);
    bool parseHeader(ByteReader r, bool first, FragmentHeader *header) const;
    static bool parseRun(ByteReader r, const FragmentHeader &header, uint64_t *nextData, TrackRun *run);

    LeafLoader &m_loader;
    const FileBox &m_moof;
    const std::vector<TrackExtends> &m_extends;
    // Set to the moof's offset at the start; after each traf it holds where that traf's last run's
    // data ended.
    uint64_t m_dataEnd = 0; // end of the previous track fragment's data
};

bool FragmentParser::parse(std::vector<FragmentRun> *runs)
{
    std::vector<FragmentRun> fragment;
    bool first = true;
    // Every parse starts from the moof, so a first traf without a base offset is based there.
    m_dataEnd = m_moof.start;
    const bool ok = walkChildren(m_loader.file(), m_moof, [&](const FileBox &child) {
        if (child.type != fourCC("traf"))
            return true;
        const bool isFirst = first;
        first = false;
        // Only the first traf is flagged; later ones may base themselves on m_dataEnd.
        return parseTrackFragment(child, isFirst, &fragment);
    });
    if (!ok)
        return false;
    // Runs are moved out only after every traf parsed, so a failure appends nothing.
    for (FragmentRun &run : fragment)
        runs->push_back(std::move(run));
    return true;
}

bool FragmentParser::parseTrackFragment(const FileBox &traf, bool first, std::vector<FragmentRun> *runs)
{
    FragmentHeader header;
    bool hasHeader = false;
    bool hasDecodeTime = false;
    uint64_t decodeTime = 0;
    uint64_t nextData = 0;
    // Index of this traf's first run, so the decode time can be put on it after the walk.
    const size_t firstRun = runs->size();
    const bool ok = walkChildren(m_loader.file(), traf, [&](const FileBox &child) {
        ByteReader r;
        if (child.type == fourCC("tfhd")) {
            // A failed tfhd stops the whole fragment. Otherwise nextData starts at the resolved
            // base offset.
            hasHeader = m_loader.load(child, kSmallBoxLimit, &r) && parseHeader(r, first, &header);
            nextData = header.baseDataOffset;
            return hasHeader;
        }
        if (child.type == fourCC("tfdt")) {
            uint8_t version = 0;
            uint32_t flags = 0;
            uint32_t time32 = 0;
            if (!m_loader.load(child, kSmallBoxLimit, &r) || !fullBoxHeader(r, &version, &flags))
                return false;
            // Version 1 carries a 64-bit baseMediaDecodeTime; any other version carries a 32-bit
            // one, widened below.
            hasDecodeTime = version == 1 ? r.u64(&decodeTime) : r.u32(&time32);
            if (version != 1)
                decodeTime = time32;
            return hasDecodeTime;
        }
        if (child.type == fourCC("trun")) {
            // Runs before the header have nothing to resolve against.
            TrackRun run;
            if (!hasHeader || !m_loader.load(child, kWholeBox, &r) || !parseRun(r, header, &nextData, &run))
                return false;
            // Runs of a traf flagged duration-is-empty are still parsed, so the data end advances,
            // but they are not kept.
            if (!(header.flags & kDurationIsEmpty))
                runs->push_back({header.trackId, std::move(run)});
        }
        return true;
    });
    if (!ok)
        return false;
    // The decode time goes only on this traf's first kept run; with no runs kept it is dropped.
    if (hasDecodeTime && runs->size() > firstRun) {
        (*runs)[firstRun].run.hasDecodeTime = true;
        (*runs)[firstRun].run.decodeTime = decodeTime;
    }
    // A following traf without a base offset of its own continues from here.
    m_dataEnd = nextData;
    return true;
}

// Without a base data offset of its own, the first track fragment's data starts at the
// moof, a later one's where the previous one's data ended (or at the moof, when flagged).
bool FragmentParser::parseHeader(ByteReader r, bool first, FragmentHeader *header) const
{
    uint8_t version = 0;
    if (!fullBoxHeader(r, &version, &header->flags) || !r.u32(&header->trackId))
        return false;
    // There is no break, so when several trex share the track ID the last one wins. With none, the
    // defaults stay as SampleDefaults initialises them.
    for (const TrackExtends &e : m_extends) {
        if (e.trackId == header->trackId)
            header->defaults = e.defaults;
    }
    const uint32_t flags = header->flags;
    if (flags & kBaseDataOffsetPresent) {
        if (!r.u64(&header->baseDataOffset))
            return false;
    } else {
        header->baseDataOffset = first || (flags & kDefaultBaseIsMoof) ? m_moof.start : m_dataEnd;
    }
    // The sample description index is skipped, not kept.
    if ((flags & kDescriptionIndexPresent) && !r.skip(4))
        return false;
    if ((flags & kDefaultDurationPresent) && !r.u32(&header->defaults.duration))
        return false;
    if ((flags & kDefaultSizePresent) && !r.u32(&header->defaults.size))
        return false;
    // Each optional default replaces the trex value only when its flag is set.
    return !(flags & kDefaultFlagsPresent) || r.u32(&header->defaults.flags);
}

// A run without data offset starts where the track fragment's previous run ended.
bool FragmentParser::parseRun(ByteReader r, const FragmentHeader &header, uint64_t *nextData, TrackRun *run)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!fullBoxHeader(r, &version, &flags) || !r.u32(&run->count))
        return false;
    run->defaults = header.defaults;
    // Without a data offset the run begins where the previous run of this traf ended, or at the
    // base offset for the first run.
    run->dataOffset = *nextData;
    if (flags & kDataOffsetPresent) {
        // Example: base 1000 and offset 0xFFFFFFF8, which is -8, give 992.
        uint32_t offset = 0;
        if (!r.u32(&offset))
            return false;
        // Two's complement: a negative offset steps back from the base.
        run->dataOffset = header.baseDataOffset + uint64_t(int64_t(int32_t(offset)));
    }
    if ((flags & kFirstFlagsPresent) && !r.u32(&run->firstFlags))
        return false;
    run->hasFirstFlags = (flags & kFirstFlagsPresent) != 0;
    // Each flagged per-sample field adds 4 bytes to an entry.
    const uint32_t fields[] = {kDurationsPresent, kSizesPresent, kFlagsPresent, kOffsetsPresent};
    size_t entrySize = 0;
    for (uint32_t f : fields)
        entrySize += (flags & f) ? 4 : 0;
    // Listed fields must be in the box; a run of defaults only claims its count.
    if (entrySize > 0 && run->count > r.remaining() / entrySize)
        return false;
    // The check above bounds count by the bytes left, so these resizes never exceed what the box
    // holds. Example: 1000 samples with durations and sizes need 8000 bytes. Fields that are not
    // flagged stay empty, and the defaults apply.
    if (flags & kDurationsPresent)
        run->durations.resize(run->count);
    if (flags & kSizesPresent)
        run->sizes.resize(run->count);
    if (flags & kFlagsPresent)
        run->flags.resize(run->count);
    if (flags & kOffsetsPresent)
        run->compositionOffsets.resize(run->count);
    // Read results are not checked because the byte count was verified above; for a run of
    // defaults only, the loop does not run.
    for (uint32_t i = 0; i < run->count && entrySize > 0; ++i) {
        if (flags & kDurationsPresent)
            r.u32(&run->durations[i]);
        if (flags & kSizesPresent)
            r.u32(&run->sizes[i]);
        if (flags & kFlagsPresent)
            r.u32(&run->flags[i]);
        if (flags & kOffsetsPresent) {
            uint32_t offset = 0;
            r.u32(&offset);
            // Composition offsets are always taken as signed 32-bit, whatever the trun version.
            run->compositionOffsets[i] = static_cast<int32_t>(offset);
        }
    }
    // The data length is the sum of per-sample sizes when present, else count times the default
    // size. Both fit 64 bits. Example: 10 samples of default size 500 give 5000.
    uint64_t total = uint64_t(run->count) * run->defaults.size;
    if (!run->sizes.empty()) {
        total = 0;
        for (uint32_t s : run->sizes)
            total += s;
    }
    *nextData = saturatingAdd(run->dataOffset, total);
    return true;
}

} // namespace

bool parseTrackExtends(ByteReader r, TrackExtends *extends)
{
    // Skips the version/flags word and default_sample_description_index; trackId and the three
    // defaults are read in box order.
    return r.skip(4) && r.u32(&extends->trackId) && r.skip(4) && r.u32(&extends->defaults.duration)
        && r.u32(&extends->defaults.size) && r.u32(&extends->defaults.flags);
}

bool parseMovieFragment(LeafLoader &loader, const FileBox &moof, const std::vector<TrackExtends> &extends,
                        std::vector<FragmentRun> *runs)
{
    FragmentParser parser(loader, moof, extends);
    return parser.parse(runs);
}

} // namespace REELBOX
