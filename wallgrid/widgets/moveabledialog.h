#pragma once

#include <QDialog>
#include <QPoint>

namespace WALLGRID {

// Frameless dialog that the operator drags by any free area, with any mouse button.
// Base of every Wallgrid dialog; it paints its style-sheet background itself so that
// properties such as whiteBodyWidget take effect on a plain QDialog.
class MoveableDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MoveableDialog(QWidget* parent = nullptr);

public slots:
    // The same drag, driven by a child widget that forwards its mouse events.
    void slotMousePress(const QPoint& mouseGloblePos);
    void slotMouseRelease();
    void slotMouseMove(const QPoint& mouseGlobePos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_windowPos;
    QPoint m_mousePos;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace WALLGRID
