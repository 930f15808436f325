#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWebView>

namespace ZOCOMMON {

// A web view whose page the program talks to through JavaScript functions.
class ZoWebView : public QWebView
{
    Q_OBJECT

public:
    explicit ZoWebView(QWidget* parent = nullptr);
    ~ZoWebView() override;

    // Calls the page's function `name` (a global name such as "initStores", or a dotted path
    // such as "app.show") with each argument as a JavaScript string, and returns what it
    // returned. Returns an invalid QVariant, without running anything, when `name` is not
    // such a name; an invalid QVariant too when the page has no such function or it throws.
    // The arguments reach the page as copies of the strings, not as literals in a script.
    QVariant callJSFunction(const QString& name, const QStringList& args);

    // A JavaScript string literal holding `text` exactly: every character outside printable
    // ASCII, and the quote and backslash, are written as escapes, so that no text can end
    // the literal early or change the script around it.
    static QString jsStringLiteral(const QString& text);
    // Whether `name` is one identifier or identifiers joined by dots.
    static bool isFunctionName(const QString& name);

private:
    class CallArguments;
    QPointer<CallArguments> m_arguments;
};

} // namespace ZOCOMMON
