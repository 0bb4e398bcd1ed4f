// A material template's rows and its rule file.
#include "VMaterialTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace
{

constexpr int kMatchBits = VMaterialTemplateMapping::PartName | VMaterialTemplateMapping::MaterialName;
const QString kCatchAll = QStringLiteral("*");
const QString kRuleSuffix = QStringLiteral(".vmt");

// Moves the first catch-all row to the end (with flag when one is given) and drops the others.
void keepOneCatchAllLast(std::vector<VMaterialTemplateMapping>& rows, const int* flag)
{
    // Held as a copy, since erasing the row destroys the original. If C1 and C2 are catch-all
    // rows, the list C1, a, C2, b becomes a, b, C1.
    std::optional<VMaterialTemplateMapping> catchAll;
    for (auto row = rows.begin(); row != rows.end();) {
        if (row->isCatchAll()) {
            if (!catchAll)
                catchAll = *row;
            row = rows.erase(row);
        } else {
            ++row;
        }
    }
    if (!catchAll)
        return;
    if (flag)
        catchAll->flag = *flag;
    rows.push_back(*catchAll);
}

} // namespace

VMaterialTemplate::VMaterialTemplate(bool readOnly) : readOnly(readOnly) {}

QString VMaterialTemplate::name() const
{
    // Only the ending is cut, and case matters: Oak.v2.vmt gives Oak.v2, while Oak.VMT stays
    // whole.
    QString file = QFileInfo(path).fileName();
    if (file.endsWith(kRuleSuffix))
        file.chop(kRuleSuffix.size());
    return file;
}

QString VMaterialTemplate::folderPath() const
{
    return QFileInfo(path).absolutePath();
}

bool VMaterialTemplate::load(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Set only once the file is open, so a failed open leaves the template as it was.
    path = filePath;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("mappings")) {
            if (attributes.hasAttribute(QLatin1String("default_mapping"))) {
                const int type = attributes.value(QLatin1String("default_mapping")).toInt();
                // Text that is not a number reads as 0, and 0, like other values besides 1 and 2,
                // becomes MaterialSource. Without the attribute the current type stays.
                sourceType = type == PartSource || type == MaterialSource ? type : MaterialSource;
            }
        } else if (reader.name() == QLatin1String("mapping")) {
            // A row needs both attributes, though either may be empty. An incomplete row is
            // dropped and reading goes on.
            if (!attributes.hasAttribute(QLatin1String("src")) ||
                !attributes.hasAttribute(QLatin1String("dst")))
                continue;
            VMaterialTemplateMapping row;
            row.src = attributes.value(QLatin1String("src")).toString();
            row.dst = attributes.value(QLatin1String("dst")).toString();
            if (attributes.hasAttribute(QLatin1String("flag"))) {
                const int flag = attributes.value(QLatin1String("flag")).toInt();
                // A flag with none of the match bits, such as 0 or unreadable text, becomes
                // PartName. A flag with at least one of them is kept whole, other bits included.
                row.flag = (flag & kMatchBits) ? flag : VMaterialTemplateMapping::PartName;
            }
            mappings.push_back(row);
        }
    }
    return !reader.hasError();
}

bool VMaterialTemplate::save(tvkRT_api* api)
{
    // The material files are brought in line before the rules are written. A null API skips this
    // step, as rename() and duplicateFrom() do.
    if (api)
        collectMaterials(api);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("mappings"));
    writer.writeAttribute(QStringLiteral("default_mapping"), QString::number(sourceType));
    for (const VMaterialTemplateMapping& row : mappings) {
        writer.writeEmptyElement(QStringLiteral("mapping"));
        writer.writeAttribute(QStringLiteral("src"), row.src);
        writer.writeAttribute(QStringLiteral("dst"), row.dst);
        writer.writeAttribute(QStringLiteral("flag"), QString::number(row.flag));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // Until commit() the old rule file is untouched. A write error skips the commit, and QSaveFile
    // then discards its temporary file.
    return !writer.hasError() && file.commit();
}

int VMaterialTemplate::newRowFlag() const
{
    return (sourceType & kMatchBits) ? sourceType : int(VMaterialTemplateMapping::PartName);
}

const VMaterialTemplateMapping& VMaterialTemplate::addMapping(const QString& src, const QString& dst)
{
    // The new row may land behind the catch-all row at first. With rows a, * adding b gives a, *,
    // b and then a, b, *, so the second last row is the one to return.
    mappings.push_back({src, dst, newRowFlag()});
    const int catchAllFlag = sourceType;
    keepOneCatchAllLast(mappings, &catchAllFlag);
    // The added row is the last one unless the catch-all row followed it.
    if (mappings.size() >= 2 && mappings.back().isCatchAll() && src != kCatchAll)
        return mappings[mappings.size() - 2];
    // The reference points into the vector, so it holds only until the rows next change.
    return mappings.back();
}

void VMaterialTemplate::replaceMapping(const QString& oldSrc, const QString& oldDst, const QString& newSrc,
                                       const QString& newDst)
{
    bool replaced = false;
    for (VMaterialTemplateMapping& row : mappings) {
        // Source and destination together identify a row; of several equal rows only the first is
        // changed.
        if (row.src == oldSrc && row.dst == oldDst) {
            row.src = newSrc;
            row.dst = newDst;
            replaced = true;
            break;
        }
    }
    // When the list holds no catch-all row yet, editing it creates it with the new destination.
    if (!replaced && oldSrc == kCatchAll)
        addMapping(kCatchAll, newDst);
    // The edit may have turned a plain row into a catch-all row, so the order is restored. Null
    // leaves the row's flag as it is.
    keepOneCatchAllLast(mappings, nullptr);
}

void VMaterialTemplate::removeMapping(const QString& src, const QString& dst)
{
    for (auto row = mappings.begin(); row != mappings.end(); ++row) {
        if (row->src == src && row->dst == dst) {
            mappings.erase(row);
            return;
        }
    }
}

void VMaterialTemplate::setSourceType(int type)
{
    sourceType = type;
    for (VMaterialTemplateMapping& row : mappings)
        row.flag = type;
}

bool VMaterialTemplate::isEmpty() const
{
    // A lone row without a destination names no material, so it counts as empty too.
    return mappings.empty() || (mappings.size() == 1 && mappings.front().dst.isEmpty());
}

int VMaterialTemplate::populateFromScene(const std::map<std::string, std::string>& mapping,
                                         const std::vector<std::pair<QString, QString>>& parts, int type)
{
    // One row per source: a later insert for the same source replaces the earlier destination.
    QMap<QString, QString> rows; // by source, in code-unit order
    for (const auto& [originalName, currentName] : mapping) {
        const QString original = QString::fromStdString(originalName);
        const QString current = QString::fromStdString(currentName);
        bool worn = false;
        // For type 1, if steel is now chrome and the parts bolt and nut wear chrome, the rows are
        // bolt to chrome and nut to chrome. If no part wears chrome, the row is steel to chrome.
        if (type == PartSource) {
            for (const auto& [material, part] : parts) {
                if (material == current) {
                    rows.insert(part, current);
                    worn = true;
                }
            }
        }
        if (!worn)
            rows.insert(original, current);
    }
    const int flag = (type & kMatchBits) ? type : int(VMaterialTemplateMapping::PartName);
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        mappings.push_back({row.key(), row.value(), flag});
    return int(mappings.size());
}
