#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ui {

// A view whose content is built by `body()` and built again whenever a value it observes
// changes. The first build happens when the view is polished (just before it is first shown, so
// it sits inside its scene and finds its environment), when it is first shown if it was polished
// outside a scene (a view nested in a body that is still being built), or on `ensureBuilt()`. Rebuilds are
// coalesced and run after the current event, so an action may change state that replaces the
// very button it came from.
//
//     class HeaderView : public ui::View {
//         QWidget* body() override { ... reads state->isPaired() ... }
//     };
//     // in the constructor or in body(): observe(state, &AppState::isPairedChanged);
//
// `appeared` and `disappeared` follow the view coming on screen and leaving it: the place to
// start and cancel a task attached to the view.
class View : public QWidget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);

    void ensureBuilt();
    // Builds again after the current event.
    void invalidate();
    // The content of the last build (null before the first).
    QWidget* currentBody() const { return m_body; }
    int buildCount() const { return m_buildCount; }

    template <typename Sender, typename Signal> void observe(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &View::invalidate, Qt::UniqueConnection);
    }

signals:
    void appeared();
    void disappeared();

protected:
    virtual QWidget* body() = 0;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    bool m_pending = false;
    int m_buildCount = 0;
};

} // namespace ui
