/*
 * Runs the host's startup and the module operations. start() reads and parses the site data file,
 * applies it, sets up the chat simulation, locale, translator and style sheet, then creates the
 * main window and wires its recovery and close signals. loadModules() must come after start(): it
 * loads the selected libraries, records failures, and runs moduleInit() on every loaded module
 * before any init(). The window's recovery request fans out to every loaded module. Module
 * top-level windows are closed and their deferred deletions flushed on aboutToQuit and again in
 * the destructor.
 */
#include "alarmhost.h"

#include "chatsimulation.h"
#include "hostdatafile.h"
#include "hostwindow.h"
#include "moduleformmoduleinit.h"
#include "moduleinitialization.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

namespace ALARMHOST {

AlarmHost::AlarmHost()
{
    // Module windows have no parent; they must go while the application object still
    // exists, not at process exit with the modules' singletons.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AlarmHost::closeModuleWindows);
}

AlarmHost::~AlarmHost()
{
    // Also covers a host that is destroyed without aboutToQuit, as when main() returns before
    // exec() for --list-modules.
    closeModuleWindows();
}

bool AlarmHost::start(const Options& options, QString* error)
{
    // Kept for loadModules(), which reads moduleNames and moduleDirectory from it.
    m_options = options;
    QJsonObject root;
    TERN_DATA_MODULE::HostDataSet sites;
    if (!TERN_DATA_MODULE::HostDataFile::readJson(options.dataFile, &root, error)
        || !TERN_DATA_MODULE::HostDataFile::parse(root, &sites, error))
        return false;
    // Reached only when both read and parse succeeded, so a file that fails to parse applies
    // nothing.
    TERN_DATA_MODULE::HostDataFile::apply(sites);
    // A missing "chatSimulation" member gives an empty object, which changes nothing in the
    // simulator.
    configureChatSimulation(root.value("chatSimulation").toObject());

    // Modules' pages speak the host's language too: QtWebKit gives them the default locale
    // as navigator.language.
    QLocale::setDefault(options.chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                        : QLocale(QLocale::English, QLocale::UnitedStates));
    // The translator is a member because an installed translator must outlive its use; if the .qm
    // fails to load it is kept but not installed, and the texts stay as written in tr().
    if (options.chinese) {
        m_translator = std::make_unique<QTranslator>();
        if (m_translator->load(QStringLiteral(":/alarmhost/ts/alarmhost_zh.qm")))
            QCoreApplication::installTranslator(m_translator.get());
    }
    QFile style(QStringLiteral(":/alarmhost/style/alarmhost.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));

    m_window = std::make_unique<HostWindow>();
    TERN_MODULEFORM_MODULE::ModuleFormModuleInit::_instance().setMainWindow(m_window.get());
    connect(m_window.get(), &HostWindow::signalRecoveryRequested, this, &AlarmHost::slotRecoverModules);
    // Queued, so quit() runs from the event loop after closeEvent() has returned.
    connect(m_window.get(), &HostWindow::signalClosed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

void AlarmHost::loadModules()
{
    const QVector<ModuleEntry> known = ModuleLibraryLoader::knownModules();
    QStringList knownNames;
    for (const ModuleEntry& entry : known) {
        knownNames << entry.libraryName;
        // Empty moduleNames loads every known module; otherwise modules load in knownModules()
        // order, not the order given, e.g. "atlasmod,talkmod" still loads talkmod first.
        if (!m_options.moduleNames.isEmpty() && !m_options.moduleNames.contains(entry.libraryName))
            continue;
        m_modules.append(ModuleLibraryLoader::load(m_options.moduleDirectory, entry));
    }
    // Unknown names are appended after the known ones with a null module and an error such as "no
    // such module (known: talkmod, atlasmod)"; an unknown name given twice gets two entries.
    for (const QString& name : qAsConst(m_options.moduleNames)) {
        if (!knownNames.contains(name)) {
            const QString error = tr("no such module (known: %1)").arg(knownNames.join(QStringLiteral(", ")));
            m_modules.append(LoadedModule{{name, QString()}, nullptr, error});
        }
    }
    for (const LoadedModule& loaded : qAsConst(m_modules)) {
        if (!loaded.module)
            qWarning("alarmhost: module %s not loaded: %s", qPrintable(loaded.entry.libraryName),
                     qPrintable(loaded.error));
    }
    // Separate passes so every module's moduleInit() has run before any module's init().
    for (const LoadedModule& loaded : qAsConst(m_modules)) {
        if (loaded.module)
            loaded.module->moduleInit();
    }
    for (const LoadedModule& loaded : qAsConst(m_modules)) {
        if (loaded.module)
            loaded.module->init();
    }
    // m_window is null when start() was not called or failed before creating it.
    if (m_window)
        m_window->setModuleReport(m_modules);
}

void AlarmHost::slotRecoverModules()
{
    for (const LoadedModule& loaded : qAsConst(m_modules)) {
        if (loaded.module)
            loaded.module->recoveryToInitialState();
    }
}

// Closes every top-level widget except the main window, then delivers pending DeferredDelete
// events so widgets that delete themselves on close are destroyed now, not on a later event-loop
// pass.
void AlarmHost::closeModuleWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != m_window.get())
            widget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace ALARMHOST
