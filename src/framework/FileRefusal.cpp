#include "framework/FileRefusal.h"

#include "framework/LanguageStrings.h"

QString ReadRefusalText(platform::TReadError error, qint64 maxBytes)
{
    switch (error) {
    case platform::TReadError::NotRegular: return GetS(QStringLiteral("FileNotRegular"));
    case platform::TReadError::TooLarge: {
        QString text = GetS(QStringLiteral("FileTooLarge_s"));
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0) text.replace(at, 2, platform::ByteSizeText(maxBytes));
        return text;
    }
    default: return QString();
    }
}
