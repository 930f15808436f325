#pragma once

#include <QApplication>
#include <QTest>

// Runs the test object T in an application whose arguments are those an invoker gives
// Wallgrid: "<program> alarmclient platformA". The test's own options (function names,
// -o, ...) still reach QtTest.
template <typename T>
int runInvokedTest(int argc, char* argv[])
{
    char name[] = "alarmclient";
    char platform[] = "platformA";
    char* args[] = {argv[0], name, platform, nullptr};
    int count = 3;
    QApplication app(count, args);
    T test;
    return QTest::qExec(&test, argc, argv);
}
