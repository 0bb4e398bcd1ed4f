/*
 * Turns a flat list of words into edits and queries on a loaded scene and prints the outcome as
 * text. The run loop calls the step function, which reads an operation, takes its arguments by
 * moving the shared index forward and either does the work or passes it to the camera or material
 * handler. After a step that succeeds, the report prints the tree, totals, selection and undo
 * text; a step that returns false ends the run. Steps share state through the context: a material
 * opened by one word stays open for later ones. Node and material edits are bracketed in undo
 * groups.
 */
#include "SceneToolScript.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VMaterialTemplate.h"
#include "VNode.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

#include <cstring>
#include <utility>
#include <vector>

#include <QFile>
#include <QRegularExpression>

namespace
{

// One line per shader of a material's tree: its type, the values that tell the tree's
// shape, then its sub-shaders and shader lists indented below it.
void dumpShader(std::FILE* out, const tvkShader* shader, const char* role, int depth)
{
    // The empty string padded to depth * 2 columns makes the indent, so depth 0 prints none. A
    // shader reached by two paths is printed under both, since no visits are recorded.
    std::fprintf(out, "%*s%s%s", depth * 2, "", role, shader ? shader->type_name() : "(none)");
    if (!shader) {
        std::fprintf(out, "\n");
        return;
    }
    const tvkShader_definition* definition = shader->definition();
    // Only parameters with these names are printed as values; sub-shaders are followed in the
    // second loop whatever their name.
    static const char* const kShown[] = {
        "opacity_map", "use_diffuse_map_alpha", "opacity_mode", "texture", "scale_u", "disabled"};
    for (int i = 0; definition && i < definition->parameter_count; ++i) {
        const tvkShader_parameter_def& parameter = definition->parameters[i];
        bool shown = false;
        for (const char* name : kShown)
            shown = shown || std::strcmp(parameter.name, name) == 0;
        if (!shown)
            continue;
        const void* value = shader->value(i);
        if (parameter.type == tvkSTRING) {
            // The value is the address of the string pointer, hence the double indirection. A null
            // string prints as "".
            const char* text = *static_cast<const char* const*>(value);
            std::fprintf(out, " \"%s\"=\"%s\"", parameter.name, text ? text : "");
        } else if (parameter.type == tvkFLOAT) {
            std::fprintf(out, " \"%s\"=%g", parameter.name, double(*static_cast<const float*>(value)));
        } else {
            // Whatever is neither string nor float is read as a 32-bit integer, so a name added to
            // kShown must have one of these three kinds of value.
            std::fprintf(out, " \"%s\"=%d", parameter.name, *static_cast<const int32_t*>(value));
        }
    }
    std::fprintf(out, "\n");
    // A second pass over the parameters, because the values above share one line that must be
    // ended before any child prints its own.
    for (int i = 0; definition && i < definition->parameter_count; ++i) {
        const tvkShader_parameter_def& parameter = definition->parameters[i];
        const QByteArray label = QByteArray(parameter.name) + ": ";
        if (parameter.type == (tvkARRAY | tvkSHADER)) {
            const auto* list = static_cast<const tvkArray*>(shader->value(i));
            // The array's data is a run of shader pointers. A null entry still prints a line with
            // "(none)", so the printed indices have no gaps.
            for (int32_t k = 0; k < list->count; ++k) {
                const QByteArray entry = QByteArray(parameter.name) + "[" + QByteArray::number(k) + "]: ";
                dumpShader(out, static_cast<tvkShader* const*>(list->data)[k], entry.constData(), depth + 1);
            }
        } else if (parameter.type == tvkSHADER) {
            dumpShader(out, *static_cast<tvkShader* const*>(shader->value(i)), label.constData(), depth + 1);
        } else if (const tvkShader* sub = shader->sub_shader(i)) {
            // Covers a parameter of another type that has a shader attached. Unlike a plain shader
            // parameter, it prints nothing when there is none.
            dumpShader(out, sub, label.constData(), depth + 1);
        }
    }
}

// Adds the node and then everything below it, each with the material id it has now, so a later
// comparison can tell which ids changed. The list holds plain pointers, so the nodes must outlive
// it.
void collectMaterials(VNode* node, std::vector<std::pair<VNode*, int>>& materials)
{
    materials.emplace_back(node, node->materialId);
    for (VNode* child : node->children)
        collectMaterials(child, materials);
}

// The top nodes are searched in order and the first match wins, so a node of the same name under a
// later top node cannot be reached.
VNode* findNode(tvkScene_manager* manager, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    for (VNode* top : manager->top_nodes())
        if (VNode* found = top->findByName(wanted))
            return found;
    return nullptr;
}

} // namespace

