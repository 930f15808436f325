#include "xmltext.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QVector>

namespace WALLGRID {
namespace XmlText {

QString serialise(const QDomDocument& document, int indent)
{
    // With a codec that encodes everything QDom writes no character references of its
    // own (with the declared GB2312 it would split characters beyond U+FFFF). Saved
    // that way, QDom names the stream's codec in a declaration of its own and leaves
    // out the document type: both are written here instead, where QDom puts them.
    QString body;
    QTextStream bodyStream(&body);
    bodyStream.setCodec("UTF-8");
    document.save(bodyStream, indent, QDomNode::EncodingFromTextStream);
    bodyStream.flush();
    body.remove(0, body.indexOf(QLatin1Char('\n')) + 1);

    QString text;
    QTextStream stream(&text);
    const QDomNode first = document.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.save(stream, indent);
    document.doctype().save(stream, indent);
    stream.flush();
    return text + body;
}

namespace {

constexpr char32_t firstHanzi = 0x4E00;
constexpr char32_t lastHanzi = 0x9FFF;

// GB2312 code of each CJK unified ideograph, 0 when GB2312 has none. Only rows
// B0-F7 count: their mapping is the same in every implementation.
const QVector<quint16>& gb2312HanziCodes()
{
    static const QVector<quint16> codes = [] {
        QVector<quint16> table(int(lastHanzi - firstHanzi + 1), 0);
        QTextCodec* gbk = QTextCodec::codecForName("GBK");
        for (char32_t cp = firstHanzi; cp <= lastHanzi; ++cp) {
            const QChar ch(static_cast<ushort>(cp));
            const QByteArray bytes = gbk->fromUnicode(&ch, 1);
            if (bytes.size() != 2)
                continue;
            const auto lead = static_cast<uchar>(bytes[0]);
            const auto trail = static_cast<uchar>(bytes[1]);
            if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
                table[int(cp - firstHanzi)] = quint16(lead << 8 | trail);
        }
        return table;
    }();
    return codes;
}

bool isXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF)
        || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The code point at i (advancing i past it); lone surrogates come back as 0xFFFF,
// which XML forbids.
char32_t nextCodePoint(const QString& text, int& i)
{
    const QChar ch = text.at(i++);
    if (!ch.isSurrogate())
        return ch.unicode();
    if (ch.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(ch, text.at(i++));
    return 0xFFFF;
}

// Appends "&#x<hex>;" without a temporary string: a list may hold millions of them.
void appendReference(QByteArray& out, char32_t cp)
{
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[cp & 0xF];
        cp >>= 4;
    } while (cp);
    out.append("&#x");
    while (count)
        out.append(digits[--count]);
    out.append(';');
}

} // namespace

QByteArray toGb2312(const QString& xml)
{
    const QVector<quint16>& hanzi = gb2312HanziCodes();
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 2);
    for (int i = 0; i < xml.size();) {
        const char32_t cp = nextCodePoint(xml, i);
        if (!isXmlChar(cp))
            continue;
        if (cp < 0x80) {
            out.append(char(cp));
            continue;
        }
        const quint16 code = (cp >= firstHanzi && cp <= lastHanzi) ? hanzi[int(cp - firstHanzi)] : 0;
        if (code) {
            out.append(char(code >> 8));
            out.append(char(code & 0xFF));
        } else {
            appendReference(out, cp);
        }
    }
    return out;
}

namespace {

// The encoding named by the XML declaration, empty when there is none.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const int end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

bool isGbFamily(const QByteArray& name)
{
    static const QList<QByteArray> names = {"gb2312", "gbk", "gb18030", "euc-cn", "cp936",
                                            "windows-936", "x-gbk", "csgb2312"};
    return names.contains(name.toLower());
}

QTextCodec* codecFor(const QByteArray& bytes)
{
    if (QTextCodec* byBom = QTextCodec::codecForUtfText(bytes, nullptr))
        return byBom;
    // UTF-16 without byte order mark, recognised by "<?" (XML 1.0, appendix F).
    if (bytes.startsWith(QByteArray("<\0?\0", 4)))
        return QTextCodec::codecForName("UTF-16LE");
    if (bytes.startsWith(QByteArray("\0<\0?", 4)))
        return QTextCodec::codecForName("UTF-16BE");
    const QByteArray declared = declaredEncoding(bytes);
    if (declared.isEmpty())
        return QTextCodec::codecForName("UTF-8");
    if (isGbFamily(declared))
        return QTextCodec::codecForName("GB18030");
    return QTextCodec::codecForName(declared);
}

} // namespace

bool decode(const QByteArray& bytes, QString& text)
{
    QTextCodec* codec = codecFor(bytes);
    if (!codec)
        return false;
    text = codec->toUnicode(bytes);
    return true;
}

} // namespace XmlText
} // namespace WALLGRID
