/*
 * Keeps a list of nodes and, in step with it, the selected mark on those nodes. A mutator changes
 * mark and list first and then, if asked, emits the signal, so a listener to add or toggle reads
 * the new state.
 */
#include "VSelection.h"

#include "VNode.h"

#include <algorithm>

VSelection::VSelection(VContext* owner) : QObject(nullptr), context(owner) {}

void VSelection::clear(bool emitSignals)
{
    for (VNode* node : selected) {
        node->selected = 0;
        if (emitSignals)
            emit nodeSelected(node, false);
    }
    selected.clear();
    if (emitSignals)
        emit nodesClear();
}

void VSelection::add(VNode* node, bool emitSignals)
{
    if (!node || std::find(selected.begin(), selected.end(), node) != selected.end())
        return;
    node->selected = 1;
    selected.push_back(node);
    if (emitSignals)
        emit nodeSelected(node, true);
}

void VSelection::toggle(VNode* node, bool emitSignals)
{
    if (!node)
        return;
    const auto found = std::find(selected.begin(), selected.end(), node);
    if (found == selected.end()) {
        add(node, emitSignals);
        return;
    }
    node->selected = 0;
    *found = selected.back();
    // The last node fills the gap instead of shifting the rest, so order can change: toggling A in
    // A, B, C leaves C, B.
    selected.pop_back();
    if (emitSignals)
        emit nodeSelected(node, false);
}

void VSelection::setNodes(const std::vector<VNode*>& nodes)
{
    for (VNode* node : selected)
        node->selected = 0;
    // The argument may be this very list, which nodes() hands out by reference.
    if (&nodes != &selected)
        selected = nodes;
    // The marks follow, so a tree built anew selects the same rows.
    for (VNode* node : selected)
        node->selected = 1;
}
