// The wire's framing: messages survive any split of the byte stream, and the first
// broken frame fails the reader for good.
#include "relaydeskwire.h"

#include <QTest>

using namespace relaydesk;

// Each test drives MessageReader or MessageFields directly, with no socket, by handing it byte
// ranges and checking the Result and the error text.
class TestRelaydeskWire : public QObject
{
    Q_OBJECT

private slots:
    void messagesSurviveAnySplit_data();
    void messagesSurviveAnySplit();
    void burstComesOutWholeAndInOrder();
    void errorIsFinal();
    void fieldsCheckTypeAndRange();
};

// A chunk of 1000 is longer than the two encoded messages together, so that row delivers the whole
// stream in one append.
void TestRelaydeskWire::messagesSurviveAnySplit_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("3 bytes") << 3;
    QTest::newRow("all at once") << 1000;
}

void TestRelaydeskWire::messagesSurviveAnySplit()
{
    QFETCH(int, chunk);
    const QJsonObject first{{"op", "splitScreen"}, {"screen", 2}, {"split", 9}};
    // The role holds non-ASCII text, so the length prefix must count UTF-8 bytes rather than
    // characters for the second frame to line up.
    const QJsonObject second{{"op", "hello"}, {"protocol", 1}, {"role", QStringLiteral("大门")}};
    const QByteArray stream = encodeMessage(first) + encodeMessage(second);

    MessageReader reader;
    QList<QJsonObject> messages;
    // qMin cuts the last chunk down to the bytes that remain, e.g. a stream of 100 bytes read in
    // chunks of 3 ends with a single byte.
    for (int i = 0; i < stream.size(); i += chunk) {
        reader.append(stream.constData() + i, qMin(chunk, stream.size() - i));
        QJsonObject message;
        MessageReader::Result result;
        // Every complete message is drained after each append, which keeps what stays buffered
        // below one message when the next append compacts.
        while ((result = reader.next(&message)) == MessageReader::Result::Message)
            messages << message;
        // After draining, whatever remains is at most a begun frame, so NeedMore is the only
        // acceptable result and Error fails the test.
        QCOMPARE(result, MessageReader::Result::NeedMore);
    }
    QCOMPARE(messages, (QList<QJsonObject>{first, second}));
}

void TestRelaydeskWire::burstComesOutWholeAndInOrder()
{
    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst += encodeMessage({{"op", "splitScreen"}, {"screen", i}, {"split", 4}});
    const QByteArray last = encodeMessage({{"op", "requestLayout"}});
    // The 7 bytes are the 4-byte header plus 3 body bytes, so next() sees a valid length but not
    // enough body.
    burst += last.left(7); // half a message behind the burst

    MessageReader reader;
    reader.append(burst.constData(), burst.size());
    // Nothing has been taken yet, so every appended byte is still pending.
    QCOMPARE(reader.pendingBytes(), burst.size());
    QJsonObject message;
    for (int i = 0; i < 5000; ++i) {
        QCOMPARE(reader.next(&message), MessageReader::Result::Message);
        QCOMPARE(message.value(QStringLiteral("screen")).toInt(), i);
    }
    QCOMPARE(reader.next(&message), MessageReader::Result::NeedMore);
    // After 5000 messages are taken, only the partial frame is left, header included.
    QCOMPARE(reader.pendingBytes(), 7);
    // This append first drops the 5000 taken frames in one move, then adds the rest of the last
    // message.
    reader.append(last.constData() + 7, last.size() - 7);
    QCOMPARE(reader.next(&message), MessageReader::Result::Message);
    QCOMPARE(message.value(QStringLiteral("op")).toString(), QStringLiteral("requestLayout"));
    QCOMPARE(reader.pendingBytes(), 0);
}

void TestRelaydeskWire::errorIsFinal()
{
    MessageReader reader;
    // The header announces 3 bytes, which is within range, and "{x}" fills them, so framing passes
    // and the JSON parse is what fails.
    const QByteArray broken = QByteArray::fromHex("00000003") + "{x}";
    reader.append(broken.constData(), broken.size());
    QJsonObject message;
    QCOMPARE(reader.next(&message), MessageReader::Result::Error);
    const QByteArray good = encodeMessage({{"op", "requestLayout"}});
    reader.append(good.constData(), good.size());
    // A well-formed frame after the failure changes nothing: append ignores it and next keeps
    // returning Error with the first reason.
    QCOMPARE(reader.next(&message), MessageReader::Result::Error);
    QVERIFY(reader.error().contains(QLatin1String("bad JSON")));
}

void TestRelaydeskWire::fieldsCheckTypeAndRange()
{
    // Ranges are inclusive, so 3 passes for 0..3.
    MessageFields fields({{"a", 3}, {"b", 2.5}, {"c", "x"}, {"d", true}});
    QCOMPARE(fields.integer("a", 0, 3), 3);
    QCOMPARE(fields.boolean("d"), true);
    QVERIFY(fields.ok());
    // 2.5 is a number but not whole, so the integer check fails.
    fields.integer("b", 0, 3); // not whole
    QVERIFY(!fields.ok());
    QVERIFY(fields.error().contains(QLatin1String("\"b\"")));
    // "a" is out of range for 4..5, but the earlier error on "b" is the one kept.
    fields.integer("a", 4, 5); // the first violation is kept
    QVERIFY(fields.error().contains(QLatin1String("\"b\"")));

    MessageFields missing({{"a", "3"}});
    missing.integer("z", 0, 1);
    QVERIFY(missing.error().contains(QLatin1String("missing \"z\"")));
    MessageFields text({{"a", "3"}});
    // The string "3" is not a JSON number, so integer returns the minimum, 0, and records an
    // error.
    QCOMPARE(text.integer("a", 0, 9), 0);
    QVERIFY(!text.ok());
}

QTEST_GUILESS_MAIN(TestRelaydeskWire)
#include "tst_relaydeskwire.moc"
