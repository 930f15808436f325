/*
 * Checks what the WallgridInit singleton sets up inside a QtSingleApplication started with an
 * empty first argument and "platformB" as the second. It covers the invoker info it reports, the
 * application-wide style sheet, and resources compiled into the binary. main builds those fixed
 * arguments itself, so the application always sees the same command line, while QTest still parses
 * the real one.
 */
#include "qtsingleapplication.h"
#include "core/wallgridinit.h"

#include <QFile>
#include <QIcon>
#include <QTest>
#include <QTranslator>
#include <QUuid>

using namespace WALLGRID;

// Runs inside an application started as "tst_wallgridinit '' platformB".
class TestWallgridInit : public QObject
{
    Q_OBJECT

private slots:
    void emptyInvokerNameBecomesFreshUuid();
    void styleSheetIsApplied();
    void resourcesAreCompiledIn();
};

void TestWallgridInit::emptyInvokerNameBecomesFreshUuid()
{
    auto& init = ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
    const auto first = init.invokerInfo();
    const auto second = init.invokerInfo();
    QVERIFY(!QUuid::fromString(first.first).isNull());
    QVERIFY(!QUuid::fromString(second.first).isNull());
    // Two calls giving two different valid UUIDs show that the empty name is replaced on every
    // call, not once; the platform name passes through unchanged.
    QVERIFY(first.first != second.first);
    QCOMPARE(first.second, QStringLiteral("platformB"));
    QCOMPARE(second.second, QStringLiteral("platformB"));
}

void TestWallgridInit::styleSheetIsApplied()
{
    // The instance is fetched here so this check does not depend on the slot above having run
    // first.
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QPushButton[blueButton=\"true\"]")));
}

void TestWallgridInit::resourcesAreCompiledIn()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/ts/wallgrid_zh.qm"), QString(), QString(), QString()));
    QVERIFY(!QIcon(QStringLiteral(":/logo/images/wallgrid.ico")).isNull());
    QVERIFY(QFile::exists(QStringLiteral(":/style/wallgrid_style.qss")));
}

int main(int argc, char* argv[])
{
    // The count 3 covers argv[0] plus the two arguments; the trailing nullptr ends the array as
    // argv does, and arg1 and arg2 are arrays so they give writable char* values.
    int appArgc = 3;
    char arg1[] = "";
    char arg2[] = "platformB";
    char* appArgv[] = {argv[0], arg1, arg2, nullptr};
    // Our own id, so a running Wallgrid or another test is never disturbed.
    QtSingleApplication app(QStringLiteral("tst_wallgridinit-") + QUuid::createUuid().toString(), appArgc,
                            appArgv);
    TestWallgridInit test;
    // QTest gets the real argc and argv, so its own options such as test selection still work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wallgridinit.moc"
