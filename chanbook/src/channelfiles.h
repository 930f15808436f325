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

// Publishes `contents` as the list in one step: writes them whole into a file created
// afresh under writingPath(), flushes it to the disk, renames it over publishedPath()
// and flushes the folder. Whatever stands at writingPath() (a file left by a writer
// that died, a planted link) is removed first, never written through. At every
// moment, whatever fails or is killed, publishedPath() holds the old list or the new
// one, whole. False when the new list was not published, or when the folder could not
// be flushed after the rename (the new list may then be lost in a power cut).
// One writing process per folder.
bool publishList(const QByteArray& contents);

// Makes each step of the rename protocol (a few renames, and the reading of a file)
// one step for every process that uses Chanbook on the same folder: a check and the
// move or removal that follows it cannot interleave with another reader's. Held only
// for such a step, never across calls; the system releases it when its holder dies.
// Waits at most a few seconds for a holder that has stopped.
class ProtocolLock
{
public:
    ProtocolLock();
    ~ProtocolLock();
    ProtocolLock(const ProtocolLock&) = delete;
    ProtocolLock& operator=(const ProtocolLock&) = delete;

    // False when the folder is missing or the lock could not be had in time.
    bool isHeld() const { return m_held; }

private:
#ifdef Q_OS_WIN
    void* m_mutex = nullptr;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};

// The file a read cycle reads, none when the path is empty.
struct ListSource
{
    QString path;
    bool movedAside = false; // readingPath(), to be returned by returnList()
};

// Reader steps, each to be taken with the ProtocolLock held.
// Makes readingPath() the list to read. A published list is newer than any copy a
// reader holds, so it replaces that copy; with none published, the copy another
// reader holds, or one left by a reader that died, is the list. In a folder that
// cannot be written nothing can move the files, so the list is read where it stands.
ListSource takeListForReading();
// Puts the list back unless a newer one was published meanwhile, which makes the
// copy stale. Another reader may have put it back already.
void returnList();

enum class ReadStatus { Read, Unreadable, TooLarge };
// Reads a regular file of at most maxSize bytes. Links are not followed; links,
// directories, pipes and devices are Unreadable, so nothing blocks on them.
ReadStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents);

} // namespace ChannelFiles
} // namespace WALLGRID
