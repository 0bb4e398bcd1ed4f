// The "plugins" section: per plug-in name, its enabled flag and its settings blob.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace
{

// The blob is text that ends at its first zero byte. Control characters other than
// tab and line breaks cannot be carried in XML at all; one of them would leave a file
// that no longer loads, so they are left out.
QString blobText(const QByteArray& blob)
{
    const qsizetype end = blob.indexOf('\0');
    QString text = QString::fromUtf8(end < 0 ? blob : blob.left(end));
    text.removeIf([](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
               c != QLatin1Char('\r');
    });
    return text;
}

} // namespace

bool VConfigurationContext::readPluginsSection(QXmlStreamReader& reader)
{
    return VConfigurationRules::readSection(reader, QStringLiteral("plugins"), [this](QXmlStreamReader& r) {
        if (r.name() != QLatin1String("plugin"))
            return;
        const auto attributes = r.attributes();
        const bool hasEnabled = attributes.hasAttribute(QLatin1String("enabled"));
        const bool enabled =
            !hasEnabled ||
            attributes.value(QLatin1String("enabled")).compare(QLatin1String("true"), Qt::CaseInsensitive) ==
                0;
        const bool hasConfig = attributes.hasAttribute(QLatin1String("config"));
        const QByteArray config = attributes.value(QLatin1String("config")).toString().toUtf8();
        const QString name = r.readElementText();
        if (r.hasError())
            return;
        pluginEnabled[name] = enabled;
        if (hasConfig)
            pluginSettings[name] = config;
    });
}

bool VConfigurationContext::writePluginsSection(QXmlStreamWriter& writer)
{
    writer.writeStartElement(QStringLiteral("plugins"));
    // Names known only by their settings are dropped; enabled names always get a blob.
    for (auto it = pluginEnabled.cbegin(); it != pluginEnabled.cend(); ++it) {
        writer.writeStartElement(QStringLiteral("plugin"));
        writer.writeAttribute(QStringLiteral("enabled"), VConfigurationRules::fromBool(it.value()));
        writer.writeAttribute(QStringLiteral("config"), blobText(pluginSettings[it.key()]));
        writer.writeCharacters(it.key());
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return true;
}
