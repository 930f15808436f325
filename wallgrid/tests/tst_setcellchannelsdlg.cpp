// The set-channels dialog against a recording SDK, with a real channel file that the
// business object's watch reads: filling at start, set with its limits, search, slide-show
// controls, reset and a republished list.
#include "stage/channeltreewt.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "invokedtest.h"
#include "messageboxcatcher.h"
#include "recordedcalls.h"
#include "recordingwall.h"
#include "stage/setcellchannelsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

namespace {

// `groups` groups "Group g" of `perGroup` channels "Camera g-c" each.
QList<GroupInfo> groupList(int groups, const QString& suffix = QString())
{
    // Builds `groups` group entries with uid "g<g>" and name "Group <g><suffix>". For example,
    // groupList(2, " new") gives g0 "Group 0 new" and g1 "Group 1 new", whose uids match the group
    // field that channelList gives its channels.
    QList<GroupInfo> list;
    for (int g = 0; g < groups; ++g)
        list << GroupInfo{QStringLiteral("g%1").arg(g), QStringLiteral("Group %1%2").arg(g).arg(suffix), QString()};
    return list;
}

// Builds groups × perGroup channels in group order; each has device id `device` plus the group
// number, channel index c and group uid "g<g>". So channelList(2, 3) yields dev0 indexes 0..2 and
// then dev1 indexes 0..2, and passing "cam" keeps names and indexes but changes every device id.
QList<ChannelInfo> channelList(int groups, int perGroup, const QString& suffix = QString(),
                               const QString& device = QStringLiteral("dev"))
{
    QList<ChannelInfo> channels;
    for (int g = 0; g < groups; ++g) {
        for (int c = 0; c < perGroup; ++c)
            channels << ChannelInfo{device + QString::number(g), c,
                                    QStringLiteral("Camera %1-%2%3").arg(g).arg(c).arg(suffix), QStringLiteral("g%1").arg(g)};
    }
    return channels;
}

// Replaces the published list through the Chanbook singleton between beginWrite and endWrite. The
// dialog only sees the new list after a reload, either through the business watch's timer slot or
// a direct call to reloadChannelTree.
void publish(const QList<GroupInfo>& groupList, const QList<ChannelInfo>& channels)
{
    auto& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    chanbook.beginWrite();
    chanbook.addAllGroups(groupList);
    chanbook.addAllChannels(channels);
    chanbook.endWrite();
}

// Shorthand that pairs groupList and channelList with the same count and suffix, so every
// channel's group uid names a published group.
void publish(int groups, int perGroup, const QString& suffix = QString())
{
    publish(groupList(groups, suffix), channelList(groups, perGroup, suffix));
}

// Looks up a widget of the singleton dialog by object name; findChild gives null when no child has
// that type and name.
template <typename T>
T* child(const char* name)
{
    return SetCellChannelsDlg::instance()->findChild<T*>(QLatin1String(name));
}

ChannelTreeWt* tree()
{
    return SetCellChannelsDlg::instance()->channelTree();
}

// Ticks the first `count` channel items in the iterator's pre-order walk and skips group items.
// With four channels per group, checkFirstChannels(3) ticks Camera 0-0 to 0-2; a count above the
// channel total ticks them all, and 0 ticks none.
void checkFirstChannels(int count)
{
    int checked = 0;
    for (QTreeWidgetItemIterator it(tree()); *it && checked < count; ++it) {
        if ((*it)->type() == ChannelTreeWt::ChannelItem) {
            (*it)->setCheckState(0, Qt::Checked);
            ++checked;
        }
    }
}

} // namespace

// All tests share one dialog singleton, so each test undoes its ticks, filters and settings before
// returning.
class TestSetCellChannelsDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startReadsTheListIntoAHiddenDialog();
    void openCentresTheDialogOnItsParent();
    void setSendsCheckedChannels();
    void setRefusals_data();
    void setRefusals();
    void searchFiltersOnReturnAndButton();
    void searchFilterSurvivesAReload();
    void slideShowControlsFollowTheCheckBox();
    void resetHidesTheDialogAndKeepsCheckMarks();
    void tickedCountShowsBesideSet();
    void staysInsideItsParentAfterResizes_data();
    void staysInsideItsParentAfterResizes();
    void republishKeepsTheMarksOfListedChannels_data();
    void republishKeepsTheMarksOfListedChannels();
    void unreadableListKeepsTheLastGoodTree_data();
    void unreadableListKeepsTheLastGoodTree();

