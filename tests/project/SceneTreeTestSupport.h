// The Scene page shown over a fixture scene with a configuration in memory, the rows found by
// name, the tree written out as text, and Qt's warnings and debug lines kept.
#pragma once
#include "QtMessages.h"
#include "SceneModelTestSupport.h"
#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VNode.h"
#include "VPropertiesTab.h"
#include "VRealtimeContext.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

class SceneTreeTest : public SceneModelTest
{
  protected:
    SceneTreeTest() : camera(context), realtime(context), configuration(5, scratch.path())
    {
        context->setCamera(&camera);
        context->setRealtime(&realtime);
        context->setConfiguration(&configuration);
    }
    ~SceneTreeTest() override
    {
        page.reset();
        context->setCamera(nullptr);
        context->setRealtime(nullptr);
        context->setConfiguration(nullptr);
    }

    // The page, built and shown, with its rows laid out.
    VScenePage& make()
    {
        page = std::make_unique<VScenePage>(context);
        page->resize(420, 900);
        page->show();
        // The scroll area gives the tree its size once the layouts ran.
        QApplication::sendPostedEvents();
        tree()->doItemsLayout();
        return *page;
    }
    VSceneTreeWidget* tree() const { return page->tree(); }
    VSceneTreeWidgetItem* row(const char* name) const
    {
        const QList<QTreeWidgetItem*> found =
            tree()->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : static_cast<VSceneTreeWidgetItem*>(found.constFirst());
    }
    QStringList sceneSelection() const
    {
        QStringList names;
        for (VNode* node : selection.nodes())
            names << QString::fromUtf8(node->name);
        names.sort();
        return names;
    }
    QStringList treeSelection() const
    {
        QStringList names;
        for (QTreeWidgetItem* item : tree()->selectedItems())
            names << item->text(0);
        names.sort();
        return names;
    }
    // The nodes the properties tab shows whose rows are not selected (or gone).
    QStringList panelsOfUnselectedNodes() const
    {
        QStringList names;
        for (const VNode* node : page->properties()->shownNodes()) {
            const VSceneTreeWidgetItem* shown = tree()->rowOf(node);
            if (!shown || !shown->isSelected() || shown->isHidden())
                names << QString::fromUtf8(node->name);
        }
        return names;
    }
    // "Name(child,child)" of a row and the rows below it, in row order.
    static QString rowText(const QTreeWidgetItem* item)
    {
        QString text = item->text(0);
        if (item->childCount() == 0)
            return text;
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << rowText(item->child(i));
        return text + '(' + children.join(',') + ')';
    }
    // The same of a node and the nodes below it, in child order.
    static QString nodeText(const VNode* node)
    {
        QString text = QString::fromUtf8(node->name);
        if (node->children.empty())
            return text;
        QStringList children;
        for (const VNode* child : node->children)
            children << nodeText(child);
        return text + '(' + children.join(',') + ')';
    }

    QTemporaryDir scratch;
    VCameraContext camera;
    VRealtimeContext realtime;
    VConfigurationContext configuration;
    std::unique_ptr<VScenePage> page;
};
