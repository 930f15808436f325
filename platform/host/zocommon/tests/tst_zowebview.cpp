// ZoWebView::callJSFunction against a real page: every argument arrives as the exact string
// it was, whatever characters it holds, and names that are not function names run nothing.
#include "zowebview.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QtTest>

using ZOCOMMON::ZoWebView;

// All slots share one view and the page it loaded; the slots that read calls or ran reset them
// first.
class TestZoWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argumentArrivesExactly_data();
    void argumentArrivesExactly();
    void severalArgumentsKeepTheirOrder();
    void returnsTheFunctionsResult();
    void dottedNameCallsAMethod();
    void missingFunctionYieldsNothing();
    void notAFunctionNameRunsNothing_data();
    void notAFunctionNameRunsNothing();
    void pageCannotBreakLaterCalls();

private:
    // Runs a script directly in the main frame, bypassing callJSFunction, to set up and read back
    // the page's state.
    QVariant evaluate(const QString& script) { return m_view.page()->mainFrame()->evaluateJavaScript(script); }

    // Holds page.html for the whole run; initTestCase loads the view from this file.
    QTemporaryDir m_dir;
    ZoWebView m_view;
};

// The page keeps every call's arguments and their types; the test reads them back.
static const char pageHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><script>
var calls = [];
var ran = false;
function record() { calls.push(Array.prototype.slice.call(arguments)); return arguments.length; }
var app = { show: function (text) { return 'shown ' + text; } };
</script></head><body></body></html>
)";

// Writes the page to disk and loads it. The whole run fails if loading takes more than 10 seconds.
void TestZoWebView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile page(m_dir.filePath(QStringLiteral("page.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(pageHtml);
    page.close();

    // The spy is attached before load so the finish signal cannot be missed.
    QSignalSpy loaded(&m_view, &QWebView::loadFinished);
    m_view.load(QUrl::fromLocalFile(page.fileName()));
    QVERIFY(loaded.wait(10000));
    // loadFinished carries a success flag; false means the page failed even though the signal
    // came.
    QCOMPARE(loaded.first().first().toBool(), true);
}

// Each row holds text that would break or escape a script if it were pasted in as an unescaped
// literal.
void TestZoWebView::argumentArrivesExactly_data()
{
    QTest::addColumn<QString>("text");
    // A null QString must still arrive with type string and length 0.
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("initStores");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" and 'bye'");
    QTest::newRow("backslashes") << QStringLiteral("C:\\maps\\new\\n");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\tend");
    // U+2028 and U+2029 count as line terminators in JavaScript source.
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    // Tries to close the script element and open a new one that sets ran.
    QTest::newRow("script end") << QStringLiteral("</script><script>ran = true;</script>");
    // Tries to end a double-quoted literal and run a statement; ran must stay false.
    QTest::newRow("breaking out") << QStringLiteral("\"); ran = true; (\"");
    QTest::newRow("chinese") << QString::fromUtf8("北京朝阳门店");
    // The last character lies outside the BMP and takes two UTF-16 units in both QString and
    // JavaScript, so the lengths must agree at 7.
    QTest::newRow("outside the BMP") << QString::fromUtf8("shop \xF0\x9F\x8F\xAA");
    // The NUL must not cut the string short; the length must stay 5.
    QTest::newRow("control and nul") << QString::fromUtf16(u"a\u0000b\u0001\u007f");
    QTest::newRow("json") << QStringLiteral("[\n    {\n        \"lat\": 39.9,\n        \"storeName\": \"x\"\n    }\n]\n");
}

void TestZoWebView::argumentArrivesExactly()
{
    QFETCH(QString, text);
    evaluate(QStringLiteral("calls = []; ran = false;"));

    // record returns arguments.length, so 1 means exactly one argument reached it.
    QCOMPARE(m_view.callJSFunction(QStringLiteral("record"), {text}).toInt(), 1);

    QCOMPARE(evaluate(QStringLiteral("calls.length")).toInt(), 1);
    QCOMPARE(evaluate(QStringLiteral("typeof calls[0][0]")).toString(), QStringLiteral("string"));
    // Comparing lengths first catches lost or added characters before the content check.
    QCOMPARE(evaluate(QStringLiteral("calls[0][0].length")).toInt(), text.size());
    QCOMPARE(evaluate(QStringLiteral("calls[0][0]")).toString(), text);
    QCOMPARE(evaluate(QStringLiteral("ran")).toBool(), false);
}

// A null string in the middle keeps its place, and an empty argument list calls the function with
// no arguments.
void TestZoWebView::severalArgumentsKeepTheirOrder()
{
    evaluate(QStringLiteral("calls = [];"));
    const QStringList args{QStringLiteral("first"), QString(), QStringLiteral("third, \"quoted\"")};

    QCOMPARE(m_view.callJSFunction(QStringLiteral("record"), args).toInt(), 3);
    // toStringList turns the recorded array back into a list so it can be compared with args
    // directly.
    QCOMPARE(evaluate(QStringLiteral("calls[0]")).toStringList(), args);

    QCOMPARE(m_view.callJSFunction(QStringLiteral("record"), {}).toInt(), 0);
    QCOMPARE(evaluate(QStringLiteral("calls.length")).toInt(), 2);
}

void TestZoWebView::returnsTheFunctionsResult()
{
    // String is a built-in; what it returns, "x", comes back through the QVariant.
    QCOMPARE(m_view.callJSFunction(QStringLiteral("String"), {QStringLiteral("x")}).toString(), QStringLiteral("x"));
}

void TestZoWebView::dottedNameCallsAMethod()
{
    // The dotted name resolves to the page's app.show and is called as a method of app.
    QCOMPARE(m_view.callJSFunction(QStringLiteral("app.show"), {QStringLiteral("map")}).toString(),
             QStringLiteral("shown map"));
}

// Names that resolve to undefined or to an array both give an invalid QVariant.
void TestZoWebView::missingFunctionYieldsNothing()
{
    QVERIFY(!m_view.callJSFunction(QStringLiteral("noSuchFunction"), {QStringLiteral("x")}).isValid());
    QVERIFY(!m_view.callJSFunction(QStringLiteral("app.noSuchMethod"), {}).isValid());
    // Not a function: nothing is called.
    QVERIFY(!m_view.callJSFunction(QStringLiteral("calls"), {}).isValid());
}

// Each row is text that is not a plain or dotted identifier; placed in a script, it would run
// other code or fail to parse.
void TestZoWebView::notAFunctionNameRunsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("statement") << QStringLiteral("ran = true; record");
    QTest::newRow("call") << QStringLiteral("record()");
    QTest::newRow("comment") << QStringLiteral("record//");
    QTest::newRow("trailing dot") << QStringLiteral("app.");
    QTest::newRow("digit first") << QStringLiteral("1record");
    // A trailing space is refused too, because the pattern must match the whole name.
    QTest::newRow("space") << QStringLiteral("record ");
}

