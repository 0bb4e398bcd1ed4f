// A cloud-sharing plug-in for tests: no network. Its objects "download" by copying a fixture
// file on a thread of their own, and every callback of the plug-in runs on such a thread, as a
// real plug-in's would. Links of the scheme "fakecloud" name shared objects; the query item
// "type" gives the object type.
#pragma once
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VUploadRecord.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <thread>
#include <utility>

class FakeSharedObject : public TvkLoftBay::SharedObject
{
  public:
    FakeSharedObject(int type, QString name, QString fixture = {}, QString target = {})
        : objectType(type), objectName(std::move(name)), fixture(std::move(fixture)),
          target(std::move(target))
    {
    }

    int state() const override { return currentState; }
    void abort() override { ++aborts; }
    QUrl url() const override { return QUrl(QStringLiteral("fakecloud:object/") + objectName); }
    void setStateCallback(StateCallback callback, void* context) override
    {
        stateCallback = callback;
        stateContext = context;
    }
    void setProgressCallback(ProgressCallback callback, void* context) override
    {
        progressCallback = callback;
        progressContext = context;
    }
    int type() const override { return objectType; }
    QString name() const override { return objectName; }
    QString downloadedFile() const override { return file; }
    QString folderName() const override { return folder; }
    void start(const QString& text) override { starts << text; }
    void markHandled() override { ++handled; }

    // Reports from a thread of the plug-in's, waited for before returning.
    void reportState(int state)
    {
        currentState = state;
        std::thread([this, state] {
            if (stateCallback)
                stateCallback(this, state, stateContext);
        }).join();
    }
    void reportProgress(qint64 received, qint64 total)
    {
        std::thread([this, received, total] {
            if (progressCallback)
                progressCallback(this, received, total, progressContext);
        }).join();
    }
    // Copies the fixture to the target on the plug-in's thread; the state is reported apart.
    void copyDownload()
    {
        std::thread([this] {
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            if (QFile::copy(fixture, target))
                file = target;
        }).join();
    }

    int objectType;
    QString objectName;
    QString fixture;
    QString target;
    QString file;
    QString folder;
    int currentState = 1;
    int aborts = 0;
    int handled = 0;
    QStringList starts;
    StateCallback stateCallback = nullptr;
    void* stateContext = nullptr;
    ProgressCallback progressCallback = nullptr;
    void* progressContext = nullptr;
};

class FakeConnection : public TvkLoftBay::ObjectManager
{
  public:
    QString linkScheme() const override { return QStringLiteral("fakecloud"); }
    void requestObject(const QUrl&, const QString&) override {}
    void addNewObjectCallback(NewObjectCallback callback, void* context) override
    {
        receivers.append({callback, context});
    }
    void removeNewObjectCallback(NewObjectCallback callback, void* context) override
    {
        receivers.removeAll(qMakePair(callback, context));
    }
    bool isLoggedIn() const override { return loggedIn; }
    bool objectDialogsEnabled() const override { return objectDialogs; }
    bool afterImportDialogEnabled() const override { return afterImportDialogs; }
    bool isSharedObjectUrl(const QUrl& url, QVariantMap* description) const override
    {
        if (url.scheme() != linkScheme())
            return false;
        const QUrlQuery query(url);
        if (description && query.hasQueryItem(QStringLiteral("type")))
            description->insert(QStringLiteral("type"),
                                query.queryItemValue(QStringLiteral("type")).toUInt());
        return true;
    }
    void download(const QUrl& url, const QString& folderPath) override
    {
        downloads << qMakePair(url, folderPath);
    }

    // Announces the object to every receiver from the plug-in's thread.
    void announce(TvkLoftBay::SharedObject* object)
    {
        const auto all = receivers;
        std::thread([all, object] {
            for (const auto& [callback, context] : all)
                callback(object, context);
        }).join();
    }

    QList<QPair<NewObjectCallback, void*>> receivers;
    QList<QPair<QUrl, QString>> downloads;
    bool loggedIn = true;
    bool objectDialogs = false;
    bool afterImportDialogs = false;
};

// A dialog that ends with the answer as soon as the event loop runs.
inline QDialog* selfClosingDialog(int answer)
{
    auto* dialog = new QDialog;
    QTimer::singleShot(0, dialog, [dialog, answer] { dialog->done(answer); });
    return dialog;
}

class FakeCloudPlugin : public VCloudPlugin
{
  public:
    VCloudSettings* settings() override { return nullptr; }
    VLoftBayService* service() override { return nullptr; }
    TvkLoftBay::ObjectManager* connection() override { return &fakeConnection; }
    QDialog* createLoginDialog(QWidget*) override
    {
        ++logins;
        return selfClosingDialog(loginAnswer);
    }
    QDialog* createObjectDialog(int kind, TvkLoftBay::SharedObject* object, QWidget*) override
    {
        objectDialogs << qMakePair(kind, object);
        auto* dialog = new QDialog;
        QTimer::singleShot(0, dialog, [this, dialog] {
            if (duringObjectDialog)
                std::exchange(duringObjectDialog, nullptr)();
            dialog->accept();
        });
        return dialog;
    }
    QWidget* createUploadDialog(const QList<VUploadRecord*>& records, QWidget*) override
    {
        for (const VUploadRecord* record : records) {
            uploaded << QStringLiteral("%1 %2 %3")
                            .arg(record->type)
                            .arg(record->name, QFileInfo(record->path).suffix());
            uploadedPaths << record->path;
            uploadedFilesExisted << QFileInfo(record->path).isFile();
        }
        // The user may close the dialog at once; it still ends through finished(int).
        return selfClosingDialog(QDialog::Rejected);
    }

    FakeConnection fakeConnection;
    int loginAnswer = QDialog::Accepted;
    int logins = 0;
    QList<QPair<int, TvkLoftBay::SharedObject*>> objectDialogs;
    // Runs once while the next object dialog is open.
    std::function<void()> duringObjectDialog;
    QStringList uploaded;
    QStringList uploadedPaths;
    QList<bool> uploadedFilesExisted;
};
