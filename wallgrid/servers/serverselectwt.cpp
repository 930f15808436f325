#include "servers/serverselectwt.h"

#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>

namespace WALLGRID {

const char* const ServerSelectWt::serverUidProperty = "serverUid";

ServerSelectWt::ServerSelectWt(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setWindowFlags(Qt::Popup);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0, 109, 204));
    setPalette(background);
    setAutoFillBackground(true);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(100);
    shadow->setXOffset(100);
    setGraphicsEffect(shadow);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    setServers(ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().allServers());
    resizeToContents();
}

void ServerSelectWt::addServerButton(const MatrixServerInfo& server)
{
    // Names are unique; a second button under the same name would be orphaned by the map
    // and bring a separator too many.
    if (QPushButton* existing = m_buttons.value(server.serverName)) {
        existing->setProperty(serverUidProperty, server.serverUid);
        return;
    }
    auto* button = new QPushButton(server.serverName, this);
    button->setFixedHeight(buttonHeight);
    button->setProperty("serverSelButton", true);
    button->setProperty(serverUidProperty, server.serverUid);
    connect(button, &QPushButton::clicked, this, &ServerSelectWt::slotServerButtonClicked);
    m_buttons.insert(server.serverName, button);

    if (m_buttons.size() > 1) {
        auto* separator = new QWidget(this);
        separator->setFixedHeight(separatorHeight);
        separator->setProperty("splitWt", true);
        m_separators.append(separator);
    }
    relayout();
    resizeToContents();
}

void ServerSelectWt::setServers(const QList<MatrixServerInfo>& servers)
{
    const QStringList shown = m_buttons.keys();
    for (const QString& name : shown)
        removeServerButton(name);
    for (const MatrixServerInfo& server : servers)
        addServerButton(server);
}

void ServerSelectWt::removeServerButton(const QString& serverName)
{
    // Only a button that exists takes a separator with it; otherwise the lines would no
    // longer match the buttons.
    QPushButton* button = m_buttons.take(serverName);
    if (!button)
        return;
    button->hide();
    button->deleteLater();
    if (!m_separators.isEmpty()) {
        QWidget* separator = m_separators.takeFirst();
        separator->hide();
        separator->deleteLater();
    }
    // Relayout at once: waiting for the deletions could leave a line after the last button.
    relayout();
    resizeToContents();
}

void ServerSelectWt::updateServerButton(const MatrixServerInfo& server)
{
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        QPushButton* button = it.value();
        if (button->property(serverUidProperty).toString() != server.serverUid)
            continue;
        if (button->text() != server.serverName) {
            m_buttons.erase(it);
            button->setText(server.serverName);
            m_buttons.insert(server.serverName, button);
        }
        break;
    }
    relayout();
    resizeToContents();
}

void ServerSelectWt::slotServerButtonClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    hide();
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalServerSelChanged(button->text());
}

void ServerSelectWt::relayout()
{
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (QPushButton* button : qAsConst(m_buttons))
        m_layout->addWidget(button);
    for (int i = 0; i < m_separators.size(); ++i)
        m_layout->insertWidget(2 * i + 1, m_separators.at(i));
}

void ServerSelectWt::resizeToContents()
{
    resize(width(), m_separators.size() * separatorHeight + m_buttons.size() * buttonHeight);
}

} // namespace WALLGRID
