// Scene-wide material operations of the scene manager: assignment with copies and links,
// replacement, the look-ups of materials in use, unique material names, and material
// templates (rule matching and application).
#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"
#include "VSceneTreeModel.h"

#include "VLibraryContext.h"
#include "VMaterialTemplate.h"

#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"

#include <QRegularExpression>

namespace
{

// Handed to duplicate_material when an assignment makes its own copy. It equals kLinkedMaterial in
// number, but that one is a bit set in a material's flags.
constexpr int kCopyFlags = 32;
constexpr int kLinkedMaterial = 0x20;

// A case-insensitive wildcard pattern ("*", "?", "[...]") that must match the whole text;
// "/" is an ordinary character, as in names.
bool wildcard_matches(const QString& pattern, const QString& text)
{
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            // Exactly one character, so "Bolt?" matches "Bolt1" but neither "Bolt" nor "Bolt12".
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[') && pattern.indexOf(QLatin1Char(']'), i + 2) > i) {
            // The search starts two places on, so a "]" straight after "[" belongs to the set:
            // "[]a]" gives the set "]a". A "[" with no such end falls through to the last branch
            // and stands for itself.
            const qsizetype end = pattern.indexOf(QLatin1Char(']'), i + 2);
            QString set = pattern.mid(i + 1, end - i - 1);
            if (set.startsWith(QLatin1Char('!')))
                set[0] = QLatin1Char('^');
            // A backslash is an ordinary member of the set here; undoubled, the regular expression
            // would take it as an escape.
            set.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            expression += QLatin1Char('[') + set + QLatin1Char(']');
            // Stops on the closing "]"; the loop's own step then moves past it.
            i = end;
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    // The anchors enclose the whole expression, so "Paint" does not match "Red Paint".
    const QRegularExpression regex(QLatin1String("\\A(?:") + expression + QLatin1String(")\\z"),
                                   QRegularExpression::CaseInsensitiveOption);
    // A set that makes no valid expression, such as the reversed range "[z-a]", matches nothing.
    return regex.isValid() && regex.match(text).hasMatch();
}

// "Red Paint #2" is also tried as "Red Paint": the text before the first "#" without the
// space before it, when only digits follow the "#".
bool material_rule_matches(const QString& pattern, const QString& materialName)
{
    // The full name goes first, so a rule can still pick out one numbered material.
    if (wildcard_matches(pattern, materialName))
        return true;
    const qsizetype hash = materialName.indexOf(QLatin1Char('#'));
    // The cut below drops the "#" and the character before it, so at least one character must come
    // ahead of those two. In "Red Paint #2" the "#" is at 10 and left(9) gives "Red Paint".
    if (hash < 2)
        return false;
    for (qsizetype i = hash + 1; i < materialName.size(); ++i)
        if (!materialName.at(i).isDigit())
            return false;
    return wildcard_matches(pattern, materialName.left(hash - 1));
}

} // namespace

// ---------------------------------------------------------------- assignment

int tvkScene_manager::duplicate_material(int materialId, int flags)
{
    // Without a renderer the result is -1, the same value assign_material takes as a failed copy.
    return renderApi ? renderApi->duplicate_material(materialId, flags) : -1;
}

bool tvkScene_manager::material_exists(int materialId) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    return scene && materialId >= 0 && tvk_material_get(scene, materialId) != nullptr;
}

// Returns the node, or null when the object, scene or material is missing, the copy fails or the
// renderer refuses. The node's own id, the tree and the undo entry are touched only after those
// checks.
VNode* tvkScene_manager::assign_material(int materialId, int objectId, bool makeCopy, bool link,
                                         bool recordUndo, bool allSharing)
{
    VNode* node = node_by_object_id(objectId);
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!node || !scene)
        return nullptr;
    // Read before anything changes: replace_material, the signal and the undo entry all need the
    // previous id.
    const int old = node->materialId;
    int id = materialId;
    if (makeCopy && (id = duplicate_material(materialId, kCopyFlags)) == -1)
        return nullptr;
    tvkMaterial* material = tvk_material_get(scene, id);
    if (!material)
        return nullptr;
    VUndo* undo = recordUndo && context ? context->undo() : nullptr;
    // Taken ahead of the assignment because undo has to restore the mapping as it stood before it.
    auto mappingBefore = undo ? undo->mappingBeforeAssign() : std::nullopt;
    // With allSharing, every use of the old material under the top nodes is switched; otherwise
    // the renderer changes this one object.
    if (allSharing)
        replace_material(old, id, recordUndo);
    else if (!renderApi->assign_material(id, objectId))
        return nullptr;
    node->materialId = id;
    treeModel->materialChanged(node);
    if (link) {
        // Sets the flag on the material now assigned, which is the copy when makeCopy was given,
        // not the one the caller named.
        material->flags |= kLinkedMaterial;
        if (tvkMaterial_manager* materials = context ? context->materialManager() : nullptr) {
            emit materials->materialDeleted(old);
            emit materials->newInprojectMaterial(id);
        }
    }
    if (undo)
        undo->pushMaterialAssign(UndoMaterialAssign, node, old, objectId, std::move(mappingBefore));
    return node;
}

