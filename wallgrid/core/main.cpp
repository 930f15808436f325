#include "qtsingleapplication.h"
#include "quitonsignal.h"
#include "core/wallgridinit.h"

int main(int argc, char* argv[])
{
    QtSingleApplication app(WALLGRID::WallgridInit::applicationId, argc, argv);
    // SIGINT/SIGTERM end the event loop cleanly; one that comes during start-up or the
    // hand-over to a running instance is kept until then, not fatal.
    ZOCOMMON::QuitOnSignal quitOnSignal;
    auto& init = ZOCOMMON::ZoSingleton<WALLGRID::WallgridInit>::_instance();
    if (const std::optional<int> ended = init.startApplication(app))
        return *ended;
    return app.exec();
}
