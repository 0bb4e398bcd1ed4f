#include "SceneToolScript.h"

#include "VContext.h"
#include "VNode.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

namespace
{

VNode* findNode(tvkScene_manager* manager, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    for (VNode* top : manager->top_nodes())
        if (VNode* found = top->findByName(wanted))
            return found;
    return nullptr;
}

} // namespace

SceneToolScript::SceneToolScript(VContext* context, std::FILE* out) : context(context), out(out) {}

const char* SceneToolScript::usage()
{
    return "usage: vistrel-scenetool SCENE.bip [OPERATION...]\n"
           "operations: dump | hide NAME | show NAME | delete NAME | undelete NAME |\n"
           "            rename NAME NEW | select NAME | undo | unhide\n";
}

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

bool SceneToolScript::step(const QStringList& words, int& index)
{
    tvkScene_manager* manager = context->sceneManager();
    VUndo* undo = context->undo();
    const QString op = words.at(index++);
    std::fprintf(out, "> %s", op.toUtf8().constData());

    if (op == QLatin1String("dump") || op == QLatin1String("undo") || op == QLatin1String("unhide")) {
        std::fprintf(out, "\n");
        if (op == QLatin1String("undo"))
            undo->undo();
        else if (op == QLatin1String("unhide"))
            undo->showLastHidden();
        return true;
    }
    const int arguments = op == QLatin1String("rename") ? 2 : 1;
    static const QStringList kNodeOps = {"hide", "show", "delete", "undelete", "rename", "select"};
    if (!kNodeOps.contains(op)) {
        std::fprintf(out, "\nunknown operation \"%s\"\n", op.toUtf8().constData());
        return false;
    }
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
        undo->push(UndoRename, 0, node)->text = node->name;
        node->rename(newName.toUtf8());
    } else if (op == QLatin1String("select")) {
        if (node->objectId != -1)
            manager->select_object(node->objectId);
        else
            context->selection()->add(node, true);
    }
    undo->endGroup();
    std::fprintf(out, "\n");
    return true;
}

void SceneToolScript::report()
{
    tvkScene_manager* manager = context->sceneManager();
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
