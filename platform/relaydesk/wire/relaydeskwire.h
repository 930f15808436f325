#pragma once

// The wire between the Relaydesk SDK and a matrix server (matrixsim).
//
// A message is a 4-byte big-endian length followed by that many bytes of one UTF-8 JSON
// object with a text member "op". Lengths of 0 or above kMaxMessageBytes are refused.
// Each side's first message is {"op":"hello","protocol":1,"role":...}; a peer that breaks
// any of these rules is disconnected.
//
// A client whose greeting carries "layoutPush":true asks for layout reports after every
// change of the wall, whoever made it, besides the answers to "requestLayout"; a server
// may send them (matrixsim does, at most one per client per 100 ms, the newest) or not.
//
// The server answers {"op":"ping"} with {"op":"pong"}, so a client can tell a quiet server
// from a hung one, and answers an operation it cannot carry out (unknown, or a value out
// of range) with {"op":"refused","request":<its op>,"reason":<text>}, keeping the
// connection.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace relaydesk {

constexpr int kProtocolVersion = 1;
// Room for 108 channel entries with every text escaped, with margin.
constexpr int kMaxMessageBytes = 256 * 1024;
// The answer to "dumpState" (a diagnostic request) carries the whole wall, which for 64
// screens of 108 channels is several times that.
constexpr int kMaxStateMessageBytes = 16 * 1024 * 1024;
constexpr int kDefaultPort = 9010;
constexpr char kHelloLayoutPushKey[] = "layoutPush";

QByteArray encodeMessage(const QJsonObject& message);
QJsonObject helloMessage(const QString& role);

// Cuts a byte stream into messages. After an error it stays failed. Taking a message
// costs only that message's bytes, however many more wait behind it.
class MessageReader
{
public:
    enum class Result { NeedMore, Message, Error };

    explicit MessageReader(int maxMessageBytes = kMaxMessageBytes) : m_maxMessageBytes(maxMessageBytes) {}

    void append(const char* data, int size);
    Result next(QJsonObject* message);
    QString error() const { return m_error; }
    // Bytes appended but not taken yet; after next() returned NeedMore, a message begun.
    int pendingBytes() const { return m_buffer.size() - m_taken; }

private:
    Result fail(const QString& error);

    int m_maxMessageBytes;
    QByteArray m_buffer;
    int m_taken = 0; // bytes at the front of m_buffer already handed out
    QString m_error;
};

// Typed, range-checked access to the members of one message. The first violation is kept
// and later reads yield defaults, so a handler reads everything and checks ok() once.
class MessageFields
{
public:
    explicit MessageFields(const QJsonObject& message) : m_message(message) {}

    int integer(const char* key, int min, int max);
    bool boolean(const char* key);
    QString text(const char* key, int maxBytes);
    QJsonArray array(const char* key, int maxSize);
    QJsonObject object(const char* key);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    void fail(const QString& error);

private:
    QJsonValue member(const char* key);

    QJsonObject m_message;
    QString m_error;
};

// Checks a peer's greeting; returns an empty text when it is acceptable.
QString checkHello(const QJsonObject& message);

} // namespace relaydesk
