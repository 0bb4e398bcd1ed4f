// The one set of selected scene nodes, shared by the tree, the view and the panels.
#pragma once
#include <QObject>

#include <vector>

class VContext;
#include "VNode.h"

class VSelection : public QObject
{
    Q_OBJECT

  public:
    explicit VSelection(VContext* context);

    void clear(bool emitSignals);
    void add(VNode* node, bool emitSignals);
    void toggle(VNode* node, bool emitSignals);
    // Takes over another list of nodes (the tree widget's own selection) with their marks, and
    // no signals.
    void setNodes(const std::vector<VNode*>& nodes);
    bool hasNodes() const { return !selected.empty(); }
    const std::vector<VNode*>& nodes() const { return selected; }

  signals:
    void nodeSelected(VNode* node, bool selected);
    void nodesClear();

  private:
    std::vector<VNode*> selected;
    VContext* context;
};
