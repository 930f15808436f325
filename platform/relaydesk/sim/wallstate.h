#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVector>

namespace relaydesk {

// The wall of a simulated matrix server: its screens, how they stand as rows x columns,
// each screen's split and channels, and the server-wide modes.
class WallState
{
public:
    static constexpr int maxScreens = 64;

    // A wall of `screens` screens standing as rows x columns (their product), in screen
    // order, each split into 4 windows.
    WallState(int screens, int rows, int columns);

    // Empty when the counts make a wall.
    static QString checkSize(int screens, int rows, int columns);
    // rows x columns for `screens` screens, as square as it gets (12 -> 3 x 4).
    static QPair<int, int> defaultSize(int screens);

    QJsonObject toJson() const;
    // Replaces this state; on error returns the reason and leaves the state as it was.
    QString fromJson(const QJsonObject& json);

    // The answer to "requestLayout".
    QJsonObject layoutMessage() const;

    // Applies one client operation. Returns the reason when the message is invalid;
    // *changed tells whether the wall changed.
    QString apply(const QJsonObject& message, bool* changed);

    int screenCount() const { return m_screens.size(); }
    bool arrangeMode() const { return m_arrangeMode; }

    bool operator==(const WallState& other) const;
    bool operator!=(const WallState& other) const { return !(*this == other); }

private:
    struct Channel
    {
        QString name;
        QString deviceId;
        QString invoker;
        int channel = 0;
        int position = 0;
        int stream = 0;

        bool operator==(const Channel& other) const;
    };
    struct Screen
    {
        int split = 4;
        QList<Channel> channels;

        bool operator==(const Screen& other) const;
    };

    void resetLayout(int rows, int columns);
    QString setWallSize(const QJsonObject& message);
    QString setScreenOrder(const QJsonObject& message);
    QString setFlag(const QJsonObject& message, bool* flag);
    QString setWallEnabled(const QJsonObject& message);
    QString splitScreen(const QJsonObject& message);
    QString setScreenChannels(const QJsonObject& message);
    QString clearScreenChannels(const QJsonObject& message);

    int m_rows = 0;
    int m_columns = 0;
    QVector<int> m_order; // screen index at each grid position
    QVector<Screen> m_screens;
    bool m_arrangeMode = false;
    bool m_enabled = false;
    bool m_batchMode = false;
    bool m_identify = false;
};

} // namespace relaydesk
