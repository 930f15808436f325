/*
 * Exercises ServerSelectWt, a popup strip with one button per server. The tests drive
 * addServerButton, updateServerButton, removeServerButton and setCurrentServer, then read back the
 * layout order, the strip's size, pixel colours and the signal sent on a click. layoutRows turns
 * the layout into a list of texts, so each expected order reads as one literal and any row of the
 * wrong height shows up in the comparison. Each strip starts with whatever the shared business()
 * store holds when it is built. initTestCase leaves that store empty, so only builtFromTheStore
 * sees servers in it.
 */
#include "servers/serverselectwt.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "servertestdata.h"

#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;

namespace {

// The strip's layout from top to bottom: button texts, "-" for a separator.
QStringList layoutRows(const ServerSelectWt& strip)
{
    // Walks the layout items in order. A button gives its text, plus a marker if it is not exactly
    // 30 pixels tall. A widget with the splitWt flag that is exactly 1 pixel tall gives "-".
    // Anything else gives "?", so a misplaced or malformed row changes the compared list instead
    // of being skipped.
    QStringList rows;
    for (int i = 0; i < strip.layout()->count(); ++i) {
        QWidget* widget = strip.layout()->itemAt(i)->widget();
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            rows << button->text();
            if (button->minimumHeight() != 30 || button->maximumHeight() != 30)
                rows << QStringLiteral("(wrong height)");
        } else if (widget->property("splitWt").toBool() && widget->minimumHeight() == 1
                   && widget->maximumHeight() == 1) {
            rows << QStringLiteral("-");
        } else {
            rows << QStringLiteral("?");
        }
    }
    return rows;
}

} // namespace

class TestServerSelectWt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyStrip();
    void addKeepsNameOrderWithSeparators();
    void renameMovesButton();
    void removeKeepsSeparatorsBetweenButtons();
    void clickHidesThenAnnounces();
    void naturalNameOrder_data();
    void naturalNameOrder();
    void currentServerIsMarked();
    void builtFromTheStore(); // last: it fills the store the others start from

private:
    QTemporaryDir m_programDir;
};

void TestServerSelectWt::initTestCase()
{
    QVERIFY(m_programDir.isValid());
    // Making the fresh temporary folder the current directory, then requiring business() to report
    // no servers, gives every test a known empty store; a failure here stops the whole run.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QCOMPARE(business().serverCount(), 0);
}

void TestServerSelectWt::emptyStrip()
{
    ServerSelectWt strip;
    // The strip is a Qt::Popup window; with no servers it has no layout items and a height of
    // zero.
    QVERIFY(strip.windowFlags().testFlag(Qt::Popup));
    QCOMPARE(strip.layout()->count(), 0);
    QCOMPARE(strip.height(), 0);
}

void TestServerSelectWt::addKeepsNameOrderWithSeparators()
{
    ServerSelectWt strip;
    strip.resize(150, strip.height());
    for (const QString name : { "b", "a", "c" })
        strip.addServerButton(makeServer(name, QString()));
    QCOMPARE(layoutRows(strip), (QStringList{ "a", "-", "b", "-", "c" }));
    // Three 30-pixel buttons and two 1-pixel separators give 3 × 30 + 2 × 1 = 92, so the height is
    // exactly the sum of the rows with no spacing or margins, while the width set by resize is
    // kept.
    QCOMPARE(strip.height(), 92);
    QCOMPARE(strip.width(), 150);

    strip.addServerButton(makeServer(QStringLiteral("b"), QString())); // name already shown
    QCOMPARE(layoutRows(strip), (QStringList{ "a", "-", "b", "-", "c" }));
    // The second "b" is ignored outright: there are still three buttons, not a hidden fourth.
    QCOMPARE(strip.findChildren<QPushButton*>().size(), 3);
    QCOMPARE(strip.height(), 92);

    auto* button = qobject_cast<QPushButton*>(strip.layout()->itemAt(0)->widget());
    // Item 0 is the first button; besides its text it must carry the serverSelButton flag and a
    // non-empty uid under serverUidProperty.
    QVERIFY(button->property("serverSelButton").toBool());
    QVERIFY(!button->property(ServerSelectWt::serverUidProperty).toString().isEmpty());
}