namespace
{

void printCamera(std::FILE* out, const char* label, const VCameraRecord& record)
{
    std::fprintf(out, "%s: position (%g, %g, %g) direction (%g, %g, %g) up (%g, %g, %g) fov %g\n", label,
                 record.position[0], record.position[1], record.position[2], record.direction[0],
                 record.direction[1], record.direction[2], record.up[0], record.up[1], record.up[2],
                 record.fieldOfView);
}

} // namespace

// Serves "views" and takes any other op as "focal", so the caller must pass only these two. The
// echoed operation has no line end yet, which is why each path prints one first.
bool SceneToolScript::cameraStep(const QString& op, const QStringList& words, int& index)
{
    VCameraContext* camera = context->camera();
    if (!camera) {
        std::fprintf(out, "\nno camera\n");
        return false;
    }
    if (op == QLatin1String("views")) {
        std::fprintf(out, "\n");
        static const char* const kSides[6] = {"Front", "Back", "Left", "Right", "Top", "Bottom"};
        // Sides count from 1 while the names count from 0: side 1 is "Front", side 6 "Bottom". The
        // former view is not put back afterwards.
        for (int side = 1; side <= 6; ++side) {
            camera->setStandardView(side);
            printCamera(out, kSides[side - 1], camera->record());
        }
        return true;
    }
    bool number = false;
    // A missing word leaves number false, so it is refused like one that is not a number. The
    // index moves only once the value is accepted.
    const float millimetres = index < words.size() ? words.at(index).toFloat(&number) : 0.0f;
    // Written as a negated comparison so that NaN is refused too, along with 0 and negative
    // lengths.
    if (!number || !(millimetres > 0.0f)) {
        std::fprintf(out, "\nfocal needs a focal length in millimetres\n");
        return false;
    }
    std::fprintf(out, " %s\n", words.at(index++).toUtf8().constData());
    camera->setFocalLength(millimetres);
    printCamera(out, "camera", camera->record());
    return true;
}

// Appends to words without clearing them. There is no quoting: a name with a blank in it becomes
// two words here, though it can be given as one argument on the command line.
bool SceneToolScript::readScript(const QString& path, QStringList& words)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        // A # counts only at the start of a trimmed line; further along it stays an ordinary word.
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        words << text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return true;
}

// Neither pointer is owned: both must outlive this object, and the stream is not closed here.
SceneToolScript::SceneToolScript(VContext* context, std::FILE* out) : context(context), out(out) {}

const char* SceneToolScript::usage()
{
    return "usage: vistrel-scenetool SCENE.bip [OPERATION...]\n"
           "operations: dump | hide NAME | show NAME | delete NAME | undelete NAME |\n"
           "            rename NAME NEW | select NAME | undo | unhide | run SCRIPT |\n"
           "            material ID | add-label | remove-label | opacity on|off |\n"
           "            set-shader TYPE | dump-shader | views | focal MM | template RULES.vmt\n"
           "a script holds operations separated by blanks or lines; # starts a comment line\n";
}

// Each step takes at least its own word, so the loop ends. An empty list succeeds without a
// report, and a failed step gets none.
bool SceneToolScript::run(const QStringList& words)
{
    int index = 0;
    while (index < words.size()) {
        if (!step(words, index))
            return false;
        report();
    }
    return true;
}

