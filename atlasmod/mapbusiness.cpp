#include "mapbusiness.h"

#include "mapviewerdlg.h"
#include "moduleaccesssignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>

#include <algorithm>

template class ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapBusiness>;

namespace ATLASMOD_MODULE {

namespace {
const char configDirectory[] = "MapConfig";
const char configFile[] = "MapConfig/MapConfig.ini";
const char urlKey[] = "MapConfig/MapHtmlUrl";
} // namespace

MapBusiness::MapBusiness()
{
    ensureMapConfig();
    connect(&TERN_CONTACT_MODULE::ModuleAccessSignals::_instance(),
            &TERN_CONTACT_MODULE::ModuleAccessSignals::signalMapView, this, &MapBusiness::slotMapView);
}

void MapBusiness::ensureMapConfig()
{
    QDir().mkpath(QString::fromLatin1(configDirectory));
    // An existing file is never opened for writing, whatever it holds: QSettings would
    // rewrite it in its own layout on release.
    if (QFileInfo::exists(QString::fromLatin1(configFile)))
        return;
    QSettings settings(QString::fromLatin1(configFile), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(urlKey), QString());
}

QString MapBusiness::mapHtmlUrl() const
{
    const QSettings settings(QString::fromLatin1(configFile), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromLatin1(urlKey));
    // An INI value with unquoted commas (a query such as "?layers=a,b") reads as a list.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QUrl MapBusiness::mapPageUrl() const
{
    const QString address = mapHtmlUrl().trimmed();
    if (address.isEmpty())
        return defaultMapPageUrl();
    return QUrl::fromUserInput(address, QDir::currentPath(), QUrl::AssumeLocalFile);
}

QUrl MapBusiness::defaultMapPageUrl()
{
    return QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("atlasmap/index.html")));
}

void MapBusiness::slotMapView()
{
    auto* dialog = new MapViewerDlg;
    // Closing only hides a dialog; each request makes a new one, so a closed one is released
    // here, web view and page included.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->loadMap(mapPageUrl());
    placeAfterOpenMaps(dialog);
    dialog->show();
    m_dialogs.append(dialog);
}

void MapBusiness::placeAfterOpenMaps(QWidget* dialog)
{
    const int step = 32;
    m_dialogs.erase(std::remove_if(m_dialogs.begin(), m_dialogs.end(),
                                   [](const QPointer<QWidget>& open) { return !open || !open->isVisible(); }),
                    m_dialogs.end());
    if (m_dialogs.isEmpty())
        return;
    const QWidget* last = m_dialogs.constLast();
    const QRect screen = last->screen()->availableGeometry();
    QRect placed(last->pos() + QPoint(step, step), dialog->size());
    if (!screen.contains(placed))
        placed.moveTopLeft(screen.topLeft());
    dialog->move(placed.topLeft());
}

} // namespace ATLASMOD_MODULE