void TestServerSelectWt::naturalNameOrder_data()
{
    // Digit runs compare by value, so "Server 2" < "Server 3" < "Server 10". "Wall 2a" and "Wall
    // 2b" tie on 2 and are then decided by the letter, and both come before 12. Letter case never
    // decides the order, and "Hall 010" comes after "Hall 9" because 10 > 9.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("numbers by value") << QStringList{"Server 10", "Server 3", "Server 2"}
                                      << QStringList{"Server 2", "-", "Server 3", "-", "Server 10"};
    QTest::newRow("text, then number, then text") << QStringList{"Wall 2b", "wall 12", "Wall 2a"}
                                                  << QStringList{"Wall 2a", "-", "Wall 2b", "-", "wall 12"};
    QTest::newRow("case does not order") << QStringList{"c", "B", "a"} << QStringList{"a", "-", "B", "-", "c"};
    QTest::newRow("leading zeros") << QStringList{"Hall 010", "Hall 9", "Hall 0"}
                                   << QStringList{"Hall 0", "-", "Hall 9", "-", "Hall 010"};
}

void TestServerSelectWt::naturalNameOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);
    // A fresh strip per data row, so each row's names go into an empty layout.
    ServerSelectWt strip;
    for (const QString& name : added)
        strip.addServerButton(makeServer(name, QString()));
    QCOMPARE(layoutRows(strip), shown);
}

// The server the workspace shows stands out from the others, also after a rename.
void TestServerSelectWt::currentServerIsMarked()
{
    ServerSelectWt strip;
    strip.resize(150, strip.height());
    const MatrixServerInfo b = makeServer(QStringLiteral("b"), QString());
    for (const MatrixServerInfo& server : {makeServer(QStringLiteral("a"), QString()), b,
                                           makeServer(QStringLiteral("c"), QString())})
        strip.addServerButton(server);
    strip.setCurrentServer(QStringLiteral("b"));
    strip.show();
    // Rows are 31 pixels apart (a 30-pixel button plus a 1-pixel separator), and +15 lands
    // mid-button at x 20: row 0 is sampled at y 15, row 1 at 46, row 2 at 77.
    const auto colourAt = [&strip](int row) {
        strip.layout()->activate(); // the buttons where the layout puts them now
        return strip.grab().toImage().pixel(20, row * 31 + 15);
    };
    // "b" is at row 1, so rows 0 and 2 must look alike and row 1 must differ from them.
    QCOMPARE(colourAt(0), colourAt(2));
    QVERIFY(colourAt(1) != colourAt(0));

    MatrixServerInfo renamed = b;
    renamed.serverName = QStringLiteral("d");
    // Renaming b to d moves its button to row 2; the mark then depends on the name given to
    // setCurrentServer, not on the uid.
    strip.updateServerButton(renamed);
    QVERIFY(colourAt(2) == colourAt(0)); // "d" is no longer the current name
    strip.setCurrentServer(QStringLiteral("d"));
    QVERIFY(colourAt(2) != colourAt(0));
}

void TestServerSelectWt::builtFromTheStore()
{
    business().addServer(makeServer(QStringLiteral("west"), QStringLiteral("10.0.0.2")));
    business().addServer(makeServer(QStringLiteral("east"), QStringLiteral("10.0.0.1")));
    // The strip lists the store's two servers sorted by name, not by the order they were added,
    // and 2 × 30 + 1 = 61.
    ServerSelectWt strip;
    QCOMPARE(layoutRows(strip), (QStringList{ "east", "-", "west" }));
    QCOMPARE(strip.height(), 61);
}

