#pragma once

#include "modulelibrary.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QTranslator;

namespace ALARMHOST {

class HostWindow;

// The host program without its main(): reads the site directory, shows the main window,
// loads the module libraries and runs their module operations.
class AlarmHost : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString dataFile;            // site directory (JSON)
        QString moduleDirectory;     // where the module libraries are
        QStringList moduleNames;     // library names to load; empty: every known module
        bool chinese = true;         // host texts in Chinese
    };

    AlarmHost();
    ~AlarmHost() override;

    // Loads the site directory (and the chat simulation's script from the same file) and
    // the host's translation and style; false with a message when the directory cannot be
    // read. Then creates the main window.
    bool start(const Options& options, QString* error);
    // Loads the modules (a missing library is reported, not fatal; so is a name in
    // moduleNames that is no known module), then calls on each loaded module moduleInit()
    // and then init(), in the order of the list.
    void loadModules();

    HostWindow* window() const { return m_window.get(); }
    const QVector<LoadedModule>& modules() const { return m_modules; }

public slots:
    // Returns every loaded module to its initial state.
    void slotRecoverModules();

private:
    void closeModuleWindows();

    Options m_options;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<HostWindow> m_window;
    QVector<LoadedModule> m_modules;
};

} // namespace ALARMHOST