// Copies the material once and gives that copy to everything that shared the object's old
// material. The group joins the undo steps this records into one, and is closed even when the
// assignment returns null.
VNode* tvkScene_manager::assign_material_copy(int materialId, int objectId, bool link, bool recordUndo)
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    VNode* node = assign_material(materialId, objectId, true, link, recordUndo, true);
    if (undo)
        undo->endGroup();
    return node;
}

void tvkScene_manager::replace_material(int oldId, int newId, bool recordUndo)
{
    for (VNode* root : topNodes)
        root->replaceMaterial(oldId, newId, recordUndo);
}

// The group makes the changes under all the top nodes a single undo step.
void tvkScene_manager::reassign_materials(int materialId, const std::vector<int>& ids)
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (VNode* root : topNodes)
        root->assignMaterialWhereUsed(materialId, ids);
    if (undo)
        undo->endGroup();
}

void tvkScene_manager::show_all()
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (VNode* root : topNodes)
        root->show(false, true);
    if (undo)
        undo->endGroup();
}

// ---------------------------------------------------------------- look-ups

void tvkScene_manager::used_material_ids(std::vector<int>& ids) const
{
    for (const VNode* root : topNodes)
        root->collectMaterialIds(ids);
}

bool tvkScene_manager::uses_material_named(const QByteArray& name) const
{
    for (const VNode* root : topNodes)
        if (root->usesMaterialNamed(name))
            return true;
    return false;
}

void tvkScene_manager::collect_nodes_with_material(std::vector<VNode*>& nodes, int materialId) const
{
    for (VNode* root : topNodes)
        root->collectNodesWithMaterial(nodes, materialId);
}

void tvkScene_manager::used_material_names(std::map<QByteArray, QByteArray>& names) const
{
    for (const VNode* root : topNodes)
        root->collectMaterialNames(names);
}

// Returns the number that made the name free, 0 when the name can stand as it is, or -1 when every
// candidate is taken. On -1, out still holds the last name tried, so callers must test the result
// before using it.
int tvkScene_manager::unique_material_name(const QByteArray& name, QByteArray& out) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    out = name;
    if (!scene)
        return 0;
    // The last "#" counts, so earlier ones stay part of the name. "Paint #3" is tried first, then
    // "Paint #1", "Paint #2" and so on; plain "Paint" goes on to "Paint #1".
    const qsizetype hash = name.lastIndexOf('#');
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
    return -1;
}

// The name a material had when it was imported: the last original name (in original-name
// order) that the mapping turned into this one, else the name itself.
static QString original_material_name(const std::map<std::string, std::string>& mapping,
                                      const QByteArray& name)
{
    const std::string current = name.toStdString();
    const std::string* original = nullptr;
    // There is no early exit, so the last hit wins: with "A" and "B" both mapped to "Steel", the
    // result is "B". The pointer refers to the map's own key, as the binding is by reference.
    for (const auto& [source, target] : mapping)
        if (target == current)
            original = &source;
    return QString::fromStdString(original ? *original : current);
}

