#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;
class VConfigurationContext;

// One key of a configuration section: the element name, how its text converts, and the
// member that holds it. The section files list their keys in writing order; the rules
// every section shares live in the functions below.
struct VConfigurationKey {
    enum class Kind {
        Bool,           // "true" exactly, else false
        Int,            // decimal, bad text gives 0
        Float,          // C locale, general format with six digits
        Text,           // as it stands
        TextIfNotEmpty, // as it stands, left out of the file while empty
        NativeText,     // path read into native separators, written as held
        Point,          // attributes "x" and "y"
        Size,           // attributes "width" and "height"
        Splitter,       // attributes "sz1" and "sz2": the first two list entries
        HiddenMode,     // on only for the access value; written only while on
        Cores,          // int, capped at the machine's thread count when read
        Port,           // unsigned, low 16 bits kept
        Memory,         // 64-bit byte count
        IntBool,        // written "1"/"0", any non-zero integer reads true
        RecentFiles,    // repeated element; entries whose file is gone are dropped
        StyleSheet,     // empty text means the light style
        Password,       // text; written from fileText, which is empty when the keyring has it;
                        // attribute keyring="true" while inKeyring says the keyring holds it
    };

    using Member = std::variant<bool VConfigurationContext::*, int VConfigurationContext::*,
                                float VConfigurationContext::*, QString VConfigurationContext::*,
                                QPoint VConfigurationContext::*, QSize VConfigurationContext::*,
                                QList<int> VConfigurationContext::*, quint16 VConfigurationContext::*,
                                qint64 VConfigurationContext::*, QStringList VConfigurationContext::*>;

    const char* name;
    Kind kind;
    Member member;
    QString VConfigurationContext::*fileText = nullptr;
    bool VConfigurationContext::*inKeyring = nullptr;
};

namespace VConfigurationRules
{

// Reads tokens up to the end element named `section` (the reader starts on its start
// element) and hands every start element on the way to `onStartElement`; elements it
// does not consume are walked into. True when the reader reports no error.
bool readSection(QXmlStreamReader& reader, const QString& section,
                 const std::function<void(QXmlStreamReader&)>& onStartElement);

// A section reader over a key table.
bool readKeys(QXmlStreamReader& reader, const QString& section, const std::vector<VConfigurationKey>& keys,
              VConfigurationContext& context);

// Writes the section element with every key of the table in table order.
void writeKeys(QXmlStreamWriter& writer, const QString& section, const std::vector<VConfigurationKey>& keys,
               const VConfigurationContext& context);

bool toBool(const QString& text);
int toInt(const QString& text);
float toFloat(const QString& text);
QString fromBool(bool value);
QString fromFloat(float value);

} // namespace VConfigurationRules
