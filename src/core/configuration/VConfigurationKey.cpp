/*
 * Turns tables of named settings into XML elements and back, so a section needs only a table and
 * one call each way. readSection walks the elements of a section and hands each to a callback;
 * readKeys finds the matching row and lets its kind choose how the text or attributes become a
 * value. writeKeys goes through the same rows in order and writes the form that the reader
 * accepts. Elements missing from the file leave their members alone, so the context must hold its
 * defaults before reading. The small converters at the end fix the text form of numbers and flags.
 */
#include "VConfigurationKey.h"

#include "VConfigurationContext.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace VConfigurationRules
{

namespace
{

// Stands in when the file holds an empty style sheet element; the ":/" path is looked up in the
// program's Qt resources.
const QString lightStyleSheet = QStringLiteral(":/res/vistrel_light.style");

template <typename T> T& memberOf(VConfigurationContext& context, const VConfigurationKey& key)
{
    // The row has to hold a pointer to a member of type T; std::get throws bad_variant_access for
    // any other type, so a wrong kind in a table shows up when that row is used.
    return context.*std::get<T VConfigurationContext::*>(key.member);
}

template <typename T> const T& memberOf(const VConfigurationContext& context, const VConfigurationKey& key)
{
    return context.*std::get<T VConfigurationContext::*>(key.member);
}

// An attribute changes its value only when it is there.
void applyIntAttribute(const QXmlStreamAttributes& attributes, const char* name, int& value)
{
    const QString attributeName = QString::fromLatin1(name);
    // Only absence protects the old value: an attribute that is there but isn't a number sets it
    // to 0, through toInt.
    if (attributes.hasAttribute(attributeName))
        value = toInt(attributes.value(attributeName).toString());
}

qint64 toByteCount(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // The signed reading comes first and settles all ordinary counts. 18446744073709551615 doesn't
    // fit it, so the unsigned reading below takes it and the cast gives -1. Text that is no number
    // at all gives 0.
    if (ok)
        return value;
    // Negative counts are written as unsigned 64-bit numbers; take them back the same way.
    const quint64 unsignedValue = text.toULongLong(&ok);
    return ok ? qint64(unsignedValue) : 0;
}

void readPoint(QXmlStreamReader& reader, QPoint& point)
{
    // Starts from the current point, so an element with only "x" leaves y as it was. The reader
    // stays on the start tag; the loop in readSection steps over the end tag.
    const auto attributes = reader.attributes();
    int x = point.x();
    int y = point.y();
    applyIntAttribute(attributes, "x", x);
    applyIntAttribute(attributes, "y", y);
    point = QPoint(x, y);
}

void readSize(QXmlStreamReader& reader, QSize& size)
{
    const auto attributes = reader.attributes();
    int width = size.width();
    int height = size.height();
    applyIntAttribute(attributes, "width", width);
    applyIntAttribute(attributes, "height", height);
    size = QSize(width, height);
}

void readSplitter(QXmlStreamReader& reader, QList<int>& sizes)
{
    // A splitter always has two panes; a shorter list would have nowhere to put them.
    while (sizes.size() < 2)
        sizes.append(0);
    const auto attributes = reader.attributes();
    // The references into the list are valid only because it has been filled up to two entries
    // above.
    applyIntAttribute(attributes, "sz1", sizes[0]);
    applyIntAttribute(attributes, "sz2", sizes[1]);
}

const QString keyringAttribute = QStringLiteral("keyring");

// Works in two steps: kinds kept in attributes are finished in the first switch, and the rest read
// their text and convert it in the second. A password needs both, with its attribute first,
// because reading the text moves the reader past the start tag.
void readKey(QXmlStreamReader& reader, const VConfigurationKey& key, VConfigurationContext& context)
{
    using Kind = VConfigurationKey::Kind;
    switch (key.kind) {
    case Kind::Point:
        readPoint(reader, memberOf<QPoint>(context, key));
        return;
    case Kind::Size:
        readSize(reader, memberOf<QSize>(context, key));
        return;
    case Kind::Splitter:
        readSplitter(reader, memberOf<QList<int>>(context, key));
        return;
    case Kind::Password:
        // Only a password the file says is in the keyring is looked up there.
        if (key.inKeyring)
            context.*key.inKeyring = reader.attributes().value(keyringAttribute) == QLatin1String("true");
        break;
    default:
        break;
    }

    // Leaves the reader on this element's end tag. A child element inside a text setting raises an
    // error here, which also ends the section.
    const QString text = reader.readElementText();
    // Text cut short by a broken or truncated file is no value.
    if (reader.hasError())
        return;
    switch (key.kind) {
    case Kind::Bool:
        memberOf<bool>(context, key) = toBool(text);
        break;
    case Kind::Int:
        memberOf<int>(context, key) = toInt(text);
        break;
    case Kind::Float: {
        // "nan" and "inf" parse as numbers but are no setting: the value stays as it was.
        const float value = toFloat(text);
        // Text that can't be parsed at all comes back as 0, which is finite and therefore stored.
        if (std::isfinite(value))
            memberOf<float>(context, key) = value;
        break;
    }
    case Kind::Text:
    case Kind::TextIfNotEmpty:
    case Kind::Password:
        memberOf<QString>(context, key) = text;
        break;
    case Kind::NativeText:
        memberOf<QString>(context, key) = QDir::toNativeSeparators(text);
        break;
    case Kind::HiddenMode:
        // Any other number, "1" included, leaves the mode off.
        memberOf<bool>(context, key) = toInt(text) == VConfigurationContext::hiddenModeAccessValue;
        break;
    case Kind::Cores:
        // A file from a larger machine is capped: 16 read where 8 processors are usable gives 8.
        // There is no lower bound, so 0 stays 0.
        memberOf<int>(context, key) = qMin(toInt(text), VConfigurationContext::usableCores());
        break;
    case Kind::Port:
        // Only the low 16 bits are kept: 65557 becomes 21. Text that is no number gives 0.
        memberOf<quint16>(context, key) = quint16(text.toUInt() & 0xFFFFu);
        break;
    case Kind::Memory:
        memberOf<qint64>(context, key) = toByteCount(text);
        break;
    case Kind::IntBool:
        memberOf<bool>(context, key) = toInt(text) != 0;
        break;
    case Kind::RecentFiles:
        // Each element adds one path, and files that no longer exist drop out of the list at this
        // point.
        if (QFile::exists(text))
            memberOf<QStringList>(context, key).append(QDir::toNativeSeparators(text));
        break;
    case Kind::StyleSheet:
        memberOf<QString>(context, key) = text.isEmpty() ? lightStyleSheet : text;
        break;
    // These were finished in the first switch and can't get here.
    case Kind::Point:
    case Kind::Size:
    case Kind::Splitter:
        break;
    }
}

void writeKey(QXmlStreamWriter& writer, const VConfigurationKey& key, const VConfigurationContext& context)
{
    using Kind = VConfigurationKey::Kind;
    // The names in the tables are plain Latin-1 literals, and this same text is what readKeys
    // compares with.
    const QString name = QString::fromLatin1(key.name);
    switch (key.kind) {
    case Kind::Bool:
        writer.writeTextElement(name, fromBool(memberOf<bool>(context, key)));
        break;
    case Kind::Int:
    case Kind::Cores:
        writer.writeTextElement(name, QString::number(memberOf<int>(context, key)));
        break;
    case Kind::Float:
        writer.writeTextElement(name, fromFloat(memberOf<float>(context, key)));
        break;
    case Kind::Text:
    case Kind::NativeText:
    case Kind::StyleSheet:
        writer.writeTextElement(name, memberOf<QString>(context, key));
        break;
    case Kind::TextIfNotEmpty:
        // With no element in the file, the next read leaves the member at its default instead of
        // setting it to empty text.
        if (!memberOf<QString>(context, key).isEmpty())
            writer.writeTextElement(name, memberOf<QString>(context, key));
        break;
    case Kind::Password:
        // What goes out is the row's fileText member, not the password member itself, so fileText
        // must be set before writing starts. A row without an inKeyring member takes the plain
        // branch.
        if (key.inKeyring && context.*key.inKeyring) {
            writer.writeStartElement(name);
            writer.writeAttribute(keyringAttribute, QStringLiteral("true"));
            writer.writeCharacters(context.*key.fileText);
            writer.writeEndElement();
        } else {
            writer.writeTextElement(name, context.*key.fileText);
        }
        break;
    case Kind::Point: {
        const QPoint& point = memberOf<QPoint>(context, key);
        writer.writeEmptyElement(name);
        writer.writeAttribute(QStringLiteral("x"), QString::number(point.x()));
        writer.writeAttribute(QStringLiteral("y"), QString::number(point.y()));
        break;
    }
    case Kind::Size: {
        const QSize& size = memberOf<QSize>(context, key);
        writer.writeEmptyElement(name);
        writer.writeAttribute(QStringLiteral("width"), QString::number(size.width()));
        writer.writeAttribute(QStringLiteral("height"), QString::number(size.height()));
        break;
    }
    case Kind::Splitter: {
        const QList<int>& sizes = memberOf<QList<int>>(context, key);
        writer.writeEmptyElement(name);
        // value() gives 0 for an entry the list doesn't have, so an empty list is written as two
        // zeros.
        writer.writeAttribute(QStringLiteral("sz1"), QString::number(sizes.value(0)));
        writer.writeAttribute(QStringLiteral("sz2"), QString::number(sizes.value(1)));
        break;
    }
    case Kind::HiddenMode:
        // Off is written as no element at all, so reading such a file relies on the member being
        // false beforehand.
        if (memberOf<bool>(context, key))
            writer.writeTextElement(name, QString::number(VConfigurationContext::hiddenModeAccessValue));
        break;
    case Kind::Port:
        writer.writeTextElement(name, QString::number(memberOf<quint16>(context, key)));
        break;
    case Kind::Memory:
        // The cast is the counterpart of toByteCount: -1 goes out as 18446744073709551615 and
        // comes back as -1.
        writer.writeTextElement(name, QString::number(quint64(memberOf<qint64>(context, key))));
        break;
    case Kind::IntBool:
        writer.writeTextElement(name,
                                memberOf<bool>(context, key) ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case Kind::RecentFiles:
        for (const QString& path : memberOf<QStringList>(context, key))
            writer.writeTextElement(name, path);
        break;
    }
}

} // namespace

// Expects the reader on the section's start tag and stops on its end tag. Start tags at any depth
// go to the callback, so the children of an element it ignores are offered to it as well. A
// callback that reads an element's text leaves the reader on that element's end tag, and the next
// readNext moves on from there.
bool readSection(QXmlStreamReader& reader, const QString& section,
                 const std::function<void(QXmlStreamReader&)>& onStartElement)
{
    while (!reader.hasError()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == section)
            break;
        if (token == QXmlStreamReader::StartElement)
            onStartElement(reader);
        else if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
            break;
    }
    // A file that ends in the middle of the section counts as an error, so the result is false;
    // values taken before that remain set.
    return !reader.hasError();
}

bool readKeys(QXmlStreamReader& reader, const QString& section, const std::vector<VConfigurationKey>& keys,
              VConfigurationContext& context)
{
    return readSection(reader, section, [&](QXmlStreamReader& r) {
        for (const VConfigurationKey& key : keys) {
            // The first row with the name wins; an element with no row is ignored.
            if (r.name() == QLatin1String(key.name)) {
                readKey(r, key, context);
                return;
            }
        }
    });
}

void writeKeys(QXmlStreamWriter& writer, const QString& section, const std::vector<VConfigurationKey>& keys,
               const VConfigurationContext& context)
{
    writer.writeStartElement(section);
    for (const VConfigurationKey& key : keys)
        writeKey(writer, key, context);
    writer.writeEndElement();
}

bool toBool(const QString& text)
{
    // The comparison is exact: "True" and "1" both give false.
    return text == QLatin1String("true");
}

int toInt(const QString& text)
{
    // Text that isn't wholly a decimal number, or is outside the int range, gives 0: "12px" is 0,
    // not 12.
    return text.toInt(nullptr, 10);
}

float toFloat(const QString& text)
{
    return text.toFloat();
}

QString fromBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString fromFloat(float value)
{
    // Six significant digits hide the noise of the float: 0.2f is about 0.200000003 as a double
    // and is written as "0.2". Finer differences are lost, so 0.1234567 comes back as 0.123457.
    return QString::number(double(value), 'g', 6);
}

} // namespace VConfigurationRules