void TestServerSelectWt::renameMovesButton()
{
    ServerSelectWt strip;
    const MatrixServerInfo a = makeServer(QStringLiteral("a"), QString());
    strip.addServerButton(a);
    strip.addServerButton(makeServer(QStringLiteral("b"), QString()));
    strip.addServerButton(makeServer(QStringLiteral("c"), QString()));

    MatrixServerInfo renamed = a;
    renamed.serverName = QStringLiteral("z");
    // The update is matched by uid, so the button for "a" takes the text "z" and moves to the end
    // of the order.
    strip.updateServerButton(renamed);
    QCOMPARE(layoutRows(strip), (QStringList{ "b", "-", "c", "-", "z" }));

    // The renamed button answers to its new name.
    strip.removeServerButton(QStringLiteral("z"));
    QCOMPARE(layoutRows(strip), (QStringList{ "b", "-", "c" }));

    // An unknown uid changes nothing.
    strip.updateServerButton(makeServer(QStringLiteral("q"), QString()));
    QCOMPARE(layoutRows(strip), (QStringList{ "b", "-", "c" }));
    // The height still matches two buttons and one separator.
    QCOMPARE(strip.height(), 61);
}

void TestServerSelectWt::removeKeepsSeparatorsBetweenButtons()
{
    ServerSelectWt strip;
    for (const QString name : { "a", "b", "c" })
        strip.addServerButton(makeServer(name, QString()));

    // An unknown name is ignored.
    strip.removeServerButton(QStringLiteral("unknown"));
    QCOMPARE(layoutRows(strip), (QStringList{ "a", "-", "b", "-", "c" }));

    strip.removeServerButton(QStringLiteral("c")); // the last one: no line may trail
    QCOMPARE(layoutRows(strip), (QStringList{ "a", "-", "b" }));
    QCOMPARE(strip.height(), 61);

    // Removing the first button also drops the separator after it, leaving one 30-pixel button.
    strip.removeServerButton(QStringLiteral("a"));
    QCOMPARE(layoutRows(strip), (QStringList{ "b" }));
    QCOMPARE(strip.height(), 30);

    strip.removeServerButton(QStringLiteral("b"));
    // With the last button gone, the layout is empty and the height returns to zero.
    QCOMPARE(strip.layout()->count(), 0);
    QCOMPARE(strip.height(), 0);

    // Deleted widgets are gone once the event loop has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(strip.findChildren<QPushButton*>().size(), 0);
}

void TestServerSelectWt::clickHidesThenAnnounces()
{
    // The strip is a popup, so its parent window is shown first, and the test waits until the
    // strip is exposed so the click reaches it.
    QWidget owner;
    auto* strip = new ServerSelectWt(&owner);
    strip->addServerButton(makeServer(QStringLiteral("alpha"), QString()));
    strip->addServerButton(makeServer(QStringLiteral("beta"), QString()));
    strip->resize(120, strip->height());
    owner.show();
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip));

    bool visibleAtSignal = true;
    QString announced;
    // The handler records whether the strip was visible at the moment the signal arrives, which
    // shows that it hides before announcing the chosen name.
    auto connection = connect(&ZOCOMMON::ZoSingleton<WallgridSignals>::_instance(),
                              &WallgridSignals::signalServerSelChanged, this,
                              [&](const QString& name) {
                                  visibleAtSignal = strip->isVisible();
                                  announced = name;
                              });
    // Item 2 is "beta", because item 0 is "alpha" and item 1 is the separator between them.
    auto* beta = qobject_cast<QPushButton*>(strip->layout()->itemAt(2)->widget());
    QTest::mouseClick(beta, Qt::LeftButton);
    // Disconnecting here keeps the lambda, which captures locals by reference, from running after
    // they are gone.
    disconnect(connection);

    QCOMPARE(announced, QStringLiteral("beta"));
    QVERIFY(!visibleAtSignal);
    QVERIFY(strip->isHidden());
}

QTEST_MAIN(TestServerSelectWt)
#include "tst_serverselectwt.moc"
