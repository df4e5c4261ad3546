#pragma once

#include <QScrollArea>

namespace ui {

// A scroll view along one axis. Across its axis it takes all the room it is offered (its content
// is laid out to that width); along it, it asks for the content's whole length, so a maximum
// frame around it decides when the content scrolls.
class ScrollView : public QScrollArea {
    Q_OBJECT

public:
    ScrollView(Qt::Orientation axis, bool showsIndicators, QWidget* content, QWidget* parent = nullptr);

    Qt::Orientation axis() const { return m_axis; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Qt::Orientation m_axis;
};

} // namespace ui
