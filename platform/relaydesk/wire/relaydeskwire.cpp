/*
 * Frames JSON objects as a 4-byte big-endian byte count followed by compact JSON, and cuts such a
 * stream back into objects. MessageReader keeps one buffer and an offset of bytes already handed
 * out: next() reads at that offset, and append() compacts before adding, so callers alternate one
 * append with a loop of next() until NeedMore. Any length, JSON or "op" violation goes through
 * fail(), which empties the buffer and makes every later call return Error. MessageFields reads
 * typed members and keeps only the first error, and checkHello uses it to vet a greeting's
 * protocol number.
 */
#include "relaydeskwire.h"

#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace relaydesk {

QByteArray encodeMessage(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, Qt::Uninitialized);
    // The count is body.size(), the UTF-8 byte count, e.g. a 3-byte body gets the header 00 00 00
    // 03.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

QJsonObject helloMessage(const QString& role)
{
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("hello")},
                       {QStringLiteral("protocol"), kProtocolVersion},
                       {QStringLiteral("role"), role}};
}

void MessageReader::append(const char* data, int size)
{
    // A failed reader drops new bytes, so its buffer cannot grow after the error.
    if (!m_error.isEmpty())
        return;
    // Taken bytes leave only here, in one move of what is left (less than one message
    // when the caller takes all messages between appends).
    if (m_taken > 0) {
        m_buffer.remove(0, m_taken);
        m_taken = 0;
    }
    m_buffer.append(data, size);
}

MessageReader::Result MessageReader::next(QJsonObject* message)
{
    if (!m_error.isEmpty())
        return Result::Error;
    if (pendingBytes() < 4)
        return Result::NeedMore;
    // The header is read at m_taken without consuming it, so after NeedMore the pending count
    // still includes those 4 bytes.
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_taken);
    // The length is checked before waiting for the body, so an oversized or zero count fails at
    // once instead of buffering up to that many bytes.
    if (length == 0 || length > quint32(m_maxMessageBytes))
        return fail(QStringLiteral("message length %1 out of range").arg(length));
    if (quint32(pendingBytes()) < 4 + length)
        return Result::NeedMore;

    QJsonParseError parseError;
    // fromRawData parses the frame in place inside m_buffer, which stays unchanged until the parse
    // returns.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(m_buffer.constData() + m_taken + 4, int(length)), &parseError);
    // The frame counts as consumed before its content is checked; on failure fail() resets the
    // offset anyway.
    m_taken += int(4 + length);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("bad JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("message is not a JSON object"));
    *message = document.object();
    // *message is already assigned at this point, so on Error the caller must go by the result,
    // not by the object.
    if (!message->value(QStringLiteral("op")).isString())
        return fail(QStringLiteral("message without \"op\""));
    return Result::Message;
}

MessageReader::Result MessageReader::fail(const QString& error)
{
    m_error = error;
    // Clearing the buffer frees the unread bytes; the non-empty m_error is what keeps the reader
    // failed.
    m_buffer.clear();
    m_taken = 0;
    return Result::Error;
}

void MessageFields::fail(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
}

QJsonValue MessageFields::member(const char* key)
{
    const QJsonValue value = m_message.value(QLatin1String(key));
    // Only an absent key counts as missing; a JSON null is present and fails later at the type
    // check.
    if (value.isUndefined())
        fail(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return value;
}

int MessageFields::integer(const char* key, int min, int max)
{
    const QJsonValue value = member(key);
    // After any earlier failure, or a missing key here, min is returned without further checks.
    if (!ok())
        return min;
    // Non-numbers give NaN, which fails the whole-number test; 2.5 floors to 2, which differs,
    // while 3.0 passes.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(number) != number || number < min || number > max) {
        fail(QStringLiteral("\"%1\" must be an integer from %2 to %3")
                 .arg(QLatin1String(key)).arg(min).arg(max));
        return min;
    }
    return int(number);
}

bool MessageFields::boolean(const char* key)
{
    const QJsonValue value = member(key);
    if (ok() && !value.isBool())
        fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
    // On failure the result is false whatever the member holds.
    return ok() && value.toBool();
}

QString MessageFields::text(const char* key, int maxBytes)
{
    const QJsonValue value = member(key);
    // The limit applies to the UTF-8 encoding, so a two-character CJK text counts as 6 bytes.
    if (ok() && (!value.isString() || value.toString().toUtf8().size() > maxBytes))
        fail(QStringLiteral("\"%1\" must be a text of at most %2 bytes")
                 .arg(QLatin1String(key)).arg(maxBytes));
    return ok() ? value.toString() : QString();
}

QJsonArray MessageFields::array(const char* key, int maxSize)
{
    const QJsonValue value = member(key);
    if (ok() && (!value.isArray() || value.toArray().size() > maxSize))
        fail(QStringLiteral("\"%1\" must be a list of at most %2 elements")
                 .arg(QLatin1String(key)).arg(maxSize));
    return ok() ? value.toArray() : QJsonArray();
}

QJsonObject MessageFields::object(const char* key)
{
    const QJsonValue value = member(key);
    if (ok() && !value.isObject())
        fail(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key)));
    return ok() ? value.toObject() : QJsonObject();
}

QString checkHello(const QJsonObject& message)
{
    // The op is checked before any field, so a non-hello first message gets this reason rather
    // than a field error.
    if (message.value(QStringLiteral("op")).toString() != QLatin1String("hello"))
        return QStringLiteral("first message must be \"hello\"");
    MessageFields fields(message);
    // The wide range only checks that protocol is a whole number; the version itself is compared
    // below, e.g. 2 yields "protocol 2 not supported (this side speaks 1)".
    const int protocol = fields.integer("protocol", 0, 1 << 30);
    if (!fields.ok())
        return fields.error();
    if (protocol != kProtocolVersion)
        return QStringLiteral("protocol %1 not supported (this side speaks %2)")
            .arg(protocol).arg(kProtocolVersion);
    return QString();
}

} // namespace relaydesk
