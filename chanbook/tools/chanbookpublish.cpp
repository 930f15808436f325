// chanbook-publish: publishes a channel list through Chanbook's write cycle, from a
// JSON file or generated, into WallgridDB/Channel.xml below a working directory.

#include "chanbook.h"
#include "channellists.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <optional>

using namespace WALLGRID;

namespace {

// The tests check these codes: 2 for refused arguments or input, 1 when a write cycle did not
// publish.
enum ExitCode { Published = 0, NotPublished = 1, BadUsage = 2 };

struct Options
{
    // Value of --dir, "." unless given.
    QString directory;
    QString jsonFile;
    int groups = 0;
    int channelsPerGroup = 0;
    int versions = 1;
};

// A single stderr stream for every message, created on first use.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns fallback when the option is absent, without any range check. Otherwise it prints a
// message and returns nullopt if the value is not an integer or is below minimum: "--groups -1"
// parses as -1, which is below 0.
std::optional<int> positiveNumber(const QCommandLineParser& parser, const QString& name, int fallback, int minimum)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum) {
        err() << "chanbook-publish: --" << name << " needs a whole number of at least " << minimum << Qt::endl;
        return std::nullopt;
    }
    return value;
}

std::optional<Options> parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes a channel list to WallgridDB/Channel.xml below a working directory, "
        "taken from a JSON file or generated for demos."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("dir"), QStringLiteral("Working directory (created when missing; default: the current one)."),
         QStringLiteral("directory"), QStringLiteral(".")},
        {QStringLiteral("json"), QStringLiteral("Publish the groups and channels of this JSON file."),
         QStringLiteral("file")},
        {QStringLiteral("groups"), QStringLiteral("Publish a generated list of this many groups."),
         QStringLiteral("count")},
        {QStringLiteral("channels-per-group"), QStringLiteral("Channels in each generated group (default 10)."),
         QStringLiteral("count")},
        {QStringLiteral("versions"), QStringLiteral("Publish this many versions of the generated list, one after another (default 1)."),
         QStringLiteral("count")},
    });
    // process() deals with --help and unknown options itself by ending the application.
    parser.process(app);

    Options options;
    options.directory = parser.value(QStringLiteral("dir"));
    options.jsonFile = parser.value(QStringLiteral("json"));
    const bool generate = parser.isSet(QStringLiteral("groups"));
    // Exactly one source is allowed: both --json and --groups, or neither, give the same message.
    if (options.jsonFile.isEmpty() == !generate) {
        err() << "chanbook-publish: give either --json FILE or --groups COUNT" << Qt::endl;
        return std::nullopt;
    }
    // These options only shape generated lists, so they are refused with --json.
    if (!generate && (parser.isSet(QStringLiteral("versions")) || parser.isSet(QStringLiteral("channels-per-group")))) {
        err() << "chanbook-publish: --versions and --channels-per-group go with --groups" << Qt::endl;
        return std::nullopt;
    }
    // Parsed even with --json, where groups falls back to 0.
    const auto groups = positiveNumber(parser, QStringLiteral("groups"), 0, 0);
    const auto channels = positiveNumber(parser, QStringLiteral("channels-per-group"), 10, 0);
    const auto versions = positiveNumber(parser, QStringLiteral("versions"), 1, 1);
    if (!groups || !channels || !versions)
        return std::nullopt;
    options.groups = *groups;
    options.channelsPerGroup = *channels;
    options.versions = *versions;
    return options;
}

std::optional<ChannelList> listFromJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "chanbook-publish: cannot read " << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    ChannelList list;
    QString error;
    if (!channelListFromJson(file.readAll(), list, error)) {
        err() << "chanbook-publish: " << path << ": " << error << Qt::endl;
        return std::nullopt;
    }
    return list;
}

// One write cycle on the singleton: beginWrite, all groups, all channels, then endWrite.
// lastWritePublished gives the outcome of that cycle.
bool publish(const ChannelList& list)
{
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    chanbook.beginWrite();
    chanbook.addAllGroups(list.groups);
    chanbook.addAllChannels(list.channels);
    chanbook.endWrite();
    return chanbook.lastWritePublished();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chanbook-publish"));

    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return BadUsage;
    // Read the JSON before leaving the directory its path is relative to.
    std::optional<ChannelList> list;
    // The JSON list is read once. The versions loop runs only once with --json, because --versions
    // is refused there.
    if (!options->jsonFile.isEmpty() && !(list = listFromJsonFile(options->jsonFile)))
        return BadUsage;

    // Chanbook works relative to the current directory from its first use on.
    if (!QDir().mkpath(options->directory) || !QDir::setCurrent(options->directory)) {
        err() << "chanbook-publish: cannot use the directory " << options->directory << Qt::endl;
        return BadUsage;
    }
    // Several generated versions are numbered 1 to N so that their names carry " (vN)". A single
    // version passes 0 and gets no mark.
    for (int version = 1; version <= options->versions; ++version) {
        if (options->jsonFile.isEmpty())
            list = demoChannelList(options->groups, options->channelsPerGroup, options->versions > 1 ? version : 0);
        // Stops at the first failed version; the versions published before it stay in place.
        if (!publish(*list)) {
            err() << "chanbook-publish: the list was not published: "
                  << QDir::current().absoluteFilePath(QStringLiteral("WallgridDB"))
                  << " could not be written, or readers would refuse the file (over " << Chanbook::maxFileSize
                  << " bytes, or groups nested deeper than " << Chanbook::maxNestingDepth - 2 << " levels)" << Qt::endl;
            return NotPublished;
        }
    }
    // Reports only the last list published.
    QTextStream(stdout) << "Published " << list->groups.size() << " groups and " << list->channels.size()
                        << " channels to " << QDir::current().absoluteFilePath(QStringLiteral("WallgridDB/Channel.xml"))
                        << Qt::endl;
    return Published;
}
