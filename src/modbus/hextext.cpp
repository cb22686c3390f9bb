/*
 * Writes each byte as two uppercase hex digits; the functions for several bytes differ in where
 * the spaces go.
 */
#include "hextext.h"

QString FormatHex(quint8 bb)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar text[2] = {QLatin1Char(digits[bb >> 4]), QLatin1Char(digits[bb & 0x0F])};
    return QString(text, 2);
}

QString requestHexText(const QByteArray &frame)
{
    QString text;
    for (const char c : frame)
        text += FormatHex(quint8(c)) + u' ';
    return text;
}

QString answerHexText(const QByteArray &answer)
{
    QString text;
    for (const char c : answer)
        text += u' ' + FormatHex(quint8(c));
    return text;
}

QString hexText(const QByteArray &bytes)
{
    // The separator goes between bytes only, and toUpper changes just the letters of toHex's
    // lowercase digits.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
