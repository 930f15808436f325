// The channel tree on its own: building from groups and channels, the check-box rules,
// the search filter and what it hands back as checked channels.
#include "stage/channeltreewt.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace WALLGRID;

namespace {

GroupInfo group(const QString& uid, const QString& name, const QString& parent = QString())
{
    return GroupInfo{uid, name, parent};
}

ChannelInfo channel(const QString& device, int index, const QString& name, const QString& groupUid)
{
    return ChannelInfo{device, index, name, groupUid};
}

// 北京 (bj) > 海淀 (hd) > 中关村 (zgc); 上海 (sh) at top level; a group whose parent is
// unknown; channels in each, and one whose group is unknown.
void fill(ChannelTreeWt& tree)
{
    tree.addChannelGroups({group("zgc", "中关村", "hd"), group("bj", "北京"), group("hd", "海淀", "bj"),
                           group("sh", "上海"), group("lost", "Lost group", "nowhere")});
    tree.addChannels({channel("dev1", 0, "Gate CAM", "bj"), channel("dev1", 1, "Lobby", "bj"),
                      channel("dev2", 0, "Library cam", "hd"), channel("dev3", 0, "Campus east", "zgc"),
                      channel("dev3", 1, "Campus west", "zgc"), channel("dev4", 0, "Bund", "sh"),
                      channel("dev5", 0, "Loose", "unknown"), channel("dev6", 0, "In lost group", "lost")});
}

QTreeWidgetItem* item(ChannelTreeWt& tree, const QString& text)
{
    const auto found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

// Checks an item the way a click on its box does.
void check(ChannelTreeWt& tree, const QString& text, Qt::CheckState state = Qt::Checked)
{
    QTreeWidgetItem* target = item(tree, text);
    QVERIFY2(target, qPrintable(text));
    target->setCheckState(0, state);
}

QStringList checkedTexts(ChannelTreeWt& tree, Qt::CheckState state = Qt::Checked)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->checkState(0) == state)
            texts << (*it)->text(0);
    }
    return texts;
}

QStringList shownTexts(ChannelTreeWt& tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if (!(*it)->isHidden())
            texts << (*it)->text(0);
    }
    return texts;
}

} // namespace

class TestChannelTreeWt : public QObject
{
    Q_OBJECT

private slots:
    void buildsGroupsAndChannels();
    void checkRules_data();
    void checkRules();
    void filter_data();
    void filter();
    void checkedChannelsRebuildRecords();
    void hiddenChannelsAreNeitherCountedNorReturned();
    void uncheckAllAndClear();
    void malformedGroupsDoNotBreakTheTree();
    void longNamesShowWholeInTheirToolTip();
    void emojiInNamesIsDrawn();
};

void TestChannelTreeWt::buildsGroupsAndChannels()
{
    ChannelTreeWt tree;
    fill(tree);
    QCOMPARE(tree.topLevelItemCount(), 3); // 北京, 上海, Loose
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("北京"));
    QCOMPARE(tree.topLevelItem(1)->text(0), QStringLiteral("上海"));
    QCOMPARE(tree.topLevelItem(2)->text(0), QStringLiteral("Loose"));
    QTreeWidgetItem* zgc = item(tree, "中关村");
    QVERIFY(zgc);
    QCOMPARE(zgc->parent(), item(tree, "海淀"));
    QCOMPARE(item(tree, "海淀")->parent(), item(tree, "北京"));
    QCOMPARE(zgc->type(), int(ChannelTreeWt::GroupItem));
    QCOMPARE(zgc->data(0, Qt::UserRole).toString(), QStringLiteral("zgc"));
    QTreeWidgetItem* campus = item(tree, "Campus west");
    QCOMPARE(campus->type(), int(ChannelTreeWt::ChannelItem));
    QCOMPARE(campus->parent(), zgc);
    QCOMPARE(campus->data(0, Qt::UserRole).toString(), QStringLiteral("zgc;dev3;1"));
    QCOMPARE(campus->checkState(0), Qt::Unchecked);
    // A group with an unknown parent is not shown, and neither are its channels.
    QVERIFY(!item(tree, "Lost group"));
    QVERIFY(!item(tree, "In lost group"));
    QVERIFY(tree.isHeaderHidden());
    QCOMPARE(tree.columnCount(), 1);
}

