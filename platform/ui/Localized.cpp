/*
 * Turns interface texts into display strings: localized looks a key up in one translation context,
 * plainToolTip wraps escaped text so a tooltip keeps its spacing and line breaks, and
 * styledTextHtml escapes text and turns each pair of ** markers into bold.
 */
#include "Localized.h"

#include <QCoreApplication>

namespace ui {

namespace {

// Translations of the interface texts live in this one context.
constexpr const char* context = "Marlune";

QString escaped(const QString& text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

} // namespace

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString localized(const char* key)
{
    return QCoreApplication::translate(context, key);
}

QString styledTextHtml(const QString& text)
{
    const QString marker = QStringLiteral("**");
    QString html;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(marker, position);
        const qsizetype close = open < 0 ? -1 : text.indexOf(marker, open + 2);
        // An unmatched opener, or no opener at all, ends the loop with the rest escaped as it is,
        // so "a **b" keeps its asterisks.
        if (open < 0 || close < 0 || close == open + 2) {
            if (open >= 0 && close == open + 2) {
                // "****" holds no span: keep the asterisks and go on after them.
                html += escaped(text.mid(position, close + 2 - position));
                position = close + 2;
                continue;
            }
            html += escaped(text.mid(position));
            break;
        }
        html += escaped(text.mid(position, open - position));
        // For "a **b** c", this appends "a " then "<b>b</b>", and the next round adds " c".
        html += QStringLiteral("<b>") + escaped(text.mid(open + 2, close - open - 2)) + QStringLiteral("</b>");
        position = close + 2;
    }
    return html;
}

} // namespace ui
