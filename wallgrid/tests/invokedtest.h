#pragma once

#include <QApplication>
#include <QTest>

// Runs the test object T in an application started as its invoker would start Wallgrid:
// "<program> alarmclient platformA".
template <typename T>
int runInvokedTest(char* program)
{
    char name[] = "alarmclient";
    char platform[] = "platformA";
    char* args[] = {program, name, platform, nullptr};
    int count = 3;
    QApplication app(count, args);
    T test;
    return QTest::qExec(&test);
}
