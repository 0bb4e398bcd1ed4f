// The "network" section: the proxy and the network queue program.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using Kind = VConfigurationKey::Kind;
using C = VConfigurationContext;

// proxy_port is a plain Int, so 70000 stays 70000, where the Port kind would keep 4464.
// proxy_password is read into proxyPassword but written from m_proxyPasswordForFile, which has to
// be filled before the section is written.
const C::KeyTable& C::networkKeys()
{
    static const KeyTable keys = {
        {"proxy_host", Kind::Text, &C::proxyHost},
        {"proxy_port", Kind::Int, &C::proxyPort},
        {"proxy_type", Kind::Int, &C::proxyType},
        {"proxy_username", Kind::Text, &C::proxyUsername},
        {"proxy_password", Kind::Password, &C::proxyPassword, &C::m_proxyPasswordForFile,
         &C::m_proxyPasswordRecordedInKeyring},
        {"enable_proxy_authentication", Kind::Bool, &C::enableProxyAuthentication},
        {"network_queue_location", Kind::NativeText, &C::networkQueueLocation},
    };
    return keys;
}

bool C::readNetworkSection(QXmlStreamReader& reader)
{
    // The name has to equal the one passed to writeKeys, since reading runs up to the end element
    // of that name.
    return VConfigurationRules::readKeys(reader, QStringLiteral("network"), networkKeys(), *this);
}

bool C::writeNetworkSection(QXmlStreamWriter& writer)
{
    VConfigurationRules::writeKeys(writer, QStringLiteral("network"), networkKeys(), *this);
    return true;
}
