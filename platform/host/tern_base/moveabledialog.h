#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>

namespace TERN_BASE_MODULE {

// The host's dialog base: without the system frame (when asked), painted in one body
// colour, dragged by any free area with the mouse. Module dialogs derive from it.
class MoveableDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MoveableDialog(QWidget* parent = nullptr, bool frameless = true);

    // Body colour as colour text ("#2b2f3a"); an invalid text leaves the style's background.
    void setColor(const QString& color);
    QColor color() const { return m_color; }
    // A one-pixel light border with a dark outline around the body, for large dialogs.
    void setShadowFrameStyle1();
    bool hasShadowFrame() const { return m_shadowFrame; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_shadowFrame = false;
};

} // namespace TERN_BASE_MODULE
