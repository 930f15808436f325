// Boxes read straight from the file: container boxes are walked header by header, leaf boxes
// are loaded one at a time into a reused buffer, each bounded by its own size (and by a limit
// for boxes that are small by nature), so a box's claimed size costs nothing.
#pragma once

#include "boxes/byte_reader.h"
#include "boxes/input_file.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

// Sample descriptions and headers are small; a box that claims more is read only this far.
constexpr size_t kSmallBoxLimit = 1 << 20;
// Tables are read whole: their entries are in the file.
constexpr size_t kWholeBox = SIZE_MAX;

struct FileBox
{
    uint32_t type = 0;
    uint64_t start = 0;
    uint64_t payload = 0; // file position of the payload
    uint64_t end = 0;
    bool cut = false; // claims more than the range holds (end is where the range ends)
};

// The child boxes of a file range, read header by header. Size 0 runs to the range's end,
// 1 takes the 64-bit size, 2-7 count as the header; a box that claims more than the range
// holds is cut at its end. A header that does not fit the range ends the walk as failed.
class BoxWalker
{
public:
    BoxWalker(const InputFile &file, uint64_t begin, uint64_t end)
        : m_file(file), m_pos(begin), m_end(end) {}

    bool next(FileBox *box);
    bool failed() const { return m_failed; }

private:
    const InputFile &m_file;
    uint64_t m_pos;
    uint64_t m_end;
    bool m_failed = false;
};

class LeafLoader
{
public:
    explicit LeafLoader(const InputFile &file) : m_file(file) {}

    const InputFile &file() const { return m_file; }
    // Loads at most `limit` bytes of the box's payload; `reader` reads them until the next load.
    bool load(const FileBox &box, size_t limit, ByteReader *reader);

private:
    const InputFile &m_file;
    std::vector<uint8_t> m_buffer;
};

// Calls handle(child) for every child of `parent`; false when a child header or the handler
// fails.
template<typename Handle>
bool walkChildren(const InputFile &file, const FileBox &parent, Handle handle)
{
    BoxWalker children(file, parent.payload, parent.end);
    FileBox child;
    while (children.next(&child)) {
        if (!handle(child))
            return false;
    }
    return !children.failed();
}

bool fullBoxHeader(ByteReader &r, uint8_t *version, uint32_t *flags);
// Steps over version and flags of a box whose version changes nothing here.
bool skipFullBoxHeader(ByteReader &r);
// An entry count read from the box, refused when the entries cannot fit the box.
bool entryCount(ByteReader &r, size_t entrySize, uint32_t *count);

} // namespace REELBOX