private:
    // Made the current directory in initTestCase, so the relative WallgridDB folder lands inside
    // it.
    QTemporaryDir m_programDir;
    // Parent the dialog opens in; the centring arithmetic and later tests expect its 800 × 600
    // size, so the resizing test puts that size back.
    QWidget m_workspace;
};

void TestSetCellChannelsDlg::initTestCase()
{
    // The working directory must change before anything touches WallgridDB, which is created
    // relative to it.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    // The 3 groups × 4 channels are published before business() starts, and the reloader is
    // registered before it too, because the start does one reload that fills the dialog's tree;
    // startReadsTheListIntoAHiddenDialog counts 3 groups without any reload of its own.
    publish(3, 4);
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    business();
    m_workspace.resize(800, 600);
    m_workspace.show();
}

void TestSetCellChannelsDlg::init()
{
    // Clears the recording SDK's log so that each test compares only the calls it caused.
    rec::clearCalls();
}

void TestSetCellChannelsDlg::startReadsTheListIntoAHiddenDialog()
{
    QVERIFY(SetCellChannelsDlg::instance());
    QVERIFY(!SetCellChannelsDlg::instance()->isVisible());
    QCOMPARE(tree()->topLevelItemCount(), 3);
    QCOMPARE(tree()->topLevelItem(2)->childCount(), 4);
    QCOMPARE(child<QLabel>("title")->text(), QObject::tr("Set Cell Channels"));
    // Defaults: the slide show is ticked and the interval text is "30", which the Set test then
    // sends as its interval.
    QCOMPARE(child<QCheckBox>("slideShow")->isChecked(), true);
    QCOMPARE(child<QLineEdit>("intervalTime")->text(), QStringLiteral("30"));
    // Every split a screen can have, so the box can start at the screen's own.
    QStringList splits;
    for (int i = 0; i < child<QComboBox>("splitScreen")->count(); ++i)
        splits << child<QComboBox>("splitScreen")->itemText(i);
    QCOMPARE(splits, (QStringList{"1", "4", "9", "16", "25", "36"}));
}

void TestSetCellChannelsDlg::openCentresTheDialogOnItsParent()
{
    // Every call returns the same singleton, re-parented to the given widget and holding the
    // target screen.
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 5);
    QCOMPARE(dialog, SetCellChannelsDlg::instance());
    QCOMPARE(dialog->parentWidget(), &m_workspace);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->targetScreenNumber(), 5);
    // Centred on the 800 × 600 parent with integer halves: ((800 − 397) / 2, (600 − 474) / 2) is
    // (201, 63). The 397 × 474 is the dialog's own size, which staysInsideItsParentAfterResizes
    // also expects.
    QCOMPARE(dialog->pos(), QPoint((800 - 397) / 2, (600 - 474) / 2));
    dialog->hide();
}

void TestSetCellChannelsDlg::setSendsCheckedChannels()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 3);
    QSignalSpy set(dialog, &SetCellChannelsDlg::signalScreenChannelsSet);
    // Split 4 is picked so that the signal's third argument shows the slide show's window count.
    child<QComboBox>("splitScreen")->setCurrentText(QStringLiteral("4"));
    checkFirstChannels(3);
    QTest::mouseClick(child<QPushButton>("setBt"), Qt::LeftButton);

    // Screen 3 reaches the SDK as index 2 with 3 channels. The third entry is Camera 0-2, with
    // channel number 3, which is its channel index 2 plus one.
    QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(2,3)")});
    const auto entries = rec::lastChannelEntries();
    QCOMPARE(int(entries.size()), 3);
    QCOMPARE(QByteArray(entries[2].channelName), QByteArray("Camera 0-2"));
    QCOMPARE(entries[2].channelNumber, 3);
    // A successful Set hides the dialog and clears every tick, so the next opening starts empty.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 0);
    QCOMPARE(set.count(), 1);
    // The signal's arguments are the screen number, the channels, the slide-show window count and
    // the interval.
    QCOMPARE(set.first().at(0).toInt(), 3);
    QCOMPARE(set.first().at(1).value<QList<ChannelInfo>>().size(), 3);
    QCOMPARE(set.first().at(2).toInt(), 4);  // slide show with 4 windows
    QCOMPARE(set.first().at(3).toInt(), 30); // every 30 s

    // Without "Slide Show" nothing but the channels is asked for.
    SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    child<QCheckBox>("slideShow")->setChecked(false);
    checkFirstChannels(1);
    child<QPushButton>("setBt")->click();
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.last().at(2).toInt(), 0);
    // Re-ticked because the checkbox state lives on in the singleton, and the other tests expect
    // the slide show on.
    child<QCheckBox>("slideShow")->setChecked(true);
}

