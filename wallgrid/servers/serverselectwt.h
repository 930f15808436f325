#pragma once

#include "core/wallgridrecords.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace WALLGRID {

// Pop-up list of the stored matrix servers: one full-width button per server in natural
// name order ("Server 3" before "Server 10"), thin lines between them, the current one marked. A click hides the list and announces the server on the
// WallgridSignals hub. The owner keeps it in step with the server store.
class ServerSelectWt : public QWidget
{
    Q_OBJECT

public:
    explicit ServerSelectWt(QWidget* parent = nullptr);

    void addServerButton(const MatrixServerInfo& server);
    // Marks the button of the server the workspace shows (dynamic property "currentServer").
    void setCurrentServer(const QString& serverName);
    // One button for each of these servers, and no other.
    void setServers(const QList<MatrixServerInfo>& servers);
    void removeServerButton(const QString& serverName);
    // Renames the button of the server with the record's uid.
    void updateServerButton(const MatrixServerInfo& server);

    static const char* const serverUidProperty; // "serverUid"
    static constexpr int buttonHeight = 30;
    static constexpr int separatorHeight = 1;

private slots:
    void slotServerButtonClicked();

private:
    void relayout();
    void resizeToContents();
    void markCurrent();

    QMap<QString, QPushButton*> m_buttons; // by server name
    QList<QWidget*> m_separators;
    QVBoxLayout* m_layout;
    QString m_currentServer;
};

} // namespace WALLGRID
