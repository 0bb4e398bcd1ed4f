// A read-only window on the running program for tests that drive it with real input: where a
// widget, an item, a tab or a menu entry is on the screen, what it says, and whether a drag is
// under way. It exists only when the environment variable "VISTREL_TEST_PROBE" names a socket
// path; a normal run never listens. The socket is the user's alone, and a request can only read.
//
// One request per line, one JSON answer per line:
//   {"op":"widgets","name":N,"class":C,"text":T}   visible widgets matching every given field
//   {"op":"items","name":N,"class":C}              rows of the first such item view
//   {"op":"tabs","name":N,"class":C}               tabs of the visible tab bars (or of one)
//   {"op":"actions","name":N}                       entries of a menu bar, menu or tool bar;
//                                                   without a name, the open popup menu
//   {"op":"windows"}                                the visible top-level windows
//   {"op":"pointer"}                                cursor position, buttons, drag under way
// Every answer carries "ok"; a failed one carries "error". Geometry is in screen pixels.
#pragma once
#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QLocalSocket;

class VTestProbe : public QObject
{
    Q_OBJECT

  public:
    static constexpr const char* kVariable = "VISTREL_TEST_PROBE";

    // Starts the probe when the variable is set; null (and nothing listens) otherwise, or when
    // the socket cannot be made (said on standard error).
    static VTestProbe* startFromEnvironment(QObject* parent);

    // The answer to one request (exposed for the probe's own tests).
    static QJsonObject answer(const QJsonObject& request);

  private:
    explicit VTestProbe(QObject* parent);
    bool listen(const QString& path);
    void serve(QLocalSocket* socket);

    QLocalServer* server = nullptr;
};
