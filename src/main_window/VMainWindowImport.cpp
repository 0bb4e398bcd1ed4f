// The main window's side of imports: the import session of the core runs them; the window shows
// its progress dialog and its errors, applies a scene file's resolution and forwards the slots
// callers know it by.
#include "VMainWindow.h"

#include "VContext.h"
#include "VImportProgressDialog.h"
#include "VImportSession.h"
#include "VOptionsToolBar.h"
#include "VPromptService.h"

#include <functional>

void VMainWindow::connectImportSession()
{
    VImportSession* session = context->importSession();
    if (!session)
        return;
    session->setSceneWithoutModel(options.noFileGiven);
    session->setProgressFactory([this](tvkImport_manager& manager, tvkRT_api* api) {
        VImportProgressDialog dialog(&manager, api, this);
        dialog.exec();
        return dialog.cancelled();
    });
    // A box is modal and waits for the user. What a CAD link transfer reports is shown once the
    // transfer's import has returned, so the link listens again (and answers other plug-ins)
    // while the box is open.
    auto show = [this, session](std::function<void()> box) {
        if (options.testMode)
            return;
        if (session->liveLinkImportRunning())
            QMetaObject::invokeMethod(this, std::move(box), Qt::QueuedConnection);
        else
            box();
    };
    connect(session, &VImportSession::importError, this, [this, show](const QString& text) {
        show([this, text] { VPromptService::critical(text, this, VImportSession::errorTitle()); });
    });
    connect(session, &VImportSession::importWarning, this, [this, show](const QString& text) {
        show([this, text] { VPromptService::warning(text, this, VImportSession::warningTitle()); });
    });
    connect(session, &VImportSession::sceneResolution, this,
            [this](int width, int height) { setResolution(width, height, true); });
    connect(session, &VImportSession::liveLinkStarting, this, &VMainWindow::closeWelcomeWindow);
    connect(session, &VImportSession::importFinished, this, [this] { optionsToolBar()->refreshSettings(); });
}

void VMainWindow::disconnectImportSession()
{
    // The progress dialog needs this window.
    if (VImportSession* session = context->importSession())
        session->setProgressFactory(nullptr);
}

bool VMainWindow::import(VImport_parm& parm)
{
    return context->importSession()->import(parm);
}

bool VMainWindow::liveLinkImport()
{
    return context->liveLinkImport();
}

bool VMainWindow::newSceneFlag() const
{
    return context->importSession() && context->importSession()->sceneWithoutModel();
}