// Each row ticks `channels` channels on screen 2 with the given interval text. It expects either
// exactly that one message or, when the message is empty, the SDK call.
void TestSetCellChannelsDlg::setRefusals_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message"); // empty: accepted

    // Interval texts outside 5 to 3600 seconds get this message; "3" is below the range, and ""
    // holds no number at all.
    const QString badInterval = QObject::tr("The interval time must be %1 to %2 seconds").arg(5).arg(3600);
    QTest::newRow("none checked") << 0 << "30" << QObject::tr("Please select channels to set");
    // 108 is the highest accepted count. One more is refused, and the ticked count is appended on
    // a second line.
    QTest::newRow("108 go through") << 108 << "30" << "";
    // It says how many are ticked: ticks in collapsed groups are easy to miss.
    QTest::newRow("109 refused") << 109 << "30"
                                 << QObject::tr("The Max  selection channels count:%1").arg(108) + "\n"
                                        + QObject::tr("Ticked: %1").arg(109);
    QTest::newRow("interval below range") << 2 << "3" << badInterval;
    QTest::newRow("interval empty") << 2 << "" << badInterval;
}

void TestSetCellChannelsDlg::setRefusals()
{
    QFETCH(int, channels);
    QFETCH(QString, interval);
    QFETCH(QString, message);
    // Ten groups of eleven give 110 channels, enough for the 109-tick row. Calling the timer slot
    // reloads the tree at once instead of waiting for the watch.
    publish(10, 11); // 110 channels
    business().slotDetectChannelXMLTimerTimeout();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 2);
    child<QLineEdit>("intervalTime")->setText(interval);
    checkFirstChannels(channels);
    // Cleared after the setup so that the comparison sees only what the Set click sent.
    rec::clearCalls();

    // Collects the texts of message boxes raised during the click, for comparison with the row's
    // message.
    MessageBoxCatcher catcher;
    child<QPushButton>("setBt")->click();
    if (message.isEmpty()) {
        QVERIFY(catcher.texts.isEmpty());
        // Screen 2 reaches the SDK as index 1, followed by the number of entries sent.
        QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(1,%1)").arg(channels)});
        QVERIFY(!dialog->isVisible());
    } else {
        QCOMPARE(catcher.texts, QStringList{message});
        QVERIFY(recordedCalls().isEmpty());
        QVERIFY(dialog->isVisible());
        QCOMPARE(tree()->checkedChannelCount(), channels); // nothing lost
    }
    // Restores the interval, the ticks and the visibility, which the shared dialog would otherwise
    // carry into the next row and test.
    child<QLineEdit>("intervalTime")->setText(QStringLiteral("30"));
    tree()->uncheckAllItems();
    dialog->hide();
}

