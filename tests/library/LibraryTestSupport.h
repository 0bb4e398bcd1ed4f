// Helpers the library model's tests share: a library and an entry with fixed drag texts, and
// files written into scratch folders.
#pragma once
#include "VAbstractLibrary.h"
#include "VAbstractLibraryItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

class TestItem : public VAbstractLibraryItem
{
  public:
    TestItem(const QString& path, VLibraryFolder* folder, QString key = {})
        : VAbstractLibraryItem(path, folder), key(std::move(key))
    {
    }
    QPixmap scaledPixmap(float, float) override { return {}; }
    QPixmap pixmap() override { return {}; }
    QString toolTip() override { return {}; }
    QString name() override { return QFileInfo(filePath()).baseName(); }
    QString dragText() override { return key; }

  private:
    QString key;
};

class TestLibrary : public VAbstractLibrary
{
  public:
    using VAbstractLibrary::VAbstractLibrary;
    void refresh(bool) override {}
    void scanFolder(VLibraryFolder*) override {}
    void moveItems(VLibraryFolder*, QStringList) override {}
    bool renameItem(VAbstractLibraryItem*, const QString&) override { return false; }
    bool exportItems(const VLibraryItemList&, QWidget*) override { return false; }
    bool importFiles(QWidget*, const QStringList&, VLibraryFolder*, bool, QStringList*) override
    {
        return false;
    }
};

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
