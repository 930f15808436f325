// alarmhost end to end: it loads the built Talkmod library at run time, reaches the module
// through its exported _instance(), and the operator's requests in the host window drive
// voice calls against the Bellwire stand-in. This test does not link Talkmod.
#include "alarmhost.h"
#include "basicdata.h"
#include "chatmgrsimulator.h"
#include "hostwindow.h"
#include "moduleaccesssignals.h"
#include "moduleinitialization.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

using namespace ALARMHOST;
using BELLWIRE_SIM::ChatCall;

namespace {

// __cxa_demangle returns a malloc'd string, or null with a nonzero status for a name it cannot
// demangle. The empty result then makes the comparison fail rather than read null, and free
// accepts null.
QString demangle(const QByteArray& symbol)
{
    int status = 0;
    char* text = abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status);
    const QString result = status == 0 ? QString::fromLatin1(text) : QString();
    std::free(text);
    return result;
}

// Matches a visible top-level window by its exact moc class name, namespace included, so hidden or
// closed dialogs count as absent.
QWidget* topLevel(const char* className)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    }
    return nullptr;
}

// True only when all four lamp labels exist and each shows exactly the pixels of the given image.
bool lampsShow(QWidget* dialog, const QString& image)
{
    const QImage expected = QPixmap(image).toImage();
    for (const char* name : {"lamp_1", "lamp_2", "lamp_3", "lamp_4"}) {
        const QLabel* lamp = dialog->findChild<QLabel*>(name);
        if (!lamp || lamp->pixmap(Qt::ReturnByValue).toImage() != expected)
            return false;
    }
    return true;
}

} // namespace

// QtTest runs these slots in declaration order, and they share m_host. hostLoadsTalkmod starts it,
// the voice and map tests drive its window, and hostEndingHangsUp destroys it, so slots after that
// one must not use it.
class AlarmHostTest : public QObject
{
    Q_OBJECT

private:
    BELLWIRE_SIM::ChatMgrSimulator& sim() { return BELLWIRE_SIM::chatMgrSimulator(); }

    // The host exists from the test object's construction, but modules load only in
    // hostLoadsTalkmod.
    std::unique_ptr<AlarmHost> m_host = std::make_unique<AlarmHost>();

    // Selects the channel in the host window, then clicks the voice call button as an operator
    // would.
    void clickVoiceCall(const QString& device, int channel)
    {
        QVERIFY(m_host->window()->selectChannel(device, channel));
        QTest::mouseClick(m_host->window()->findChild<QPushButton*>("voiceCallBt"), Qt::LeftButton);
    }

private slots:
    // The rows cover two namespaced module classes and one in the global namespace.
    void instanceSymbolNamesTheAccessor_data()
    {
        QTest::addColumn<QString>("moduleClass");
        QTest::newRow("voice call") << "TALKMOD_MODULE::VoiceCallModuleInit";
        QTest::newRow("map") << "ATLASMOD_MODULE::MapModuleInit";
        QTest::newRow("global") << "Module";
    }

    void instanceSymbolNamesTheAccessor()
    {
        QFETCH(QString, moduleClass);
        // The loader's mangled symbol must demangle to exactly the accessor's signature, for
        // example ZOCOMMON::ZoSingleton<Module>::_instance().
        QCOMPARE(demangle(ModuleLibraryLoader::instanceSymbol(moduleClass)),
                 QStringLiteral("ZOCOMMON::ZoSingleton<%1>::_instance()").arg(moduleClass));
    }

    void missingLibrariesAndSymbolsAreReported()
    {
        const LoadedModule missing = ModuleLibraryLoader::load(MODULE_DIR, {"no_such_module", "X::Init"});
        QVERIFY(!missing.module);
        QVERIFY(!missing.error.isEmpty());
        // tern_data is a real library but exports no accessor for the made-up class, and the error
        // must say so.
        const LoadedModule noAccessor = ModuleLibraryLoader::load(MODULE_DIR, {"tern_data", "X::Init"});
        QVERIFY(!noAccessor.module);
        QVERIFY2(noAccessor.error.contains("exports no"), qPrintable(noAccessor.error));
    }

    void objectThatIsNoModuleIsRefused()
    {
        // The library in NOT_A_MODULE_DIR exports the talkmod accessor, but its object was never
        // registered as a module; loading must report that instead of using the object.
        const LoadedModule loaded
            = ModuleLibraryLoader::load(NOT_A_MODULE_DIR, {"talkmod", "TALKMOD_MODULE::VoiceCallModuleInit"});
        QVERIFY(!loaded.module);
        QVERIFY2(loaded.error.contains("not a module"), qPrintable(loaded.error));
    }

