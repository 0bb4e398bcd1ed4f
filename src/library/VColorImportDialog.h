// Imports named colours from a CSV file: guesses separator and value format from the first
// line, previews up to ten lines with swatches, and parses the whole file on request.
#pragma once
#include "VImportedColor.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QTableWidget;

class VColorImportDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VColorImportDialog(const QString& filePath, QWidget* parent = nullptr);

    // The whole file parsed with the chosen separator and format; empty when it cannot be read.
    QList<VImportedColor> importedColors() const;

    int separator() const;
    int format() const;
    QTableWidget* previewTable() const { return m_table; }

  public slots:
    void buttonClicked(int id);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadPreview();
    void fillPreviewRow(int row, const VImportedColor& entry);
    void failAndReject(const QString& text);

    QString m_filePath;
    QButtonGroup* m_separators = nullptr;
    QButtonGroup* m_formats = nullptr;
    QTableWidget* m_table = nullptr;
    QStringList m_previewLines;
};
