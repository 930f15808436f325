#include "zowebview.h"

#include <QRegularExpression>
#include <QWebFrame>

namespace ZOCOMMON {

ZoWebView::ZoWebView(QWidget* parent)
    : QWebView(parent)
{
}

QVariant ZoWebView::callJSFunction(const QString& name, const QStringList& args)
{
    if (!isFunctionName(name))
        return {};
    QStringList literals;
    literals.reserve(args.size());
    for (const QString& arg : args)
        literals << jsStringLiteral(arg);
    // A missing function yields undefined instead of an exception in the page's console.
    const QString script = QStringLiteral("(typeof %1 === 'function') ? %1(%2) : undefined")
                               .arg(name, literals.join(QLatin1Char(',')));
    return page()->mainFrame()->evaluateJavaScript(script);
}

QString ZoWebView::jsStringLiteral(const QString& text)
{
    static const char hexDigits[] = "0123456789abcdef";
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\')
            literal += QLatin1Char('\\') + c;
        else if (u >= 0x20 && u < 0x7f)
            literal += c;
        else
            literal += QLatin1String("\\u") + QLatin1Char(hexDigits[u >> 12]) + QLatin1Char(hexDigits[(u >> 8) & 0xf])
                       + QLatin1Char(hexDigits[(u >> 4) & 0xf]) + QLatin1Char(hexDigits[u & 0xf]);
    }
    literal += QLatin1Char('"');
    return literal;
}

bool ZoWebView::isFunctionName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*$"));
    return pattern.match(name).hasMatch();
}

} // namespace ZOCOMMON