    // The program as a user starts it, from a folder of their own (the test's temporary
    // folder): relative paths are taken from there, and the program's own files go beside
    // the program, not into that folder.
    void commandLine_data()
    {
        // Each row's arguments follow the fixed ones. succeeds means exit code zero, and output is
        // a regular expression matched over the whole printed text, so ".*" also spans lines.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("output");
        QTest::newRow("modules") << QStringList{"--module-dir", MODULE_DIR} << true << "talkmod: loaded";
        QTest::newRow("not a module") << QStringList{"--module-dir", NOT_A_MODULE_DIR} << false
                                      << "talkmod: not loaded.*not a module";
        QTest::newRow("relative folder") << QStringList{"--module-dir", "copied", "--data", "sites.json"} << true
                                         << "talkmod: loaded";
        QTest::newRow("relative folder, broken library") << QStringList{"--module-dir", "broken"} << false
                                                         << "talkmod: not loaded.*too short";
        QTest::newRow("unknown name") << QStringList{"--module-dir", MODULE_DIR, "--modules", "talkmod,talkmood"}
                                      << false << "talkmod: loaded.*talkmood: not loaded.*no such module";
        QTest::newRow("map module") << QStringList{"--module-dir", MODULE_DIR, "--modules", "atlasmod"} << true
                                    << "atlasmod: loaded";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, succeeds);
        QFETCH(QString, output);
        // The map row needs the map module's library; without it the row is skipped, not failed.
        if (arguments.contains("atlasmod") && !QFile::exists(QDir(MODULE_DIR).filePath("libatlasmod.so")))
            QSKIP("libatlasmod is not built");
        QTemporaryDir userDir;
        QVERIFY(userDir.isValid());
        const QDir user(userDir.path());
        // "copied" holds a working talkmod, "broken" holds a text file under the library's name,
        // and sites.json is the demo directory, so the relative rows find them from the working
        // directory.
        QVERIFY(user.mkdir("copied") && user.mkdir("broken"));
        QVERIFY(QFile::copy(QDir(MODULE_DIR).filePath("libtalkmod.so"), user.filePath("copied/libtalkmod.so")));
        QVERIFY(QFile::copy(DEMO_SITES, user.filePath("sites.json")));
        QFile broken(user.filePath("broken/libtalkmod.so"));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a library\n") > 0);
        broken.close();

