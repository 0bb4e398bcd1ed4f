// One page of the preferences dialog: it reads the configuration when it is built and
// writes it back in apply().
#pragma once
#include <QWidget>

class QCheckBox;
class VConfigurationContext;
class VContext;

class VPreferencesPage : public QWidget
{
    Q_OBJECT

  public:
    // The page reads and changes the application through the context it is given.
    explicit VPreferencesPage(VContext* context, QWidget* parent = nullptr);

    // Writes the controls into the configuration and carries out the page's effects.
    virtual void apply() = 0;
    // The dialog was cancelled. Pages keep what they did at once.
    virtual void cancel();
    // The title in the dialog's page list.
    virtual QString name() const = 0;

    // Set by apply() when the user agreed to restart the program now.
    bool restartRequired() const { return restartRequiredFlag; }

  protected:
    // The application's configuration (a private default one when the context has none, so
    // a page never works on nothing).
    VConfigurationContext& configuration() const;
    // A check box with its state and the object name tests and style sheets find it by.
    static QCheckBox* checkBox(const QString& text, bool checked, const char* objectName);

    VContext* context;
    bool restartRequiredFlag = false;
};
