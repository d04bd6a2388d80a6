#pragma once

// Widget look-ups for tests: a widget renamed or removed fails one check,
// naming what is missing, instead of crashing the whole test binary.
//
//   TM_CHILD(QPushButton, ok, &dialog, "okButton");   // declares `ok`, QVERIFYs it
//   ok->click();

#include <QObject>
#include <QString>
#include <QTest>

#define TM_CHILD(Type, var, parent, name)                                                                          \
    Type* var = (parent)->findChild<Type*>(name);                                                                  \
    QVERIFY2(var, qPrintable(QStringLiteral("no " #Type " named \"%1\"").arg(QString(name))))

// The same for helpers that cannot return early: true when found, and the
// failure is recorded when not; use as QVERIFY(findChecked(...)).
template <typename T>
bool findChecked(const QObject* parent, const QString& name, T** out)
{
    *out = parent->findChild<T*>(name);
    if (!*out)
        qWarning("no widget named \"%s\" of the expected type", qPrintable(name));
    return *out != nullptr;
}
