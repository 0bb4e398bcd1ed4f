// Material look-ups of the scene manager: names in use, unique material names and the
// matching of material-template rules.
#include "VNode.h"
#include "tvkScene_manager.h"

#include "VMaterialTemplate.h"

#include "render_api/tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"

#include <QRegularExpression>

namespace
{

// Searches depth first for an exact, case-sensitive name. A deleted node does not count itself,
// but its children are still searched.
bool subtree_uses_material_named(const VNode* node, const QByteArray& name)
{
    if (node->objectId != -1 && node->materialId != -1 && !node->deleted && node->materialName() == name)
        return true;
    for (const VNode* child : node->children)
        if (subtree_uses_material_named(child, name))
            return true;
    return false;
}

// A case-insensitive wildcard pattern ("*", "?", "[...]") that must match the whole text;
// "/" is an ordinary character, as in names.
bool wildcard_matches(const QString& pattern, const QString& text)
{
    // The pattern is translated piece by piece into a regular expression: "Red*[0-9]" becomes
    // "Red.*[0-9]", and a plain "." is escaped so that it matches only itself.
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[') && pattern.indexOf(QLatin1Char(']'), i + 2) > i) {
            // The search starts two characters on, so a "]" right after "[" belongs to the set:
            // "[]a]" matches "]" or "a". A "[" that is never closed is taken literally in the last
            // branch.
            const qsizetype end = pattern.indexOf(QLatin1Char(']'), i + 2);
            QString set = pattern.mid(i + 1, end - i - 1);
            // Wildcards negate a set with "!", regular expressions with "^": "[!0-9]" becomes
            // "[^0-9]".
            if (set.startsWith(QLatin1Char('!')))
                set[0] = QLatin1Char('^');
            // Doubled so that a backslash in the set stands for itself and does not escape the
            // next character.
            set.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            expression += QLatin1Char('[') + set + QLatin1Char(']');
            i = end;
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpression regex(QLatin1String("\\A(?:") + expression + QLatin1String(")\\z"),
                                   QRegularExpression::CaseInsensitiveOption);
    // A set can still give an invalid expression, for instance the reversed range "[z-a]"; such a
    // pattern matches nothing.
    return regex.isValid() && regex.match(text).hasMatch();
}

// "Red Paint #2" is also tried as "Red Paint": the text before the first "#" without the
// space before it, when only digits follow the "#".
bool material_rule_matches(const QString& pattern, const QString& materialName)
{
    if (wildcard_matches(pattern, materialName))
        return true;
    const qsizetype hash = materialName.indexOf(QLatin1Char('#'));
    // At least one character of name and the separator must precede the "#". In "Red Paint #2" it
    // is at index 10, so left(9) below yields "Red Paint".
    if (hash < 2)
        return false;
    for (qsizetype i = hash + 1; i < materialName.size(); ++i)
        if (!materialName.at(i).isDigit())
            return false;
    return wildcard_matches(pattern, materialName.left(hash - 1));
}

} // namespace

bool tvkScene_manager::uses_material_named(const QByteArray& name) const
{
    for (const VNode* root : topNodes)
        if (subtree_uses_material_named(root, name))
            return true;
    return false;
}

// Returns the number used in the name, 0 when the name could stay as it was, or -1 when all are
// taken. Without a scene there is nothing to check against, so the name is returned unchanged with
// 0.
int tvkScene_manager::unique_material_name(const QByteArray& name, QByteArray& out) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    out = name;
    if (!scene)
        return 0;
    const qsizetype hash = name.lastIndexOf('#');
    // Number 0 tries the name itself. If "Paint" is taken, "Paint #1" follows; if "Paint #3" is
    // taken, counting restarts at "Paint #1", because the text after the last "#" is replaced.
    for (int number = 0; number <= 4095; ++number) {
        if (number > 0) {
            if (hash < 0)
                out = name + " #" + QByteArray::number(number);
            else
                out = name.left(hash + 1) + QByteArray::number(number); // "Paint #" and "Paint #3" alike
        }
        if (!tvk_material_find(scene, out.constData(), 48))
            return number;
    }
    tvk_warning("Cannot create unique material for \"%s\"\n", name.constData());
    // At this point out holds the last name tried, which is in use, so callers must check for -1
    // before using it.
    return -1;
}

// Returns the index of the first rule that matches by material or node name, so the order of the
// rules is their priority; -1 means none did.
int tvkScene_manager::match_template_rule(const VNode* node, const std::map<std::string, std::string>& mapping,
                                          const std::vector<VMaterialTemplateRule>& rules)
{
    if (!node)
        return -1;
    QString materialName;
    const bool hasMaterial =
        (node->type == NodeObject || node->type == NodeInstance) && node->materialId != -1;
    if (hasMaterial) {
        const QByteArray name = node->materialName();
        const auto mapped = mapping.find(name.toStdString());
        // The mapping is applied before the rules: if it maps "Steel" to "Metal", the rules are
        // compared with "Metal" only.
        materialName = QString::fromUtf8(mapped != mapping.end() ? QByteArray::fromStdString(mapped->second) : name);
    }
    const QString nodeName = QString::fromUtf8(node->name);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const VMaterialTemplateRule& rule = rules[i];
        if ((rule.flags & VMaterialTemplateRule::MatchMaterialName) && hasMaterial &&
            material_rule_matches(rule.source, materialName))
            return int(i);
        // Node names are compared literally unless the rule contains "*". "Wheel?" thus matches
        // only a node of that very name, while in "Wheel?*" the "?" works as a wildcard too.
        if ((rule.flags & VMaterialTemplateRule::MatchNodeName) &&
            (rule.source.compare(nodeName, Qt::CaseInsensitive) == 0 ||
             (rule.source.contains(QLatin1Char('*')) && wildcard_matches(rule.source, nodeName))))
            return int(i);
    }
    return -1;
}