        QProcess host;
        host.setWorkingDirectory(user.path());
        // Merged channels put the program's error output into the same text as its normal output,
        // so both are matched.
        host.setProcessChannelMode(QProcess::MergedChannels);
        QStringList all = {"--list-modules", "--english", "--modules", "talkmod"};
        host.start(ALARMHOST_PROGRAM, all + arguments);
        QVERIFY(host.waitForFinished(60000));
        const QString printed = QString::fromLocal8Bit(host.readAll());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2((host.exitCode() == 0) == succeeds, qPrintable(printed));
        QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption).match(printed).hasMatch(),
                 qPrintable(printed));
        // Every row checks that no MapConfig folder appeared in the working directory, where the
        // program's own files must not go.
        QVERIFY2(!user.exists("MapConfig"), "the map module's folder went into the user's folder");
    }

    void hostLoadsTalkmod()
    {
        // Simulated device answers arrive 20 ms after a request instead of at once.
        sim().setAnswerDelay(std::chrono::milliseconds(20));
        AlarmHost::Options options;
        options.dataFile = DEMO_SITES;
        options.moduleDirectory = MODULE_DIR;
        options.moduleNames = QStringList{"talkmod"};
        QString error;
        QVERIFY2(m_host->start(options, &error), qPrintable(error));
        m_host->loadModules();
        // Only talkmod was requested, so there is exactly one entry; its error is printed if it
        // failed.
        QCOMPARE(m_host->modules().size(), 1);
        const LoadedModule& talkmod = m_host->modules().front();
        QVERIFY2(talkmod.module, qPrintable(talkmod.error));
        // The class name comes from the object's own meta-object and must name Talkmod's module
        // class.
        QCOMPARE(talkmod.module->metaObject()->className(), "TALKMOD_MODULE::VoiceCallModuleInit");
        // Creating the module object registered Talkmod's receiver with the chat manager.
        QCOMPARE(sim().calls().front(), (ChatCall{ChatCall::SetEventHandler, "", -1, 1}));
        const auto* report = m_host->window()->findChild<QListWidget*>("moduleList");
        QCOMPARE(report->count(), 1);
        QVERIFY(report->item(0)->text().startsWith("talkmod"));
        // Shown and exposed, so that later mouse and key events reach the window.
        m_host->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host->window()));
    }

    void voiceCallEndToEnd()
    {
        // Leaves only this test's calls for the final comparison.
        sim().clearCalls();
        clickVoiceCall("dev-001", 1);
        QWidget* dialog = topLevel("TALKMOD_MODULE::VoiceCallDlg");
        QVERIFY(dialog);
        // Talkmod's translation and style sheet were installed by its moduleInit().
        QCOMPARE(dialog->windowTitle(), QStringLiteral("语音对讲"));
        auto* name = dialog->findChild<QLabel*>("deviceName");
        QCOMPARE(name->text(), QStringLiteral("北京朝阳门店\r\n大门"));
        // Style-sheet rules apply when a widget is polished, so the label is polished before its
        // font is read.
        name->ensurePolished();
        QCOMPARE(name->font().pixelSize(), 12);

        // Waits up to 5 s for all four lamps to turn green, then confirms that the simulator's
        // channel is open.
        QTRY_VERIFY_WITH_TIMEOUT(lampsShow(dialog, ":/images/images/lamp_green.png"), 5000);
        QVERIFY(sim().isChannelOpen("dev-001", 1));

        // Key events go to the active window, so the dialog is activated first; each Space press
        // toggles talking.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(dialog, Qt::Key_Space);
        QVERIFY(sim().isTalking("dev-001", 1));
        QTest::keyClick(dialog, Qt::Key_Space);
        QVERIFY(!sim().isTalking("dev-001", 1));

        // The demo's dev-004 answers "device offline".
        clickVoiceCall("dev-004", 1);
        QTRY_VERIFY_WITH_TIMEOUT(lampsShow(dialog, ":/images/images/lamp_red.png"), 5000);
        QVERIFY(!sim().isChannelOpen("dev-001", 1));

        // The dialog closes on a press of its "close" label; QTRY waits until it is gone.
        QTest::mousePress(dialog->findChild<QLabel*>("close"), Qt::LeftButton);
        QTRY_VERIFY(!topLevel("TALKMOD_MODULE::VoiceCallDlg"));

        // The first close has no device and channel -1 and comes before any open; every open is
        // closed later, including dev-004's failed one.
        const std::vector<ChatCall> expected = {
            {ChatCall::VoiceChannelCtrl, "", -1, VoiceClose},
            {ChatCall::VoiceChannelCtrl, "dev-001", 1, VoiceOpen},
            {ChatCall::VoiceTalkCtrl, "dev-001", 1, TalkStart},
            {ChatCall::VoiceTalkCtrl, "dev-001", 1, TalkStop},
            {ChatCall::VoiceChannelCtrl, "dev-001", 1, VoiceClose},
            {ChatCall::VoiceChannelCtrl, "dev-004", 1, VoiceOpen},
            {ChatCall::VoiceChannelCtrl, "dev-004", 1, VoiceClose},
        };
        QVERIFY(sim().calls() == expected);
    }

    void mapButtonAsksForTheMap()
    {
        // The spy watches the singleton that the host library shares, so it sees the host's
        // emission.
        QSignalSpy map(&TERN_CONTACT_MODULE::ModuleAccessSignals::_instance(),
                       &TERN_CONTACT_MODULE::ModuleAccessSignals::signalMapView);
        QTest::mouseClick(m_host->window()->findChild<QPushButton*>("mapBt"), Qt::LeftButton);
        QCOMPARE(map.count(), 1);
    }

    void hostEndingHangsUp()
    {
        clickVoiceCall("dev-002", 2);
        QVERIFY(topLevel("TALKMOD_MODULE::VoiceCallDlg"));
        // Cleared after the dialog opened, so only the teardown's calls remain.
        sim().clearCalls();
        // Destroying the host must close the dialog and hang up the open channel with exactly one
        // close call.
        m_host.reset();
        QVERIFY(!topLevel("TALKMOD_MODULE::VoiceCallDlg"));
        QVERIFY(sim().calls() == (std::vector<ChatCall>{{ChatCall::VoiceChannelCtrl, "dev-002", 2, VoiceClose}}));
    }

    // Names from the site directory are text, whatever they look like.
    void pickedChannelIsShownAsText()
    {
        using namespace TERN_DATA_MODULE;
        // Runs after the host is gone, so it builds its own window on a directory replaced by one
        // store whose names contain markup.
        Tern_StoreInfo store;
        store.storeGuid = "s-markup";
        store.storeName = "<b>Bold</b> <img src=x>";
        Tern_DeviceInfo device;
        device.deviceId = "d-markup";
        device.deviceName = "<i>NVR</i>";
        device.storeGuid = store.storeGuid;
        Tern_ChannelInfo channel;
        channel.deviceId = device.deviceId;
        channel.channelIndex = 1;
        channel.channelName = "<u>Gate</u>";
        BasicData::_instance().setRecords({store}, {device}, {channel});

        HostWindow window;
        QVERIFY(window.selectChannel("d-markup", 1));
        const auto* picked = window.findChild<QLabel*>("selectionLabel");
        // Plain text shows the tags literally instead of rendering them or loading the image.
        QCOMPARE(picked->textFormat(), Qt::PlainText);
        // The three names appear one per line, exactly as stored.
        QCOMPARE(picked->text(),
                 QStringLiteral("%1\n%2\n%3").arg(store.storeName, device.deviceName, channel.channelName));
    }
};

QTEST_MAIN(AlarmHostTest)
#include "tst_alarmhost.moc"