void TestChannelTreeWt::checkRules_data()
{
    QTest::addColumn<QStringList>("clicks");   // "+text" checks, "-text" unchecks, in order
    QTest::addColumn<QStringList>("checked");  // every checked item afterwards, tree order
    QTest::addColumn<QStringList>("partly");   // every partly checked group: some ticks inside

    const QStringList all{"北京", "海淀", "中关村", "Campus east", "Campus west", "Library cam", "Gate CAM", "Lobby"};
    QTest::newRow("group checks its whole subtree")
        << QStringList{"+海淀"} << QStringList{"海淀", "中关村", "Campus east", "Campus west", "Library cam"}
        << QStringList{"北京"};
    QTest::newRow("unchecking a channel leaves its ancestors partly checked")
        << QStringList{"+北京", "-Campus east"}
        << QStringList{"Campus west", "Library cam", "Gate CAM", "Lobby"} << QStringList{"北京", "海淀", "中关村"};
    QTest::newRow("last channel of a group checks the group only")
        << QStringList{"+Campus east", "+Campus west"} << QStringList{"中关村", "Campus east", "Campus west"}
        << QStringList{"北京", "海淀"};
    QTest::newRow("last channel checks the chain when siblings are checked")
        << QStringList{"+Library cam", "+Campus east", "+Gate CAM", "+Lobby", "+Campus west"} << all << QStringList();
    QTest::newRow("unchecking a group clears its subtree only")
        << QStringList{"+北京", "-中关村"} << QStringList{"Library cam", "Gate CAM", "Lobby"} << QStringList{"北京", "海淀"};
    QTest::newRow("clicking a partly checked group checks all of it")
        << QStringList{"+Lobby", "+北京"} << all << QStringList();
    QTest::newRow("unchecking the last tick clears the chain")
        << QStringList{"+Campus east", "-Campus east"} << QStringList() << QStringList();
}

void TestChannelTreeWt::checkRules()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, partly);
    ChannelTreeWt tree;
    fill(tree);
    for (const QString& click : clicks)
        check(tree, click.mid(1), click.startsWith('+') ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(checkedTexts(tree), checked);
    // A collapsed group shows whether ticks hide inside it.
    QCOMPARE(checkedTexts(tree, Qt::PartiallyChecked), partly);
}

void TestChannelTreeWt::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("channel match, any case, with the path to it")
        << "CAM" << QStringList{"北京", "海淀", "中关村", "Campus east", "Campus west", "Library cam", "Gate CAM"};
    QTest::newRow("group match shows everything below it")
        << "海淀" << QStringList{"北京", "海淀", "中关村", "Campus east", "Campus west", "Library cam"};
    QTest::newRow("no match hides everything") << "nothing like it" << QStringList{};
    QTest::newRow("empty text shows the whole tree")
        << "" << QStringList{"北京", "海淀", "中关村", "Campus east", "Campus west", "Library cam", "Gate CAM",
                              "Lobby", "上海", "Bund", "Loose"};
}

void TestChannelTreeWt::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    ChannelTreeWt tree;
    fill(tree);
    tree.filterChannelTree("bund"); // a filter before must not leak into the next one
    tree.filterChannelTree(text);
    QCOMPARE(shownTexts(tree), shown);
    if (!text.isEmpty() && !shown.isEmpty())
        QVERIFY(item(tree, "海淀")->isExpanded());
}

void TestChannelTreeWt::checkedChannelsRebuildRecords()
{
    ChannelTreeWt tree;
    fill(tree);
    check(tree, "中关村");
    check(tree, "Loose");
    const QList<ChannelInfo> expected{channel("dev3", 0, "Campus east", "zgc"), channel("dev3", 1, "Campus west", "zgc"),
                                      channel("dev5", 0, "Loose", "unknown")};
    QCOMPARE(tree.checkedChannelCount(), 3);
    QCOMPARE(tree.checkedChannels(), expected);

    // Records come back whole, also where a ";" would break the item's key apart.
    const ChannelInfo odd = channel("cam;7", 2, "Odd; name", "unknown;uid");
    tree.addChannels({odd});
    check(tree, "Odd; name");
    QCOMPARE(tree.checkedChannels(), expected + QList<ChannelInfo>{odd});
}

