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
// A view that is not on screen does no work: a change marks it out of date, and it is brought up
// to date when it is shown again. A view can bring its current build up to date in place
// (`updateBody`), so that what it keeps (focus, scroll positions, nested views) stays; otherwise
// it builds again, and the keyboard focus moves to the same control of the new build.
//
// `appeared` and `disappeared` follow the view coming on screen and leaving it: the place to
// start and cancel a task attached to the view.
class View : public QWidget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);

    void ensureBuilt();
    // Brings the view up to date after the current event, or when it is next shown.
    void invalidate();
    // The content of the last build (null before the first).
    QWidget* currentBody() const { return m_body; }
    int buildCount() const { return m_buildCount; }
    // Changes that the view took in place, without building again.
    int updateCount() const { return m_updateCount; }
    // Whether a change waits for the view to be shown.
    bool isOutOfDate() const { return m_isOutOfDate; }

    template <typename Sender, typename Signal> void observe(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &View::invalidate, Qt::UniqueConnection);
    }

signals:
    void appeared();
    void disappeared();

protected:
    virtual QWidget* body() = 0;
    // Brings the current build up to date in place; false (the default) builds the body again.
    virtual bool updateBody() { return false; }
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void bringUpToDate();
    void rebuild();
    bool hasOutOfDateAncestor() const;

    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    bool m_pending = false;
    bool m_isOutOfDate = false;
    int m_buildCount = 0;
    int m_updateCount = 0;
};

} // namespace ui
