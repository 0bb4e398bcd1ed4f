// The importer programs: the argument list built from the import record, the program started
// as a child with its output on a pipe, the import run over that output, and the program's end.
#include "tvkImport_manager.h"

#include "VImport_parm.h"
#include "VImporterCommand.h"
#include "VImporterProcess.h"
#include "VImporterPrograms.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "tvkRT_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Limit for the wait after the output has been read to its end; a program still running then is
// not waited for further.
constexpr int kFinishLimitMs = 5000;
// With this exit code the user is told that the file type cannot be imported, not to reinstall.
constexpr int kNotSupportedExit = 3;
// Taken as a program that never got going, both by launch_importer and by finish_importer_process.
constexpr int kFailedStartExit = 128;

// A backslash counts only when the path has no slash: "/a/b.obj" gives "/a", "C:\m\b.obj" gives
// "C:\m", and a bare "b.obj" gives nothing, so no search path is added for it.
std::string model_folder(const char* path)
{
    const std::string file = path ? path : "";
    size_t cut = file.rfind('/');
    if (cut == std::string::npos)
        cut = file.rfind('\\');
    return cut == std::string::npos ? std::string() : file.substr(0, cut);
}

} // namespace

// The first matching kind wins, so an Alias file is never treated as OBJ, and a Rhino file handed
// to tarvik_geometry is passed as CAD. importerName must be set before the call, as
// run_external_importer does. The output name is "-" for the pipe or the path of the spool file.
std::vector<std::string> tvkImport_manager::importer_arguments(const char* outputName) const
{
    VImporterCommand command;
    command.model = parm->file ? parm->file : "";
    command.output = outputName;
    command.quality = parm->tessellation;
    command.accurateTessellation = parm->accurate_tessellation;
    command.includeNurbs = parm->include_nurbs;
    command.keepParts = parm->keep_parts;
    const VImportFormat& f = format;
    if (f.alias) {
        command.kind = VImporterCommand::Kind::Alias;
        command.groupBy = parm->group_by;
        command.separateMaterials = parm->separate_materials;
    } else if (f.obj) {
        command.kind = VImporterCommand::Kind::Obj;
        command.computeNormals = parm->compute_normals;
        command.groupByObjects = parm->group_by_objects;
    } else if (importerName == "tarvik_geometry") {
        command.kind = VImporterCommand::Kind::Cad;
        command.animationFile = parm->animation_file;
    } else if (f.rhino) {
        command.kind = VImporterCommand::Kind::Rhino;
    }
    return command.arguments();
}

// What the result means depends on writeFd. With a pipe, 0 says only that the program was started;
// it still runs and finish_importer_process collects its end. Without one, the call waits and
// returns the exit code. A failed start, a death by signal and exit code 128 all come back as
// unsigned(-1), which set_start_error shows as -1.
unsigned tvkImport_manager::launch_importer(const char* program, const std::vector<std::string>& arguments,
                                            int writeFd)
{
    std::string folder = importerFolder.empty()
                             ? QCoreApplication::applicationDirPath().toUtf8().toStdString()
                             : importerFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string path = folder + program;
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The program's own messages (why it failed, what it left out) are kept for the user.
    const int messagesFd = messagesPath.empty()
                               ? -1
                               : ::open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool started = process->start(path, argv, writeFd, messagesFd);
    if (messagesFd >= 0)
        ::close(messagesFd);
    if (!started) {
        tvk_warning("Could not execute importer\n");
        return unsigned(-1);
    }
    // Set before the stop request is looked at, so a program killed here still has its end
    // collected.
    processRunning = true;
    // A cancel that came while the program was being started.
    if (api && api->stop_requested())
        process->kill();
    if (writeFd >= 0)
        return 0;
    const VImporterProcess::Outcome outcome = process->finish(-1);
    processRunning = false;
    if (outcome.signal)
        return unsigned(-1);
    return outcome.exitCode == kFailedStartExit ? unsigned(-1) : unsigned(outcome.exitCode);
}

// The last dot counts only if it comes after the last slash, so "/a/x.foo" gives ".foo" while
// "/a.b/model" gives no extension.
QString tvkImport_manager::cannot_import_text() const
{
    const char* file = parm && parm->file ? parm->file : "";
    const char* dot = std::strrchr(file, '.');
    const char* slash = std::strrchr(file, '/');
    const QString extension = dot && (!slash || dot > slash) ? QString::fromUtf8(dot) : QString();
    return tr("This version cannot import %1 files.").arg(extension);
}