// On entry index is at the operation's word; after success it is just past the last argument used.
// The echo leaves its line open so that arguments can follow on it, and each branch must end it.
bool SceneToolScript::step(const QStringList& words, int& index)
{
    tvkScene_manager* manager = context->sceneManager();
    VUndo* undo = context->undo();
    const QString op = words.at(index++);
    std::fprintf(out, "> %s", op.toUtf8().constData());

    if (op == QLatin1String("run")) {
        if (index >= words.size()) {
            std::fprintf(out, "\nrun needs a script file\n");
            return false;
        }
        const QString path = words.at(index++);
        std::fprintf(out, " %s\n", path.toUtf8().constData());
        QStringList script;
        if (!readScript(path, script)) {
            std::fprintf(out, "cannot read script \"%s\"\n", path.toUtf8().constData());
            return false;
        }
        // The script's operations run in place of the run step, each with its own report.
        int at = 0;
        // A script may run further scripts, each with its own word list and index. An operation at
        // a script's end therefore cannot take an argument from the words after the run step.
        while (at < script.size()) {
            if (!step(script, at))
                return false;
            // The last operation gets no report here because the caller makes one when this step
            // returns. With three operations, two reports come from this loop and the third from
            // the caller.
            if (at < script.size())
                report();
        }
        return true;
    }
    // "dump" has nothing to do itself: the report after the step prints the tree.
    if (op == QLatin1String("dump") || op == QLatin1String("undo") || op == QLatin1String("unhide")) {
        std::fprintf(out, "\n");
        if (op == QLatin1String("undo"))
            undo->undo();
        else if (op == QLatin1String("unhide"))
            undo->showLastHidden();
        return true;
    }
    if (op == QLatin1String("template")) {
        if (index >= words.size()) {
            std::fprintf(out, "\ntemplate needs a rule file\n");
            return false;
        }
        const QString path = words.at(index++);
        std::fprintf(out, " %s\n", path.toUtf8().constData());
        VMaterialTemplate rules;
        if (!rules.load(path)) {
            std::fprintf(out, "cannot read template \"%s\"\n", path.toUtf8().constData());
            return false;
        }
        // The ids must be noted before the template is applied, as the nodes hold only their
        // current material afterwards.
        std::vector<std::pair<VNode*, int>> before;
        for (VNode* top : manager->top_nodes())
            collectMaterials(top, before);
        manager->apply_material_template(nullptr, rules, true);
        // The parts the template gave a new material, with that material's name.
        for (const auto& [node, materialId] : before)
            if (node->materialId != materialId)
                std::fprintf(out, "%s: %s\n", node->name.constData(), node->materialName().constData());
        return true;
    }
    if (op == QLatin1String("ground")) {
        if (index >= words.size()) {
            std::fprintf(out, "\nground needs a size\n");
            return false;
        }
        const QString size = words.at(index++);
        std::fprintf(out, " %s\n", size.toUtf8().constData());
        tvkRT_settings settings{};
        settings.ground_size = size.toFloat();
        manager->render_api()->set_settings(&settings, RTSET_GROUND_SIZE, 0);
        // The size is only queued until this wait, so it has to come before the ground plane is
        // added.
        manager->render_api()->wait_for_commands();
        manager->add_ground_plane();
        return true;
    }
    if (op == QLatin1String("views") || op == QLatin1String("focal"))
        return cameraStep(op, words, index);
    static const QStringList kMaterialOps = {"material", "add-label",  "remove-label",
                                             "opacity",  "set-shader", "dump-shader"};
    if (kMaterialOps.contains(op))
        return materialStep(op, words, index);
    // Only rename needs two words, the node and its new name.
    const int arguments = op == QLatin1String("rename") ? 2 : 1;
    static const QStringList kNodeOps = {"hide", "show", "delete", "undelete", "rename", "select"};
    if (!kNodeOps.contains(op)) {
        std::fprintf(out, "\nunknown operation \"%s\"\n", op.toUtf8().constData());
        return false;
    }
    // Checked before a word is taken, so the later reads stay within the list. For "rename A" at
    // the end, index + 2 is one past the size and the step is refused.
    if (index + arguments > words.size()) {
        std::fprintf(out, "\n%s needs %d argument(s)\n", op.toUtf8().constData(), arguments);
        return false;
    }
    const QString name = words.at(index++);
    std::fprintf(out, " %s", name.toUtf8().constData());
    VNode* node = findNode(manager, name);
    if (!node) {
        std::fprintf(out, "\nno node named \"%s\"\n", name.toUtf8().constData());
        return false;
    }
    // The group opens only after the node is found, so the error returns above leave none open. A
    // branch added below must not return before endGroup.
    undo->beginGroup();
    if (op == QLatin1String("hide")) {
        node->hide(false, true);
    } else if (op == QLatin1String("show")) {
        node->show(false, true);
    } else if (op == QLatin1String("delete")) {
        node->remove(true, true);
    } else if (op == QLatin1String("undelete")) {
        node->undelete(true);
    } else if (op == QLatin1String("rename")) {
        const QString newName = words.at(index++);
        std::fprintf(out, " %s", newName.toUtf8().constData());
        // The old name has to be stored before rename replaces it. This is the only node edit
        // whose undo entry is pushed in this function.
        undo->push(UndoRename, 0, node)->text = node->name;
        node->rename(newName.toUtf8());
    } else if (op == QLatin1String("select")) {
        // An objectId of -1 marks a node with no object to select by id, so the node itself is
        // added to the selection.
        if (node->objectId != -1)
            manager->select_object(node->objectId);
        else
            context->selection()->add(node, true);
    }
    undo->endGroup();
    std::fprintf(out, "\n");
    return true;
}