// Filtering matches without regard to case: "CAMERA 1-" finds "Camera 1-0", and "group 2" keeps
// Group 2 shown. A group with no match is hidden.
void TestSetCellChannelsDlg::searchFiltersOnReturnAndButton()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    auto* search = child<QLineEdit>("searchEdit");
    checkFirstChannels(1);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("CAMERA 1-"));
    QVERIFY(!tree()->topLevelItem(0)->isHidden()); // typing alone does not filter
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(tree()->topLevelItem(0)->isHidden());
    QVERIFY(!tree()->topLevelItem(1)->isHidden());
    QVERIFY(dialog->isVisible());        // Return searched; it did not press "Set"
    QVERIFY(recordedCalls().isEmpty());

    search->setText(QStringLiteral("group 2"));
    child<QPushButton>("searchBt")->click();
    QVERIFY(tree()->topLevelItem(1)->isHidden());
    QVERIFY(!tree()->topLevelItem(2)->isHidden());

    // Clearing the field alone brings every group back, unlike typing, which waits for Return or
    // the button.
    search->clear();
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        QVERIFY(!tree()->topLevelItem(i)->isHidden());
    tree()->uncheckAllItems();
    dialog->hide();
}

// A reload re-applies the last searched text, not what sits in the field. After "camera 1-" was
// searched and "camera 1-2" typed, the renamed tree shows only group 1, expanded with its channels
// visible.
void TestSetCellChannelsDlg::searchFilterSurvivesAReload()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    auto* search = child<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("camera 1-"));
    child<QPushButton>("searchBt")->click();
    // Typed but not searched for: the tree keeps showing what was searched.
    search->setText(QStringLiteral("camera 1-2"));

    QTest::qWait(20); // a modification time of its own
    // Republished under new names ("Group 0 again") so the test can see that the tree was rebuilt,
    // not merely left alone.
    publish(3, 4, QStringLiteral(" again"));
    business().slotDetectChannelXMLTimerTimeout();
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Group 0 again"));
    QVERIFY(tree()->topLevelItem(0)->isHidden());
    QVERIFY(!tree()->topLevelItem(1)->isHidden());
    QVERIFY(tree()->topLevelItem(1)->isExpanded());
    QVERIFY(!tree()->topLevelItem(1)->child(0)->isHidden());
    QVERIFY(tree()->topLevelItem(2)->isHidden());
    // The reload leaves the typed text in the field as it was.
    QCOMPARE(search->text(), QStringLiteral("camera 1-2"));

    // Cleared, the next reload shows everything.
    search->clear();
    QTest::qWait(20);
    publish(3, 4);
    business().slotDetectChannelXMLTimerTimeout();
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        QVERIFY(!tree()->topLevelItem(i)->isHidden());
    dialog->hide();
}

void TestSetCellChannelsDlg::slideShowControlsFollowTheCheckBox()
{
    // Unticking the slide show disables its interval and split controls. The test ends with it
    // ticked because the dialog is shared.
    auto* slideShow = child<QCheckBox>("slideShow");
    slideShow->setChecked(false);
    QVERIFY(!child<QLineEdit>("intervalTime")->isEnabled());
    QVERIFY(!child<QComboBox>("splitScreen")->isEnabled());
    slideShow->setChecked(true);
    QVERIFY(child<QLineEdit>("intervalTime")->isEnabled());
    QVERIFY(child<QComboBox>("splitScreen")->isEnabled());
}

void TestSetCellChannelsDlg::resetHidesTheDialogAndKeepsCheckMarks()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    checkFirstChannels(2);
    // The hub's recover-to-initial signal hides the dialog as Cancel does, and neither clears the
    // ticks, unlike a successful Set.
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalRecoverToInitial();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 2);
    SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    child<QPushButton>("cancelBt")->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 2);
    // Unticked for the tests that follow, which count ticks from zero.
    tree()->uncheckAllItems();
}

// Each row opens the dialog in one window size, moves it, then resizes the window. In the first
// row, a 397 × 474 dialog at (1150, 500) would reach x 1547 and y 974 in an 800 × 600 window, so
// it must be moved back in. The last two rows make the window lower or narrower than the dialog,
// so it must also shrink.
void TestSetCellChannelsDlg::staysInsideItsParentAfterResizes_data()
{
    QTest::addColumn<QSize>("openedIn");
    QTest::addColumn<QPoint>("movedTo"); // where the operator dragged it, in the parent
    QTest::addColumn<QSize>("resizedTo");
    QTest::newRow("restored from a large window") << QSize(1600, 1000) << QPoint(1150, 500) << QSize(800, 600);
    QTest::newRow("dragged half out, then a small resize") << QSize(800, 600) << QPoint(600, 300) << QSize(790, 590);
    QTest::newRow("window lower than the dialog") << QSize(1600, 1000) << QPoint(600, 263) << QSize(900, 380);
    QTest::newRow("window narrower than the dialog") << QSize(1600, 1000) << QPoint(600, 263) << QSize(300, 700);
}

