#include "moduleinitialization.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>

namespace TERN_BASE_MODULE {

ModuleInitialization::ModuleInitialization(QObject* parent)
    : QObject(parent)
{
}

ModuleInitialization::~ModuleInitialization() = default;

void ModuleInitialization::recoveryToInitialState()
{
}

void ModuleInitialization::moduleInit()
{
}

void ModuleInitialization::init()
{
}

bool ModuleInitialization::loadTranslator(const QString& path)
{
    // The translator is a child of the module object: it stays installed for the
    // module's life and leaves the application's list when the object goes.
    auto* translator = new QTranslator(this);
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool ModuleInitialization::loadStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString rules = QString::fromUtf8(file.readAll());
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    app->setStyleSheet(app->styleSheet() + QLatin1Char('\n') + rules);
    return true;
}

} // namespace TERN_BASE_MODULE
