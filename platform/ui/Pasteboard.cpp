/*
 * Gives one shared handle on the application clipboard's Clipboard mode, for clearing, writing and
 * reading plain text.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ui {

Pasteboard& Pasteboard::general()
{
    // Created on the first call and shared by every caller after that.
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void Pasteboard::setString(const QString& text)
{
    // The clipboard takes ownership of this QMimeData when it is set.
    auto* data = new QMimeData();
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QString Pasteboard::string() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

} // namespace ui