void TestSetCellChannelsDlg::staysInsideItsParentAfterResizes()
{
    QFETCH(QSize, openedIn);
    QFETCH(QPoint, movedTo);
    QFETCH(QSize, resizedTo);
    m_workspace.resize(openedIn);
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    dialog->move(movedTo);
    m_workspace.resize(resizedTo);
    QVERIFY(m_workspace.rect().contains(dialog->geometry()));
    // "Set" and "Cancel" are whole and inside the window.
    for (const char* name : {"setBt", "cancelBt"}) {
        auto* button = child<QPushButton>(name);
        // The button's top-left corner, mapped into the parent's coordinates and taken with the
        // button's size, gives its rectangle in the parent even though it is nested in the
        // dialog's layouts.
        const QRect inParent(button->mapTo(&m_workspace, QPoint(0, 0)), button->size());
        QVERIFY2(m_workspace.rect().contains(inParent), name);
        // Shrinking must neither hide a button nor squeeze it below its minimum height.
        QVERIFY2(button->isVisible() && button->height() >= button->minimumHeight(), name);
    }
    // Room again: the dialog takes its own size back.
    m_workspace.resize(openedIn);
    // Once the window grows back, the full 397 × 474 returns instead of the reduced size.
    QCOMPARE(dialog->size(), QSize(397, 474));
    dialog->hide();
    // Puts the workspace back to the 800 × 600 that the other tests assume.
    m_workspace.resize(800, 600);
}

// The label counts visible ticked channels. Ticking group 1 ticks its four channels (4); unticking
// one leaves 3 and the group partly checked; filtering to "Camera 1-1" hides the other two ticked
// channels, giving 1.
void TestSetCellChannelsDlg::tickedCountShowsBesideSet()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    auto* count = child<QLabel>("checkedCountLabel");
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(0));
    tree()->topLevelItem(1)->setCheckState(0, Qt::Checked); // a group of 4
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(4));
    tree()->topLevelItem(1)->child(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(3));
    QCOMPARE(tree()->topLevelItem(1)->checkState(0), Qt::PartiallyChecked);
    // What "Set" would send: hidden channels do not count.
    tree()->filterChannelTree(QStringLiteral("Camera 1-1"));
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(1));
    tree()->filterChannelTree(QString());
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(3));
    // The label also follows uncheckAllItems, not only clicks.
    tree()->uncheckAllItems();
    QCOMPARE(count->text(), QObject::tr("Ticked: %1").arg(0));
    dialog->hide();
}

// Two groups of three channels are published, and the first two channels (Camera 0-0 and 0-1) are
// ticked; each row then publishes another list. Ticks follow the device id and channel index, not
// the names: renamed channels keep them, while the "other devices" row, whose ids start "cam"
// instead of "dev", loses them all. Dropping Camera 0-0 leaves 0-1 ticked and 0-2 not, so group 0
// is partly checked; with only 0-0 and 0-1 left, both ticked, it is fully checked.
void TestSetCellChannelsDlg::republishKeepsTheMarksOfListedChannels_data()
{
    QTest::addColumn<QList<GroupInfo>>("groups");
    QTest::addColumn<QList<ChannelInfo>>("channels");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("ticked"); // the texts of the ticked channels afterwards
    QTest::addColumn<int>("firstGroupState");

    QTest::newRow("the same list") << groupList(2) << channelList(2, 3) << false
                                   << QStringList{"Camera 0-0", "Camera 0-1"} << int(Qt::PartiallyChecked);
    QTest::newRow("renamed") << groupList(2, " new") << channelList(2, 3, " new") << true
                             << QStringList{"Camera 0-0 new", "Camera 0-1 new"} << int(Qt::PartiallyChecked);
    QTest::newRow("a ticked channel gone") << groupList(2) << channelList(2, 3).mid(1) << true
                                           << QStringList{"Camera 0-1"} << int(Qt::PartiallyChecked);
    QTest::newRow("the ticked ones all that is left") << groupList(1) << channelList(1, 2) << true
                                                      << QStringList{"Camera 0-0", "Camera 0-1"} << int(Qt::Checked);
    QTest::newRow("other devices") << groupList(2) << channelList(2, 3, QString(), "cam") << true << QStringList()
                                   << int(Qt::Unchecked);
}

