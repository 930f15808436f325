#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace WALLGRID {
namespace XmlText {

// The document as text, declaration and document type first, exactly as QDomDocument
// lays it out, but with no character replaced: the encoding is done by toGb2312().
QString serialise(const QDomDocument& document, int indent);

// The bytes of `xml` in GB2312. ASCII and the GB2312 hanzi are written as they are;
// every other character goes as a character reference, so nothing is lost and every
// GB2312 decoder reads the same text. Characters that XML forbids are dropped.
QByteArray toGb2312(const QString& xml);

// Decodes a document in the encoding its byte order mark or declaration names
// (UTF-8 when it names none). GB2312 is read as GB18030, its superset, as files
// labelled GB2312 by Windows programs often hold GBK characters.
// False when the named encoding is unknown.
bool decode(const QByteArray& bytes, QString& text);

} // namespace XmlText
} // namespace WALLGRID
