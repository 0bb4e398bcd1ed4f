#include "VMainToolBar.h"

#include <QAction>

VMainToolBar::VMainToolBar(QWidget* parent) : QToolBar(tr("Main toolbar"), parent)
{
    setObjectName(QStringLiteral("VMainToolBar"));
    connect(addAction(tr("Import")), &QAction::triggered, this, &VMainToolBar::import);
    connect(addAction(tr("Render")), &QAction::triggered, this, &VMainToolBar::render);
    connect(addAction(tr("Screenshot")), &QAction::triggered, this, &VMainToolBar::screenshot);
    addSeparator();
    project = addAction(tr("Project"));
    library = addAction(tr("Library"));
    timeline = addAction(tr("Timeline"));
    for (QAction* toggle : {project, library, timeline})
        toggle->setCheckable(true);
    connect(project, &QAction::triggered, this, &VMainToolBar::toggleProject);
    connect(library, &QAction::triggered, this, &VMainToolBar::toggleLibrary);
    connect(timeline, &QAction::triggered, this, &VMainToolBar::toggleTimeline);
}
