#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace WALLGRID {

// One stored matrix server.
struct MatrixServerInfo
{
    QString serverUid;          // QUuid text with braces; empty means "no such server"
    QString serverName;         // unique; key of the server map
    QString serverIp;           // dotted quad, unique
    qint32 serverPort = 9010;
    QString serverUserName;     // kept for the table's sake; never filled in
    QString serverUserPassword;
};

// One screen of a layout report.
struct ScreenSplitInfo
{
    qint32 screenNumber = -1; // 1-based physical screen number
    qint32 splitCount = -1;   // video windows on that screen
    qint32 channelCount = 0;  // channels the server holds for that screen
};

// The wall as the connected matrix server reports it.
struct MatrixCellsLayoutInfo
{
    qint32 screenCount = 0;
    qint32 layoutPage = 1; // 2 while the server is in screen-numbering mode
    qint32 rows = 0;
    qint32 columns = 0;
    QList<ScreenSplitInfo> screenSplits; // grid order, row by row
    QList<qint32> screenNumbers;         // same order: screen number at each grid position
};

} // namespace WALLGRID

Q_DECLARE_METATYPE(WALLGRID::MatrixCellsLayoutInfo)
