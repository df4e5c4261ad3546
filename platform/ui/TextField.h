#pragma once

#include <QLineEdit>

namespace ui {

// A single-line text field in the rounded-border style. Its placeholder shows whenever the
// field is empty, also while it has the focus (Qt alone hides a centred placeholder then). The
// field has no action of its own: Return and Escape in it do nothing.
class TextField : public QLineEdit {
    Q_OBJECT

public:
    explicit TextField(const QString& placeholder = QString(), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
