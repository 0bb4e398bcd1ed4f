/*
 * Runs three tests in order, an IP address, a complete host name, then the permitted characters,
 * and the first one that passes decides the state.
 */
#include "HostValidator.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace
{

const QRegularExpression& hostName()
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral("(([a-zA-Z]|[a-zA-Z][a-zA-Z0-9\\-]*[a-zA-Z0-9])\\.)*"
                       "([A-Za-z]|[A-Za-z][A-Za-z0-9\\-]*[A-Za-z0-9])")));
    return expression;
}

const QRegularExpression& hostCharacters()
{
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9\\-\\.]*")));
    return expression;
}

} // namespace

QValidator::State HostValidator::validate(QString& input, int&) const
{
    if (!QHostAddress(input).isNull())
        return Acceptable;
    if (hostName().match(input).hasMatch())
        return Acceptable;
    // Text that may still grow into a name ends here: "web-" has a trailing hyphen, and empty text
    // matches too, while "web_1" falls through to Invalid.
    if (hostCharacters().match(input).hasMatch())
        return Intermediate;
    return Invalid;
}
