// Another program's files dragged onto the program under test, as from a file manager: a small
// window at the place given whose press starts a drag of the files named on the command line
// (their URLs, as file managers offer them). It tells on standard output what the drag does:
// "shown" once the window is up, "action N" whenever the target under the pointer changes the
// drop action it accepts (0 for none), "done N" with the drag's outcome.
//   vistrel_file_drag_source X Y WIDTH HEIGHT FILE...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace
{

void tell(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

class SourceWindow : public QWidget
{
  public:
    explicit SourceWindow(const QStringList& files) : files(files)
    {
        setWindowTitle(QStringLiteral("Files"));
        setAutoFillBackground(true);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged,
                         [](Qt::DropAction action) { tell("action " + QByteArray::number(int(action))); });
        tell("dragging");
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        tell("done " + QByteArray::number(int(done)));
    }
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(0, this, [] { tell("shown"); });
    }

  private:
    const QStringList files;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 6) {
        std::fputs("usage: vistrel_file_drag_source X Y WIDTH HEIGHT FILE...\n", stderr);
        return 2;
    }
    SourceWindow window(arguments.mid(5));
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(),
                       arguments[4].toInt());
    window.show();
    return application.exec();
}
