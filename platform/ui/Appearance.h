#pragma once

#include <QObject>

class QPalette;
class QWidget;

namespace ui {

// Light or dark appearance. Qt 6.4 has no colour-scheme hint, so the appearance is read from the
// palette's window colour: a dark window means the dark appearance. `changed` follows palette
// changes of the application.
class Appearance : public QObject {
    Q_OBJECT

public:
    static Appearance& shared();

    // The appearance of the application palette.
    bool isDark() const { return m_isDark; }
    // The appearance that a widget's own palette gives (a subtree may carry a palette of its own).
    static bool isDark(const QWidget* widget);
    static bool isDark(const QPalette& palette);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance();
    bool m_isDark = false;
};

} // namespace ui
