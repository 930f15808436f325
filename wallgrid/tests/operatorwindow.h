#pragma once

// Drives Wallgrid's main window as an operator does: widgets found by object name, mouse
// events sent to the window as real ones arrive, the simulator's wall read back through
// `matrixsim --dump`.

#include "chanbook.h"
#include "core/mainwindow.h"
#include "messageboxcatcher.h"
#include "modalanswer.h"
#include "servers/ipaddressframe.h"
#include "servers/modifymatrixserverdlg.h"
#include "stage/adjustmatrixcellnumwt.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "widgets/waitdialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>

class OperatorWindow
{
public:
    explicit OperatorWindow(WALLGRID::MainWindow* window) : m_window(window) {}

    WALLGRID::MainWindow* window() const { return m_window; }

    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found)
            qWarning("no widget %s", name);
        return found;
    }
    QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
    WALLGRID::AdjustMatrixCellVideoWt* videoGrid() const
    {
        return widget<WALLGRID::AdjustMatrixCellVideoWt>("adjustMatrixCellVideoWt");
    }
    WALLGRID::AdjustMatrixCellNumWt* numberGrid() const
    {
        return widget<WALLGRID::AdjustMatrixCellNumWt>("adjustMatrixCellNumWt");
    }
    // The screen numbers of the video grid, in grid order.
    QList<int> videoNumbers() const
    {
        QList<int> numbers;
        for (const WALLGRID::MatrixCellForAdjustVideo* cell : videoGrid()->matrixCells())
            numbers << cell->cellNumber();
        return numbers;
    }

    // Adds a server through the add dialog.
    void addServer(const QString& name, const QString& ip, quint16 port) const
    {
        whenModal<WALLGRID::ModifyMatrixServerDlg>([=](WALLGRID::ModifyMatrixServerDlg* dialog) {
            dialog->findChild<QLineEdit*>("serverName")->setText(name);
            dialog->findChild<WALLGRID::IpAddressFrame*>("ipFrame")->setText(ip);
            dialog->findChild<QLineEdit*>("serverPort")->setText(QString::number(port));
            dialog->findChild<QPushButton*>("saveBt")->click();
        });
        QTest::mouseClick(button("serverAddBt"), Qt::LeftButton);
    }

    // Clicks the connect button and waits for the wait dialog to go; true once connected.
    bool connect() const
    {
        QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
        return QTest::qWaitFor([] { return !WALLGRID::WaitDialog::instance()->isVisible(); }, 5000)
            && button("serverConnectBt")->isChecked();
    }

    // A press-move-release on the main window's own window, as a real drag arrives.
    void mouse(QEvent::Type type, QWidget* target, Qt::MouseButton button, Qt::MouseButtons buttons) const
    {
        const QPoint inWindow = target->mapTo(m_window, target->rect().center());
        QMouseEvent event(type, inWindow, m_window->mapToGlobal(inWindow), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_window->windowHandle(), &event);
    }

    bool clickCell(int index) const
    {
        QWidget* cell = videoGrid()->findMatrixCell(index);
        if (!cell)
            return false;
        mouse(QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
        return true;
    }

    // Drags the number of one cell of the numbering grid onto another.
    bool dragNumber(int from, int to) const
    {
        QWidget* source = numberGrid()->findMatrixCell(from);
        QWidget* target = numberGrid()->findMatrixCell(to);
        if (!source || !target)
            return false;
        mouse(QEvent::MouseButtonPress, source, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        return true;
    }

    // Writes the channel list as the publishing program does.
    static void publishChannels(const QList<WALLGRID::GroupInfo>& groups, const QList<WALLGRID::ChannelInfo>& channels)
    {
        auto& chanbook = ZOCOMMON::ZoSingleton<WALLGRID::Chanbook>::_instance();
        chanbook.beginWrite();
        chanbook.addAllGroups(groups);
        chanbook.addAllChannels(channels);
        chanbook.endWrite();
    }

    // The wall of the simulator listening on the port, as `matrixsim --dump` prints it.
    static QJsonObject dump(quint16 port)
    {
        QProcess process;
        process.start(QStringLiteral(MATRIXSIM_BINARY), {"--dump", "--port", QString::number(port)});
        if (!process.waitForFinished(5000) || process.exitCode() != 0)
            return QJsonObject();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }
    // Its screen order as 1-based screen numbers.
    static QList<int> dumpedOrder(const QJsonObject& wall)
    {
        QList<int> numbers;
        for (const QJsonValue& index : wall.value("order").toArray())
            numbers << index.toInt() + 1;
        return numbers;
    }
    static QJsonObject screen(const QJsonObject& wall, int number)
    {
        return wall.value("screens").toArray().at(number - 1).toObject();
    }
    static QStringList channelNames(const QJsonObject& screen)
    {
        QStringList names;
        for (const QJsonValue& channel : screen.value("channels").toArray())
            names << channel.toObject().value("name").toString();
        return names;
    }

private:
    WALLGRID::MainWindow* m_window;
};
