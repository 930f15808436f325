#pragma once

#include "chanbook.h"

#include <QList>
#include <QString>

namespace WALLGRID {
namespace ChannelReader {

// Appends every "Group" and every "Channel" element of the channel file `text`,
// wherever it stands, in document order; false when the text is not well-formed XML,
// nests elements deeper than maxDepth or has a document type with an internal subset
// (the writer never writes one, and the entities it could declare expand far beyond
// the file's size). On false the lists hold whatever came before the fault.
// The text is taken over and dropped once the parser holds its own copy.
bool read(QString text, int maxDepth, QList<GroupInfo>& groups, QList<ChannelInfo>& channels);

} // namespace ChannelReader
} // namespace WALLGRID
