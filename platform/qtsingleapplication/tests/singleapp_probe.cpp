// singleapp_probe ID
//   first instance:  prints "primary", then every message it receives, one per line
//   later instances: prints "running", sends each remaining argument and prints
//                    "sent" or "not taken" for each; exits 0
//   when the id can be neither claimed nor found held: prints "unavailable" and the reason;
//                    exits 3
// singleapp_probe ID --never-ask
//   builds the application object, prints "built" and runs without asking isRunning()
#include "qtsingleapplication.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    QtSingleApplication app(QString::fromLocal8Bit(argv[1]), argc, argv);
    if (argc == 3 && qstrcmp(argv[2], "--never-ask") == 0) {
        std::printf("built\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (app.isRunning() && !app.errorString().isEmpty()) {
        std::printf("unavailable\n%s\n", qPrintable(app.errorString()));
        return 3;
    }
    if (app.isRunning()) {
        std::printf("running\n");
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", app.sendMessage(QString::fromLocal8Bit(argv[i]), 3000) ? "sent" : "not taken");
        return 0;
    }
    QObject::connect(&app, &QtSingleApplication::messageReceived, [](const QString& message) {
        std::printf("%s\n", qPrintable(message));
        std::fflush(stdout);
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}