// Reinstalling can help only with an importer that ships with the program, and not when that
// importer itself said the format is unsupported; both of those cases get the other hint.
void tvkImport_manager::set_start_error(const char* program, int code)
{
    QString hint;
    if (!is_shipped_importer(importerName) || code == kNotSupportedExit)
        hint = cannot_import_text();
    else
        hint = tr("Please reinstall Vistrel or contact ") + QLatin1String(support_address()) +
               QLatin1String(".");
    set_error(QStringLiteral("Cannot start importer (%1) (error code %2)\n")
                  .arg(QString::fromUtf8(program))
                  .arg(code) +
              hint);
}

namespace
{

// How the copy of a program's output into its spool file ended.
enum class Spooled { Whole, TooLarge, WriteFailed };

// Copies the stream to its end (the program ended or closed its output) into the file, at most
// limit bytes.
Spooled spool_stream(FILE* stream, const std::string& path, long long limit)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return Spooled::WriteFailed;
    std::vector<char> chunk(size_t(1) << 16);
    long long total = 0;
    Spooled outcome = Spooled::Whole;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0) {
        // The size is checked before the chunk is written, so the file never grows past the limit.
        // With a limit of 100000 bytes, chunks of 65536 and 34464 still pass and one more byte
        // ends the copy as TooLarge.
        total += static_cast<long long>(got);
        if (total > limit) {
            outcome = Spooled::TooLarge;
            break;
        }
        if (std::fwrite(chunk.data(), 1, got, out) != got) {
            outcome = Spooled::WriteFailed;
            break;
        }
    }
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    // An earlier outcome is kept, as it is the real cause.
    if (std::fclose(out) != 0 && outcome == Spooled::Whole)
        outcome = Spooled::WriteFailed;
    return outcome;
}

