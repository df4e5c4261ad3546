#pragma once

#include <QWidget>

class QTimer;

namespace ui {

// A small indeterminate progress indicator (a turning ring of strokes); it animates only while
// shown.
class ProgressIndicator : public QWidget {
    Q_OBJECT

public:
    explicit ProgressIndicator(int side = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_side;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace ui
