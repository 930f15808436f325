// The set-channels dialog against a recording SDK, with a real channel file that the
// business object's watch reads: filling at start, set with its limits, search, slide-show
// controls, reset and a republished list.
#include "stage/channeltreewt.h"
#include "invokedtest.h"
#include "messageboxcatcher.h"
#include "recordedcalls.h"
#include "recordingwall.h"
#include "stage/setcellchannelsdlg.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

namespace {

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

// `groups` groups "Group g" of `perGroup` channels "Camera g-c" each.
void publish(int groups, int perGroup, const QString& suffix = QString())
{
    QList<GroupInfo> groupList;
    QList<ChannelInfo> channels;
    for (int g = 0; g < groups; ++g) {
        const QString uid = QStringLiteral("g%1").arg(g);
        groupList << GroupInfo{uid, QStringLiteral("Group %1%2").arg(g).arg(suffix), QString()};
        for (int c = 0; c < perGroup; ++c)
            channels << ChannelInfo{QStringLiteral("dev%1").arg(g), c, QStringLiteral("Camera %1-%2%3").arg(g).arg(c).arg(suffix), uid};
    }
    auto& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    chanbook.beginWrite();
    chanbook.addAllGroups(groupList);
    chanbook.addAllChannels(channels);
    chanbook.endWrite();
}

template <typename T>
T* child(const char* name)
{
    return SetCellChannelsDlg::instance()->findChild<T*>(QLatin1String(name));
}

ChannelTreeWt* tree()
{
    return SetCellChannelsDlg::instance()->channelTree();
}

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
    void republishedListReplacesTheTreeWhileOpen();
    void unreadableListKeepsTheLastGoodTree_data();
    void unreadableListKeepsTheLastGoodTree();

private:
    QTemporaryDir m_programDir;
    QWidget m_workspace;
};

void TestSetCellChannelsDlg::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    publish(3, 4);
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    business();
    m_workspace.resize(800, 600);
    m_workspace.show();
}

void TestSetCellChannelsDlg::init()
{
    rec::clearCalls();
}

void TestSetCellChannelsDlg::startReadsTheListIntoAHiddenDialog()
{
    QVERIFY(SetCellChannelsDlg::instance());
    QVERIFY(!SetCellChannelsDlg::instance()->isVisible());
    QCOMPARE(tree()->topLevelItemCount(), 3);
    QCOMPARE(tree()->topLevelItem(2)->childCount(), 4);
    QCOMPARE(child<QLabel>("title")->text(), QObject::tr("Set Cell Channels"));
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
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 5);
    QCOMPARE(dialog, SetCellChannelsDlg::instance());
    QCOMPARE(dialog->parentWidget(), &m_workspace);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->targetScreenNumber(), 5);
    QCOMPARE(dialog->pos(), QPoint((800 - 397) / 2, (600 - 474) / 2));
    dialog->hide();
}

void TestSetCellChannelsDlg::setSendsCheckedChannels()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 3);
    QSignalSpy set(dialog, &SetCellChannelsDlg::signalScreenChannelsSet);
    child<QComboBox>("splitScreen")->setCurrentText(QStringLiteral("4"));
    checkFirstChannels(3);
    QTest::mouseClick(child<QPushButton>("setBt"), Qt::LeftButton);

    QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(2,3)")});
    const auto entries = rec::lastChannelEntries();
    QCOMPARE(int(entries.size()), 3);
    QCOMPARE(QByteArray(entries[2].channelName), QByteArray("Camera 0-2"));
    QCOMPARE(entries[2].channelNumber, 3);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 0);
    QCOMPARE(set.count(), 1);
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
    child<QCheckBox>("slideShow")->setChecked(true);
}

void TestSetCellChannelsDlg::setRefusals_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString badInterval = QObject::tr("The interval time must be %1 to %2 seconds").arg(5).arg(3600);
    QTest::newRow("none checked") << 0 << "30" << QObject::tr("Please select channels to set");
    QTest::newRow("108 go through") << 108 << "30" << "";
    QTest::newRow("109 refused") << 109 << "30" << QObject::tr("The Max  selection channels count:%1").arg(108);
    QTest::newRow("interval below range") << 2 << "3" << badInterval;
    QTest::newRow("interval empty") << 2 << "" << badInterval;
}

void TestSetCellChannelsDlg::setRefusals()
{
    QFETCH(int, channels);
    QFETCH(QString, interval);
    QFETCH(QString, message);
    publish(10, 11); // 110 channels
    business().slotDetectChannelXMLTimerTimeout();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 2);
    child<QLineEdit>("intervalTime")->setText(interval);
    checkFirstChannels(channels);
    rec::clearCalls();

    MessageBoxCatcher catcher;
    child<QPushButton>("setBt")->click();
    if (message.isEmpty()) {
        QVERIFY(catcher.texts.isEmpty());
        QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(1,%1)").arg(channels)});
        QVERIFY(!dialog->isVisible());
    } else {
        QCOMPARE(catcher.texts, QStringList{message});
        QVERIFY(recordedCalls().isEmpty());
        QVERIFY(dialog->isVisible());
        QCOMPARE(tree()->checkedChannelCount(), channels); // nothing lost
    }
    child<QLineEdit>("intervalTime")->setText(QStringLiteral("30"));
    tree()->uncheckAllItems();
    dialog->hide();
}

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

    search->clear();
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        QVERIFY(!tree()->topLevelItem(i)->isHidden());
    tree()->uncheckAllItems();
    dialog->hide();
}

void TestSetCellChannelsDlg::searchFilterSurvivesAReload()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    auto* search = child<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("camera 1-"));
    child<QPushButton>("searchBt")->click();
    // Typed but not searched for: the tree keeps showing what was searched.
    search->setText(QStringLiteral("camera 1-2"));

    QTest::qWait(20); // a modification time of its own
    publish(3, 4, QStringLiteral(" again"));
    business().slotDetectChannelXMLTimerTimeout();
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Group 0 again"));
    QVERIFY(tree()->topLevelItem(0)->isHidden());
    QVERIFY(!tree()->topLevelItem(1)->isHidden());
    QVERIFY(tree()->topLevelItem(1)->isExpanded());
    QVERIFY(!tree()->topLevelItem(1)->child(0)->isHidden());
    QVERIFY(tree()->topLevelItem(2)->isHidden());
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
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalRecoverToInitial();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 2);
    SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    child<QPushButton>("cancelBt")->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tree()->checkedChannelCount(), 2);
    tree()->uncheckAllItems();
}

void TestSetCellChannelsDlg::republishedListReplacesTheTreeWhileOpen()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    checkFirstChannels(2);
    QTest::qWait(20); // a modification time of its own
    publish(2, 3, QStringLiteral(" new"));
    business().slotDetectChannelXMLTimerTimeout();
    QVERIFY(dialog->isVisible());
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(tree()->topLevelItem(1)->child(2)->text(0), QStringLiteral("Camera 1-2 new"));
    QCOMPARE(tree()->checkedChannelCount(), 0);
    dialog->hide();
}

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

    publish(2, 3, QStringLiteral(" good"));
    business().slotDetectChannelXMLTimerTimeout();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(&m_workspace, 1);
    checkFirstChannels(2);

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
    business().slotDetectChannelXMLTimerTimeout();

    // The last good tree, as the operator left it.
    QCOMPARE(tree()->topLevelItemCount(), 2);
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
