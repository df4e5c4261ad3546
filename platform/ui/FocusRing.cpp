#include "FocusRing.h"

#include "Color.h"
#include "ScrollView.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace ui {

namespace {

// The outline `outset` further out: rounded corners grow with it, so the ring runs parallel.
Shape grown(const Shape& shape, int outset)
{
    return shape.kind() == Shape::Kind::RoundedRectangle ? Shape::roundedRectangle(shape.cornerRadius() + outset)
                                                         : shape;
}

// Whether a scroll view cuts what it holds along `orientation`.
bool scrollsAlong(const QAbstractScrollArea* scroll, Qt::Orientation orientation)
{
    if (const auto* view = qobject_cast<const ScrollView*>(scroll))
        return view->axis() == orientation;
    return true;
}

// How the user last moved about the application: with the keyboard (a key press), or not (a
// press of the pointer, a window coming forward, which a click on a status item may do without
// the application seeing the click). Watched across the application once the first ring is
// attached.
class InputWatch : public QObject {
public:
    static bool isKeyboard()
    {
        watch();
        return s_keyboard;
    }
    static void watch()
    {
        static QPointer<InputWatch> instance;
        if (!instance && QCoreApplication::instance())
            instance = new InputWatch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: s_keyboard = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::WindowActivate: s_keyboard = false; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    InputWatch() : QObject(QCoreApplication::instance()) { QCoreApplication::instance()->installEventFilter(this); }

    static inline bool s_keyboard = false;
};

} // namespace

// Kept by a control: makes its ring when the control takes the focus and drops it when the
// control loses it; while a ring is shown, follows the control and every container it sits in.
class FocusRing::Tracker : public QObject {
public:
    Tracker(QWidget* control, const Shape& shape, int outset)
        : QObject(control), m_control(control), m_shape(shape), m_outset(outset)
    {
        setObjectName(QStringLiteral("focusRingTracker"));
        control->installEventFilter(this);
        InputWatch::watch();
    }
    ~Tracker() override { delete m_ring.data(); }

    void setShape(const Shape& shape, int outset)
    {
        m_shape = shape;
        m_outset = outset;
        if (m_ring) {
            m_ring->m_shape = grown(shape, outset);
            m_ring->m_outset = outset;
            m_ring->follow();
        }
    }
    FocusRing* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == m_control && shows(static_cast<QFocusEvent*>(event)->reason()))
                show();
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (watched == m_control || event->type() != QEvent::FocusOut)
                drop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutDirectionChange:
            if (m_ring)
                m_ring->follow();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Only while the user moves with the keyboard: Tab, a shortcut, or the application moving
    // the focus on (to the same control of a new build, or past a control that hid). A window
    // that gives the focus back on activation, or a click, shows none; nor does the application
    // moving the focus on in a window the user came to with the pointer.
    static bool shows(Qt::FocusReason reason)
    {
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::MouseFocusReason &&
               reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason && InputWatch::isKeyboard();
    }
    void show()
    {
        drop();
        m_ring = new FocusRing(m_control, m_shape, m_outset);
        for (QWidget* widget = m_control->parentWidget(); widget; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            if (widget->isWindow())
                break;
        }
    }
    void drop()
    {
        if (!m_ring)
            return;
        for (QWidget* widget = m_control->parentWidget(); widget; widget = widget->parentWidget()) {
            widget->removeEventFilter(this);
            if (widget->isWindow())
                break;
        }
        m_ring->hide();
        m_ring->deleteLater();
        m_ring = nullptr;
    }

    QWidget* m_control;
    Shape m_shape;
    int m_outset;
    QPointer<FocusRing> m_ring;
};

FocusRing::FocusRing(QWidget* control, const Shape& shape, int outset)
    : QWidget(control->window()), m_control(control), m_shape(grown(shape, outset)), m_outset(outset)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    follow();
    show();
}

void FocusRing::attach(QWidget* control, const Shape& shape, int outset)
{
    if (auto* tracker = control->findChild<Tracker*>(QStringLiteral("focusRingTracker"), Qt::FindDirectChildrenOnly))
        tracker->setShape(shape, outset);
    else
        new Tracker(control, shape, outset);
}

FocusRing* FocusRing::of(const QWidget* control)
{
    const auto* tracker = control->findChild<Tracker*>(QStringLiteral("focusRingTracker"), Qt::FindDirectChildrenOnly);
    return tracker ? tracker->ring() : nullptr;
}

// Around the control in the window, cut along the axis of each scroll view it sits in.
void FocusRing::follow()
{
    if (!m_control)
        return;
    QWidget* window = parentWidget();
    const QRect control(m_control->mapTo(window, QPoint()), m_control->size());
    m_extent = control.adjusted(-m_outset, -m_outset, m_outset, m_outset);
    QRect shown = m_extent;
    for (QWidget* widget = m_control->parentWidget(); widget && widget != window; widget = widget->parentWidget()) {
        auto* scroll = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        if (!scroll || scroll->viewport() != widget)
            continue;
        const QRect viewport(widget->mapTo(window, QPoint()), widget->size());
        if (scrollsAlong(scroll, Qt::Horizontal))
            shown &= QRect(viewport.left(), shown.top(), viewport.width(), shown.height());
        if (scrollsAlong(scroll, Qt::Vertical))
            shown &= QRect(shown.left(), viewport.top(), shown.width(), viewport.height());
    }
    setGeometry(shown);
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_extent.topLeft() - geometry().topLeft());
    const QRectF bounds(QPointF(), m_extent.size());
    painter.fillPath(m_shape.insideBorder(bounds, lineWidth), Color::focusRing().resolved(this));
}

} // namespace ui