// A file that cannot be examined gives -1, which passes the size limit; read_importer_output then
// fails to open it and reports that.
long long file_size(const std::string& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

// Runs in a fixed order: start the program, copy its output to the spool file, collect its exit,
// then import the file. The caller holds the API lock, which is released only around the copy. The
// program path is launched as given, while importerName keeps just its last part for messages and
// for choosing arguments.
bool tvkImport_manager::run_external_importer(const char* program)
{
    importerName = program;
    const size_t slash = importerName.rfind('/');
    if (slash != std::string::npos)
        importerName.erase(0, slash + 1);
    const std::string folder = model_folder(parm->file);
    if (!folder.empty())
        tvk_add_path(folder.c_str());

    // The program's output waits in a folder of this import's own until the program has ended
    // well; only then is it read into the scene.
    const QTemporaryDir spoolFolder(QDir::tempPath() + QStringLiteral("/vistrel-import-XXXXXX"));
    if (!spoolFolder.isValid()) {
        set_error(tr("Cannot make a folder for the output of importer %1").arg(importer_text()));
        return false;
    }
    const std::string spool =
        QFile::encodeName(spoolFolder.filePath(QStringLiteral("output.bip"))).toStdString();
    // Set before the launch, which opens the file for the program's messages, and cleared on every
    // way out, so that no later call looks for a file in a deleted folder.
    messagesPath = QFile::encodeName(spoolFolder.filePath(QStringLiteral("messages.txt"))).toStdString();
    // The folder and the messages go when this run ends.
    struct ForgetMessages {
        std::string& path;
        ~ForgetMessages() { path.clear(); }
    } forget{messagesPath};
    FILE* stream = nullptr;
    int writeFd = -1;
    // With no pipe to be had, the program is told to write the spool file directly.
    if (!VImporterProcess::open_pipe(&stream, &writeFd))
        return run_importer_into_file(program, spool);
    const unsigned result = launch_importer(program, importer_arguments("-"), writeFd);
    if (result != 0) {
        // Nobody will write to the pipe, so only the reading end is left to close here.
        std::fclose(stream);
        set_start_error(program, int(result));
        return false;
    }
    // The render API's lock is given back while the program runs: a slow or stuck importer must
    // not hold the API, or the window (whose resizes and repaints go through it) freezes and its
    // Cancel is never seen.
    api->unlock();
    const Spooled spooled = spool_stream(stream, spool, outputLimit);
    api->lock();
    std::fclose(stream);
    // The copy stopped early, so the program may still be writing to a pipe nobody reads; it is
    // killed. A cancel is asked about first, since it should not be shown as a disk or size error.
    if (spooled != Spooled::Whole) {
        process->kill();
        processRunning = false;
        if (!take_cancel())
            set_error(spooled == Spooled::TooLarge
                          ? output_too_large_text()
                          : tr("Cannot keep the output of importer %1 in %2")
                                .arg(importer_text(), QString::fromLocal8Bit(spool.c_str())));
        return false;
    }
    // Must come before the spool is read: a bad exit sets the error that makes
    // read_importer_output refuse the file.
    finish_importer_process();
    return read_importer_output(spool);
}

bool tvkImport_manager::run_importer_into_file(const char* program, const std::string& spool)
{
    // Without a pipe the program writes the spool file itself and has ended when this returns.
    const unsigned result = launch_importer(program, importer_arguments(spool.c_str()), -1);
    if (result != 0) {
        if (!take_cancel())
            set_start_error(program, int(result));
        return false;
    }
    // No copy loop watched the size on this path, so it is checked once the program has finished.
    if (file_size(spool) > outputLimit) {
        set_error(output_too_large_text());
        return false;
    }
    return read_importer_output(spool);
}

// Both routes, pipe and file, end here with the program's output complete on disk.
bool tvkImport_manager::read_importer_output(const std::string& spool)
{
    // Nothing of a program that failed or was cancelled reaches the scene.
    if (take_cancel() || error)
        return false;
    FILE* output = std::fopen(spool.c_str(), "rb");
    if (!output) {
        set_error(tr("Error reading output from importer %1").arg(importer_text()));
        return false;
    }
    const bool read = run_import(parm->file, output);
    std::fclose(output);
    if (!read)
        tvk_warning("Error reading output from importer [%s]\n", "");
    else
        warningText = importer_messages();
    return read;
}

// Besides answering, this records the outcome: a cancel replaces an error already set, because a
// killed program tends to look like a failed one. The stop request itself stays set.
bool tvkImport_manager::take_cancel()
{
    if (!api || !api->stop_requested())
        return false;
    errorText = tr("Import cancelled");
    error = false;
    cancelled = true;
    return true;
}

QString tvkImport_manager::importer_text() const
{
    return QString::fromUtf8(importerName.c_str());
}

// At most 4096 bytes are taken, with an ellipsis when the file holds more, so a talkative importer
// cannot flood the dialog. With no path or no readable file the text is empty.
QString tvkImport_manager::importer_messages() const
{
    constexpr qint64 kMessagesLimit = 4096;
    QFile file(QFile::decodeName(messagesPath.c_str()));
    if (messagesPath.empty() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.read(kMessagesLimit);
    if (file.size() > kMessagesLimit)
        text += "\n…";
    return QString::fromUtf8(text).trimmed();
}

QString tvkImport_manager::model_text() const
{
    return QDir::toNativeSeparators(QString::fromUtf8(parm && parm->file ? parm->file : ""));
}

QString tvkImport_manager::output_too_large_text() const
{
    // The shift by 20 turns bytes into units of 1048576: a limit of 2147483648 is shown as 2048
    // MB.
    return tr("The output of importer %1 is larger than %2 MB").arg(importer_text()).arg(outputLimit >> 20);
}

// Turns the program's end into an error text, or into nothing for exit code 0. It acts once per
// started program, as processRunning is cleared here and by the other paths that end it.
void tvkImport_manager::finish_importer_process()
{
    if (!processRunning)
        return;
    const VImporterProcess::Outcome outcome = process->finish(kFinishLimitMs);
    processRunning = false;
    // A program that was killed or cancelled did not fail by itself. One that outlasts the wait is
    // let pass too, since its output has already been read to the end.
    if (!outcome.ended || outcome.killed || cancelled)
        return;
    const QString name = importer_text();
    const int code = outcome.exitCode;
    const QString reason = importer_messages();
    // A signal is looked at first, because the exit code says nothing about a crash. The special
    // codes follow, before the general test for nonzero.
    if (outcome.signal) {
        set_error(tr("The importer crashed reading %1 (importer %2, signal %3)")
                      .arg(model_text(), name)
                      .arg(outcome.signal));
    } else if (code == 255 || code == kFailedStartExit) {
        QString text = tr("Could not start importer");
        if (format.alias)
            text +=
                QLatin1String("\n") +
                tr("Make sure Alias is installed and the path to the Alias binaries is in the environment "
                   "variable PATH.");
        set_error(text);
    } else if (code == kNotSupportedExit) {
        set_start_error(importerName.c_str(), code);
    } else if (code != 0) {
        // Only this general case adds the program's own words, as the number alone tells the user
        // little.
        QString text = tr("Importer %1 ended with error code %2").arg(name).arg(code);
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        set_error(text);
    }
}

// Meant to be called while another thread sits in spool_stream: the kill closes the program's end
// of the pipe, the blocked read returns, and that thread finds the stop request by itself.
void tvkImport_manager::cancel_importer_process()
{
    // The import thread's read of the output ends with the program; it reaps nothing twice.
    process->kill();
    if (api)
        api->set_busy(false);
}
