#pragma once

#include <QLocale>
#include <QString>

// The translation the interface starts in while the user has chosen none:
// Russian for any Russian locale, English for every other one (English
// ones, "C", "POSIX" and languages the program has no translation for).
// The system's locale is fixed for the life of a process, so the choice
// takes the locale rather than asking for it.
class Language
{
public:
    // "ru_RU" or "en_EN", the names of the program's two translations.
    static QString forLocale(const QLocale& locale);
};
