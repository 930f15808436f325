// libFuzzer target: whatever bytes stand in the channel file, a read cycle returns
// without crashing, hanging or tripping the sanitizers, and leaves the file in place.

#include "chanbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace WALLGRID;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool inDir = dir.isValid() && QDir::setCurrent(dir.path());
    if (!inDir)
        std::abort();
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();

    QFile file(QStringLiteral("WallgridDB/Channel.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    const bool loaded = chanbook.beginRead();
    chanbook.getAllGroups(groups);
    chanbook.getAllChannels(channels);
    chanbook.endRead();
    if (!loaded && (!groups.isEmpty() || !channels.isEmpty()))
        std::abort(); // a file that does not parse leaves no list behind
    if (!QFile::exists(QStringLiteral("WallgridDB/Channel.xml")))
        std::abort();
    return 0;
}