// Returns the index of the first row that fits, so the order of the rows is their priority; -1
// when none fits or node is null.
int tvkScene_manager::match_template_rule(const VNode* node,
                                          const std::map<std::string, std::string>& mapping,
                                          const std::vector<VMaterialTemplateMapping>& rows)
{
    if (!node)
        return -1;
    QString materialName;
    const bool hasMaterial =
        (node->type == NodeObject || node->type == NodeInstance) && node->materialId != -1;
    // Rules see the imported name, so with "Red" mapped to "Chrome" a rule for "Red" still finds
    // the node.
    if (hasMaterial)
        materialName = original_material_name(mapping, node->materialName());
    const QString nodeName = QString::fromUtf8(node->name);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VMaterialTemplateMapping& row = rows[i];
        if ((row.flag & VMaterialTemplateMapping::MaterialName) && hasMaterial &&
            material_rule_matches(row.src, materialName))
            return int(i);
        // Part names are compared literally unless the rule has a "*"; only then do "?" and
        // "[...]" work as wildcards too.
        if ((row.flag & VMaterialTemplateMapping::PartName) &&
            (row.src.compare(nodeName, Qt::CaseInsensitive) == 0 ||
             (row.src.contains(QLatin1Char('*')) && wildcard_matches(row.src, nodeName))))
            return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------- templates

struct TemplateWalk {
    // Passed by reference through the whole recursion. The mapping and rules are only referred to,
    // so they must outlive the walk.
    tvkScene_manager* manager;
    tvkScene* scene;
    const std::map<std::string, std::string>& mapping;
    const std::vector<VMaterialTemplateMapping>& rules;
    bool recordUndo;
    std::map<QString, int> clones; // target name -> its clone made in this application
};

// The scene's own materials take precedence; the extra ones are searched only when the scene has
// none of that name.
static tvkMaterial* find_template_target(tvkScene* scene, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    tvkMaterial* material = tvk_material_find(scene, utf8.constData(), 48);
    return material ? material : tvk_extra_material_find(scene, utf8.constData());
}

// Walks parents before children. The inherited value is the rule index in force at the parent, or
// -1 when no rule applies yet.
static void apply_template_to(TemplateWalk& walk, VNode* node, int inherited)
{
    int index = inherited;
    const int matched = tvkScene_manager::match_template_rule(node, walk.mapping, walk.rules);
    // The last rule acts as a fallback and does not displace an inherited one. With rules "Wheel*"
    // and "*", a "Bolt" under "Wheel_L" matches rule 1 but keeps rule 0; under an unmatched parent
    // it gets rule 1.
    const bool lastRule = matched == int(walk.rules.size()) - 1;
    if (matched != -1 && !(lastRule && inherited != -1))
        index = matched;
    const bool geometry = node->type == NodeObject || node->type == NodeInstance;
    // Groups and nodes without a material receive none, but their rule still passes to their
    // children.
    if (geometry && node->materialId != -1 && index != -1) {
        const QString& target = walk.rules[std::size_t(index)].dst;
        // Nodes with the same target share one clone. A target that failed is not remembered and
        // is tried again for the next node.
        auto clone = walk.clones.find(target);
        if (clone == walk.clones.end()) {
            tvkMaterial* material = find_template_target(walk.scene, target);
            QByteArray name;
            // A target that is not in the scene, or no free name for its clone: the node
            // keeps its material.
            if (material &&
                walk.manager->unique_material_name(QByteArray(material->name.c_str()), name) != -1)
                if (tvkMaterial* copy = tvk_material_clone(walk.scene, material, name.constData(), 32))
                    clone = walk.clones.emplace(target, copy->id).first;
        }
        if (clone != walk.clones.end())
            node->applyMaterial(clone->second, walk.recordUndo, true);
    }
    for (VNode* child : node->children)
        apply_template_to(walk, child, index);
}

// A null node means the first top node, not the whole list.
void tvkScene_manager::apply_material_template(VNode* node, const VMaterialTemplate& materialTemplate,
                                               bool recordUndo)
{
    if (!renderApi || !renderApi->scene())
        return;
    if (VLibraryContext* library = context ? context->library() : nullptr)
        library->refreshMaterialLibrary();
    import_mtl_materials(materialTemplate, renderApi);
    // A copy of its own, which the walk refers to until it ends.
    const std::vector<VMaterialTemplateMapping> rules = materialTemplate.mappings;
    if (!node)
        node = topNodes.empty() ? nullptr : topNodes.front();
    if (!node)
        return;
    // All the early returns come before this point, so each pause is matched by the release below.
    renderApi->set_paused(true, true);
    std::map<std::string, std::string> mapping;
    // Read once before the walk, so all nodes are judged by the mapping as it stood before any
    // clone was applied.
    renderApi->get_material_mapping(mapping);
    VUndo* undo = recordUndo && context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    TemplateWalk walk{this, renderApi->scene(), mapping, rules, recordUndo, {}};
    apply_template_to(walk, node, -1);
    if (undo)
        undo->endGroup();
    renderApi->set_paused(false, false);
    // Runs once after rendering resumes, for the node the walk started from.
    node->refreshMaterialDisplay();
}
