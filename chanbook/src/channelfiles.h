#pragma once

#include <QByteArray>
#include <QString>

namespace WALLGRID {
namespace ChannelFiles {

// Paths relative to the current directory, resolved at each use.
QString dataDir();       // "WallgridDB"
QString publishedPath(); // "WallgridDB/Channel.xml"
QString readingPath();   // "WallgridDB/Channel_r.xml"
QString writingPath();   // "WallgridDB/Channel_w.xml"

// Atomic rename that fails when `to` exists. QFile::rename is not usable here: when
// its own rename loses a race it falls back to copying over the destination.
bool renameNoReplace(const QString& from, const QString& to);
// Atomic rename that replaces an existing `to`.
bool renameReplacing(const QString& from, const QString& to);

enum class ReadStatus { Read, Unreadable, TooLarge };
// Reads a regular file of at most maxSize bytes. Directories, pipes and devices are
// Unreadable, so nothing blocks on them.
ReadStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents);

} // namespace ChannelFiles
} // namespace WALLGRID
