#pragma once

#include "core/CodePages.h"
#include "core/Utf8.h"
#include "textarea/TextView.h"

#include <QFile>
#include <cstdio>

// What a run's figures were measured under: how busy the machine was (the load
// averages over 1, 5 and 15 minutes), and the locale, which chooses the text
// area's view of a UTF-8 text.
inline void PrintConditions(const char* when)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    const QString locale = CodePages::systemLocale();
    std::printf("%s: load average %s, locale %s (texts %s UTF-8)\n",
                when,
                load.readLine().split(' ').mid(0, 3).join(' ').constData(),
                locale.isEmpty() ? "none" : qPrintable(locale),
                Utf8::isSystemUtf8() ? "are" : "are not");
    std::fflush(stdout);
}

// The view the text area is to choose for a text, for a check that a figure
// measured the view it says.
inline TextView ExpectedView(QByteArrayView text)
{
    return Utf8::isSystemUtf8() && Utf8::isValid(text) ? TextView::Utf8 : TextView::CodePage;
}

inline const char* ViewName(TextView view)
{
    return view == TextView::Utf8 ? "the UTF-8 view" : "the byte view";
}