// isFunctionName rejects the name, and callJSFunction then runs nothing: record is not called and
// ran stays false.
void TestZoWebView::notAFunctionNameRunsNothing()
{
    QFETCH(QString, name);
    evaluate(QStringLiteral("calls = []; ran = false;"));

    QVERIFY(!ZoWebView::isFunctionName(name));
    QVERIFY(!m_view.callJSFunction(name, {QStringLiteral("x")}).isValid());
    QCOMPARE(evaluate(QStringLiteral("calls.length")).toInt(), 0);
    QCOMPARE(evaluate(QStringLiteral("ran")).toBool(), false);
}

void TestZoWebView::pageCannotBreakLaterCalls()
{
    // The page sees the arguments of a call through an object of the view; whatever it does
    // with that object, later calls still deliver theirs.
    evaluate(QStringLiteral("calls = [];"));
    // spoil calls deleteLater on every window property that has that method, which includes the
    // bridge object holding the arguments.
    const QString spoil = QStringLiteral(
        "function spoil() {"
        "  for (var name in window) {"
        "    var value = window[name];"
        "    if (value && typeof value.deleteLater === 'function') value.deleteLater();"
        "  }"
        "}");
    evaluate(spoil);
    // spoil returns nothing, so the result is null rather than a value.
    QVERIFY(m_view.callJSFunction(QStringLiteral("spoil"), {QStringLiteral("x")}).isNull());
    // Deferred deletions run only when their events are processed; this flushes them, so the
    // bridge object is gone before the next call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next call must still deliver its argument after the deletion.
    QCOMPARE(m_view.callJSFunction(QStringLiteral("record"), {QStringLiteral("after")}).toInt(), 1);
    QCOMPARE(evaluate(QStringLiteral("calls[0][0]")).toString(), QStringLiteral("after"));
}

// QTEST_MAIN provides the QApplication that the web view needs.
QTEST_MAIN(TestZoWebView)
#include "tst_zowebview.moc"
