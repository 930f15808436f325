#include "qtsingleapplication.h"
#include "quitonsignal.h"
#include "wallgridinit.h"

int main(int argc, char* argv[])
{
    QtSingleApplication app(WALLGRID::WallgridInit::applicationId, argc, argv);
    auto& init = ZOCOMMON::ZoSingleton<WALLGRID::WallgridInit>::_instance();
    if (!init.startApplication(app))
        return 0;
    WALLGRID::QuitOnSignal quitOnSignal; // SIGINT/SIGTERM end the event loop cleanly
    return app.exec();
}
