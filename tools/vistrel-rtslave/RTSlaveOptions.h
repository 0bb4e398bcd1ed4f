// The command line of the render slave.
#pragma once
#include <QString>
#include <QStringList>

#include <optional>

struct RTSlaveOptions {
    QString host;
    quint16 port = 0;
    quint64 id = 0;
    QString sceneDir;
    int cores = 0;        // render threads and the count reported to the master (0: the machine's)
    double fps = 0.0;     // the frame rate reported to the master (0: the measured one)
    int passes = 0;       // passes after a change before refining stops (0: never stops)
    bool preview = false; // the first band after a change goes as a quarter-resolution preview
    QString logFile;      // every received message, one line each
    QByteArray secret;    // the session's secret, from the environment
    bool help = false;    // -h or --help: print the usage and end; nothing else is read

    // Faults the master's tests ask for (only of the test build, vistrel-rtslave-faults).
    bool failLoad = false;        // answer every scene with an error
    int exitAfterFrames = 0;      // end once this many frame packets are written
    bool staleGeneration = false; // tag frames with the generation before the current one
    bool floatData = false;       // mark frames as float data
    bool badBand = false;         // announce a band that ends past the image

    // Whether the fault options above are taken at all.
    enum class Faults { Refused, Offered };

    // Parsed options, or the error text for a command line that cannot be used. The session
    // secret is the text of the variable RTHello::SecretVariable (64 hexadecimal digits).
    static std::optional<RTSlaveOptions> parse(const QStringList& arguments, const QString& secretText,
                                               QString* error, Faults faults = Faults::Refused);
    // The synopsis and what each option does.
    static QString usage();
};
