#include "servers/serverselectwt.h"

#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QStyle>
#include <QVariant>
#include <QVBoxLayout>

#include <algorithm>

namespace WALLGRID {

const char* const ServerSelectWt::serverUidProperty = "serverUid";

namespace {

// The runs of digits and of other characters of a name, in order.
QStringList runs(const QString& name)
{
    QStringList parts;
    for (const QChar c : name) {
        if (parts.isEmpty() || parts.last().at(0).isDigit() != c.isDigit())
            parts.append(QString());
        parts.last().append(c);
    }
    return parts;
}

// A run of digits without its leading zeros (one zero stays for "0").
QString significant(const QString& digits)
{
    int start = 0;
    while (start < digits.size() - 1 && digits.at(start) == QLatin1Char('0'))
        ++start;
    return digits.mid(start);
}

// Natural order: digit runs compare as numbers, other runs without regard to case; names
// equal that way fall back to the plain order, so the order is total.
bool naturalLess(const QString& a, const QString& b)
{
    const QStringList left = runs(a);
    const QStringList right = runs(b);
    for (int i = 0; i < left.size() && i < right.size(); ++i) {
        const QString& l = left.at(i);
        const QString& r = right.at(i);
        int order = 0;
        if (l.at(0).isDigit() && r.at(0).isDigit()) {
            const QString ln = significant(l);
            const QString rn = significant(r);
            order = ln.size() != rn.size() ? ln.size() - rn.size() : ln.compare(rn);
        } else {
            order = l.compare(r, Qt::CaseInsensitive);
        }
        if (order != 0)
            return order < 0;
    }
    if (left.size() != right.size())
        return left.size() < right.size();
    return a < b;
}

} // namespace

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
    markCurrent();
}

void ServerSelectWt::setCurrentServer(const QString& serverName)
{
    m_currentServer = serverName;
    markCurrent();
}

void ServerSelectWt::markCurrent()
{
    for (QPushButton* button : qAsConst(m_buttons)) {
        const bool current = button->text() == m_currentServer;
        if (button->property("currentServer").toBool() == current)
            continue;
        button->setProperty("currentServer", current);
        // A changed property takes effect only once the style sheet is applied afresh.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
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
    markCurrent();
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
    QList<QPushButton*> buttons = m_buttons.values();
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return naturalLess(a->text(), b->text()); });
    for (QPushButton* button : qAsConst(buttons))
        m_layout->addWidget(button);
    for (int i = 0; i < m_separators.size(); ++i)
        m_layout->insertWidget(2 * i + 1, m_separators.at(i));
}

void ServerSelectWt::resizeToContents()
{
    resize(width(), m_separators.size() * separatorHeight + m_buttons.size() * buttonHeight);
}

} // namespace WALLGRID
