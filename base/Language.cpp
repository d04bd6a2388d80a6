#include "Language.h"

QString Language::forLocale(const QLocale& locale)
{
    // Looking a translation up by the locale's full name would find none for
    // "en_US" (the English one is "en_EN"), and a window with no translation
    // shows its forms' Russian sources beside the English texts of the code.
    return locale.language() == QLocale::Russian ? QStringLiteral("ru_RU") : QStringLiteral("en_EN");
}
