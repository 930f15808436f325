#include "zowebview.h"

#include <QRegularExpression>
#include <QWebFrame>

namespace ZOCOMMON {

namespace {
const char argumentsObject[] = "__zoWebViewCallArguments";
} // namespace

// The arguments of the call under way, which the page reads as strings through the bridge:
// a copy of the text, where a literal in the script would have to be escaped, then parsed
// again by the page (long for a store list of several megabytes).
class ZoWebView::CallArguments : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    QStringList values;

    Q_INVOKABLE QString at(int index) const { return values.value(index); }
};

ZoWebView::ZoWebView(QWidget* parent)
    : QWebView(parent)
{
}

ZoWebView::~ZoWebView() = default;

QVariant ZoWebView::callJSFunction(const QString& name, const QStringList& args)
{
    if (!isFunctionName(name))
        return {};
    QStringList reads;
    reads.reserve(args.size());
    for (int i = 0; i < args.size(); ++i)
        reads << QStringLiteral("%1.at(%2)").arg(QLatin1String(argumentsObject)).arg(i);
    // A missing function yields undefined instead of an exception in the page's console.
    const QString script = QStringLiteral("(typeof %1 === 'function') ? %1(%2) : undefined")
                               .arg(name, reads.join(QLatin1Char(',')));
    QWebFrame* frame = page()->mainFrame();
    // The page may have deleted the object (deleteLater is one of its slots): made anew then.
    if (!m_arguments)
        m_arguments = new CallArguments(this);
    m_arguments->values = args;
    // Added again for every call: a new page starts without it.
    frame->addToJavaScriptWindowObject(QLatin1String(argumentsObject), m_arguments);
    const QVariant result = frame->evaluateJavaScript(script);
    m_arguments->values.clear();
    return result;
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

#include "zowebview.moc"