void TestChannelTreeWt::hiddenChannelsAreNeitherCountedNorReturned()
{
    ChannelTreeWt tree;
    fill(tree);
    check(tree, "北京");
    QCOMPARE(tree.checkedChannelCount(), 5);
    tree.filterChannelTree("campus");
    QCOMPARE(tree.checkedChannelCount(), 2);
    QCOMPARE(tree.checkedChannels().size(), 2);
    tree.filterChannelTree(QString());
    QCOMPARE(tree.checkedChannelCount(), 5);
}

void TestChannelTreeWt::uncheckAllAndClear()
{
    ChannelTreeWt tree;
    fill(tree);
    check(tree, "北京");
    check(tree, "上海");
    tree.uncheckAllItems();
    QVERIFY(checkedTexts(tree).isEmpty());
    tree.clearChannelTree();
    QCOMPARE(tree.topLevelItemCount(), 0);
    // Groups known before are forgotten: a channel of one now lands at top level.
    tree.addChannels({channel("dev1", 0, "Gate CAM", "bj")});
    QCOMPARE(tree.topLevelItemCount(), 1);
}

void TestChannelTreeWt::malformedGroupsDoNotBreakTheTree()
{
    ChannelTreeWt tree;
    // A uid listed twice (the later one wins), and two groups that name each other.
    tree.addChannelGroups({group("a", "First A"), group("a", "Second A"), group("n1", "Loop 1", "n2"),
                           group("n2", "Loop 2", "n1"), group("k", "Below A", "a")});
    tree.addChannels({channel("d", 0, "In A", "a"), channel("d", 1, "In loop", "n1")});
    QVERIFY(item(tree, "First A"));          // stays where it was placed
    QCOMPARE(item(tree, "Below A")->parent(), item(tree, "Second A"));
    QCOMPARE(item(tree, "In A")->parent(), item(tree, "Second A"));
    QVERIFY(!item(tree, "Loop 1") && !item(tree, "Loop 2") && !item(tree, "In loop"));
    tree.clearChannelTree(); // and again, with nothing left over
    tree.clearChannelTree();
    QCOMPARE(tree.topLevelItemCount(), 0);
}

// A name too long for the tree is cut short there; hovering it shows it whole.
void TestChannelTreeWt::longNamesShowWholeInTheirToolTip()
{
    const QString longName = QStringLiteral("North gate, second floor stairwell camera looking east over the car park");
    ChannelTreeWt tree;
    tree.resize(200, 300);
    tree.addChannelGroups({group("g", "Gates")});
    tree.addChannels({channel("dev1", 0, longName, "g")});
    tree.expandAll();
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTreeWidgetItem* shown = item(tree, longName);
    QVERIFY(shown);
    const QRect rect = tree.visualItemRect(shown);
    QVERIFY(tree.fontMetrics().horizontalAdvance(longName) > rect.width()); // it is cut

    QHelpEvent hover(QEvent::ToolTip, rect.center(), tree.viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(tree.viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), longName);
}

// An emoji in a channel name is drawn (a colour emoji font is installed with the program's
// dependencies), not as the box that stands for a character no font has.
void TestChannelTreeWt::emojiInNamesIsDrawn()
{
    const QString camera = QString::fromUcs4(U"\U0001F4F9 Gate");
    const QString noGlyph = QString::fromUcs4(U"\U0010FFFD Gate"); // a private-use character
    ChannelTreeWt tree;
    tree.resize(300, 200);
    tree.addChannels({channel("dev1", 0, camera, "none"), channel("dev1", 1, noGlyph, "none")});
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage shown = tree.viewport()->grab().toImage();
    const QRect cameraRect = tree.visualItemRect(item(tree, camera));
    const QRect noGlyphRect = tree.visualItemRect(item(tree, noGlyph));
    QCOMPARE(cameraRect.size(), noGlyphRect.size());
    QVERIFY2(shown.copy(cameraRect) != shown.copy(noGlyphRect),
             "the emoji is drawn as a missing glyph: no colour emoji font (fonts-noto-color-emoji) installed");
}

QTEST_MAIN(TestChannelTreeWt)
#include "tst_channeltreewt.moc"
