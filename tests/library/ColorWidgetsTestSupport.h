// A colour library in a scratch folder behind a library context, with a scripted prompt
// service answering the boxes, for the Colors tab's widgets.
#pragma once
#include "ColorTestSupport.h"
#include "VColor.h"
#include "VColorGamma.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VLibraryContext.h"
#include "VScriptedPromptService.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct ColorLibraryFixture : ::testing::Test {
    ScratchFolder scratch{"vistrel_color_widgets"};
    QTemporaryDir favoritesFolder; // the favourite groups, apart from the colour folder
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
    std::unique_ptr<VLibraryContext> context = std::make_unique<VLibraryContext>();
    VColorLibrary* library = nullptr;
    VColorLibraryGroup* colors = nullptr;

    void SetUp() override
    {
        QSettings().remove(QStringLiteral("LastColorLibraryFolder"));
        VCOLOR::setEnableGammaCorrection(false);
        context->addColorFolder(folder(), false, true);
        context->setFavoritesFolder(favoritesFolder.path());
        context->init("e", "b", "t", "r");
        library = context->colorLibrary();
        library->scanFolders(); // makes the group "Colors"
        colors = library->groupFiles().value(0).second;
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("LastColorLibraryFolder"));
        VCOLOR::setEnableGammaCorrection(false);
    }
    QString folder() const { return qpath(scratch.folder()); }
    QString file(const char* name) const { return qpath(scratch.file(name)); }
    // The colours of a group file as a fresh library reads them: "name r g b" each.
    QStringList stored(const QString& groupPath)
    {
        VColorLibrary reader({{folder(), true, false}}); // read-only: never writes back
        reader.scanFolders();
        QStringList out;
        for (const VColorLibrary::GroupFile& f : reader.groupFiles())
            if (f.second->path() == groupPath)
                for (const VColorLibraryItem* c : f.second->allItems())
                    out << QStringLiteral("%1 %2 %3 %4")
                               .arg(c->name())
                               .arg(double(c->color().getRGB().r), 0, 'g', 3)
                               .arg(double(c->color().getRGB().g), 0, 'g', 3)
                               .arg(double(c->color().getRGB().b), 0, 'g', 3);
        return out;
    }
};
