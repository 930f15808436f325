#pragma once

// matrixsim --window: the wall as the simulator holds it, drawn in a window of its own and
// redrawn whenever the simulator writes its state file (after every change).

#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>

#include <memory>

class QCoreApplication;

namespace relaydesk {

// One grid position of the wall as the window shows it.
struct WallCell
{
    int screenNumber = 0;    // 1-based physical screen standing here
    int splitCount = 1;      // video windows
    QStringList windowNames; // channel shown in each window, "" for none (splitCount long)
};

// The grid positions of a state (WallState::toJson), row by row; empty when the state does
// not describe a whole wall.
QVector<WallCell> wallCells(const QJsonObject& state);

// Draws a state: rows x columns screens in their arranged order, each split into its
// windows with the names of the channels they show.
class WallView : public QWidget
{
    Q_OBJECT

public:
    explicit WallView(QWidget* parent = nullptr);

    void setState(const QJsonObject& state);
    QJsonObject state() const { return m_state; }
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_state;
    QVector<WallCell> m_cells;
};

// Follows a state file: reads it whenever it is replaced or changed.
class StateFileFollower : public QObject
{
    Q_OBJECT

public:
    explicit StateFileFollower(const QString& stateFile, QObject* parent = nullptr);

    // Reads the file now; false when it holds no readable state.
    bool reload();

signals:
    void stateChanged(const QJsonObject& state);

private:
    QString m_stateFile;
    QFileSystemWatcher m_watcher;
    QJsonObject m_last;
};

// The window of `matrixsim --window`. Without a state file of the operator's it keeps the
// wall in a scratch file of its own, so that it can follow every change.
class WallWindow : public QWidget
{
    Q_OBJECT

public:
    // QApplication when the arguments ask for the window, QCoreApplication otherwise.
    static std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

    WallWindow(const QString& stateFile, const QString& serverName);

    QString stateFile() const { return m_stateFile; }
    // Starts following the file, which the server has written by now.
    void start();
    WallView* view() const { return m_view; }

private:
    QTemporaryDir m_scratch;
    QString m_stateFile;
    WallView* m_view;
    StateFileFollower* m_follower = nullptr;
};

} // namespace relaydesk