void TestSetCellChannelsDlg::republishKeepsTheMarksOfListedChannels()
{
    QFETCH(QList<GroupInfo>, groups);
    QFETCH(QList<ChannelInfo>, channels);
    QFETCH(bool, changed);
    QFETCH(QStringList, ticked);
    QFETCH(int, firstGroupState);
    // The baseline list is reloaded directly, so each row starts from the same tree whatever the
    // previous test or row left.
    publish(groupList(2), channelList(2, 3));
    SetCellChannelsDlg::reloadChannelTree();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    checkFirstChannels(2);
    // Kept to show that an unchanged list leaves the very same items in place.
    QTreeWidgetItem* firstChannel = tree()->topLevelItem(0)->child(0);

    QTest::qWait(20); // a modification time of its own
    publish(groups, channels);
    // reloadChannelTree reports whether the tree was rebuilt; an identical list gives false.
    QCOMPARE(SetCellChannelsDlg::reloadChannelTree(), changed);
    QVERIFY(dialog->isVisible());
    if (!changed)
        QCOMPARE(tree()->topLevelItem(0)->child(0), firstChannel); // untouched
    QStringList texts;
    for (const ChannelInfo& channel : tree()->checkedChannels())
        texts << channel.channelName;
    QCOMPARE(texts, ticked);
    QCOMPARE(int(tree()->topLevelItem(0)->checkState(0)), firstGroupState);
    // The label matches the ticks carried over by the reload, without any click.
    QCOMPARE(child<QLabel>("checkedCountLabel")->text(), QObject::tr("Ticked: %1").arg(ticked.size()));
    tree()->uncheckAllItems();
    dialog->hide();
}

// The rows remove the channel file, cut it off inside an element, or fill it with bytes that are
// not XML.
void TestSetCellChannelsDlg::unreadableListKeepsTheLastGoodTree_data()
{
    QTest::addColumn<QByteArray>("contents"); // of the file that replaces the list; none: removed
    QTest::newRow("list removed") << QByteArray();
    QTest::newRow("list cut short") << QByteArray("<?xml version=\"1.0\"?><ChannelTree><Group groupUid=\"g0\"");
    QTest::newRow("not XML") << QByteArray("\x89PNG\r\n");
}

void TestSetCellChannelsDlg::unreadableListKeepsTheLastGoodTree()
{
    QFETCH(QByteArray, contents);

    // The " good" suffix marks the tree loaded here, so the checks below can tell it apart from
    // anything loaded later.
    publish(2, 3, QStringLiteral(" good"));
    business().slotDetectChannelXMLTimerTimeout();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    checkFirstChannels(2);

    // The same path that the business watch reads.
    QFile file(WallgridBusiness::channelFile);
    if (contents.isEmpty()) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // A modification time the watch has not seen, however fast the test runs.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
    }
    // The watch notices the change (channelFileWatchReloadsOncePerChange shows that a removal
    // counts too), and the reload that follows must leave the tree as it was.
    business().slotDetectChannelXMLTimerTimeout();

    // The last good tree, as the operator left it.
    QCOMPARE(tree()->topLevelItemCount(), 2);
    // Both groups, the second one's third channel under its " good" name, and both ticks are still
    // there.
    QCOMPARE(tree()->topLevelItem(1)->child(2)->text(0), QStringLiteral("Camera 1-2 good"));
    QCOMPARE(tree()->checkedChannelCount(), 2);
    tree()->uncheckAllItems();
    dialog->hide();
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestSetCellChannelsDlg>(argc, argv);
}
#include "tst_setcellchannelsdlg.moc"
