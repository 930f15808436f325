#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// The program's directory is its data root, so tests run a copy of the built program in a
// scratch folder. Returns the copy's path, or an empty text when it could not be made.
inline QString copyProgramTo(const QString& dir)
{
    const QString source = QStringLiteral(WALLGRID_BINARY);
    const QString target = QDir(dir).filePath(QStringLiteral("wallgrid"));
    if (!QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(source));
    return target;
}