// Material edits on the main material manager, each one undo step.
bool SceneToolScript::materialStep(const QString& op, const QStringList& words, int& index)
{
    tvkMaterial_manager* materials = context->materialManager();
    // The remaining operations take no word and leave the next one to be read as an operation.
    const bool takesArgument = op == QLatin1String("material") || op == QLatin1String("opacity") ||
                               op == QLatin1String("set-shader");
    QString argument;
    if (takesArgument) {
        if (index >= words.size()) {
            std::fprintf(out, "\n%s needs an argument\n", op.toUtf8().constData());
            return false;
        }
        argument = words.at(index++);
        std::fprintf(out, " %s", argument.toUtf8().constData());
    }
    std::fprintf(out, "\n");
    if (op == QLatin1String("material")) {
        materials->edit_material(argument.toInt(), -1);
        std::fprintf(out, "material %d \"%s\" base %s\n", materials->material_id(),
                     materials->material_name(),
                     materials->base_shader_name() ? materials->base_shader_name() : "(none)");
        // The line above is printed either way; success depends on a material being open
        // afterwards.
        return materials->material() != nullptr;
    }
    // Everything below works on the material that is already open, so "material ID" normally comes
    // first in the word list.
    if (!materials->material()) {
        std::fprintf(out, "no material is open\n");
        return false;
    }
    // Handled before the undo group, since it only reads and should leave no undo step.
    if (op == QLatin1String("dump-shader")) {
        tvkMaterial* material = materials->material()->material;
        dumpShader(out, material ? material->shader() : nullptr, "", 0);
        return true;
    }
    context->undo()->beginGroup();
    // The state is saved before the edit changes it; saved later, undo would bring back the edited
    // values.
    materials->push_material_undo();
    bool ok = true;
    if (op == QLatin1String("add-label")) {
        tvkMaterial_texture label;
        label.path = QStringLiteral("label.png");
        label.enabled = true;
        label.projection = ProjectionPlanar;
        materials->labels.push_back(label);
    } else if (op == QLatin1String("remove-label")) {
        // Taking the last label from an empty list is not allowed, so that case becomes a failure.
        ok = !materials->labels.empty();
        if (ok)
            materials->labels.pop_back();
    } else if (op == QLatin1String("opacity")) {
        // Only the exact word "on" enables the map; any other word disables it. A path already set
        // is kept.
        materials->opacity_map.enabled = argument == QLatin1String("on");
        if (materials->opacity_map.path.isEmpty())
            materials->opacity_map.path = QStringLiteral("opacity.png");
    } else if (op == QLatin1String("set-shader")) {
        ok = materials->set_shader(argument.toLatin1().constData());
    }
    // The branches above mostly change plain fields, so the composite is rebuilt once here, and
    // only if the edit worked.
    if (ok)
        materials->rebuild_composite();
    // Reached on failure as well, so the group is closed in both cases.
    context->undo()->endGroup();
    if (!ok)
        std::fprintf(out, "%s failed\n", op.toUtf8().constData());
    return ok;
}

void SceneToolScript::report()
{
    tvkScene_manager* manager = context->sceneManager();
    // The tree dump is not handed this stream, so buffered text is flushed first to keep the
    // output in order.
    std::fflush(out);
    manager->dump_tree();
    std::fprintf(out, "polygons=%lld instances=%d secondary=%lld special=%d\n",
                 static_cast<long long>(manager->polygon_total()), manager->counted_instances(),
                 static_cast<long long>(manager->secondary_total()), manager->special_count());
    QStringList selected;
    for (const VNode* node : context->selection()->nodes())
        selected << QString::fromUtf8(node->name);
    std::fprintf(out, "selection: %s\n", selected.join(QLatin1String(", ")).toUtf8().constData());
    std::fprintf(out, "undo: %s\n", context->undo()->topText().toUtf8().constData());
    std::fflush(out);
}
