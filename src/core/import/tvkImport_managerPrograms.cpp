// The importer programs: the argument list built from the import record, the program started
// as a child with its output on a pipe, the import run over that output, and the program's end.
#include "tvkImport_manager.h"

#include "VImport_parm.h"
#include "VImporterProcess.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "tvkRT_api.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

// The fixed first argument: the output is the scene language, streamed.
constexpr const char* kFormatArgument = "-TarvikBIP *\\n";
constexpr int kFinishLimitMs = 5000;
constexpr int kNotSupportedExit = 3;
constexpr int kFailedStartExit = 128;

// The importer programs this system ships; any other one is a format this version lacks.
constexpr std::array<std::string_view, 7> kShippedImporters = {
    "tarvik_geometry",     "tarvik_geometry_obj", "tarvik_geometry_stl",    "tarvik_geometry_fbx",
    "tarvik_geometry_3ds", "tarvik_geometry_dwg", "tarvik_geometry_collada"};

bool shipped(const std::string& program)
{
    return std::find(kShippedImporters.begin(), kShippedImporters.end(), program) != kShippedImporters.end();
}

const char* flag(bool on)
{
    return on ? "1" : "0";
}

std::string model_folder(const char* path)
{
    const std::string file = path ? path : "";
    size_t cut = file.rfind('/');
    if (cut == std::string::npos)
        cut = file.rfind('\\');
    return cut == std::string::npos ? std::string() : file.substr(0, cut);
}

// A new, empty file in the temporary folder for a program that cannot write to a pipe.
std::string unique_output_file()
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/vistrel_import_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

} // namespace

std::vector<std::string> tvkImport_manager::importer_arguments(const char* outputName) const
{
    char tessellation[64];
    std::snprintf(tessellation, sizeof tessellation, "%f", double(parm->tessellation));
    std::vector<std::string> list = {kFormatArgument, parm->file ? parm->file : "", outputName, tessellation};
    const VImportFormat& f = format;
    if (f.alias) {
        list.push_back(std::to_string(parm->group_by));
        for (bool on :
             {parm->accurate_tessellation, parm->separate_materials, parm->keep_parts, parm->include_nurbs})
            list.emplace_back(flag(on));
    } else if (f.obj) {
        list[3] = flag(parm->group_by_objects);
        list.emplace_back(flag(parm->compute_normals));
        list.emplace_back(flag(parm->keep_parts));
    } else if (importerName == "tarvik_geometry") {
        list.emplace_back(flag(parm->accurate_tessellation));
        list.emplace_back(parm->animation_file);
        list.emplace_back(flag(parm->include_nurbs));
    } else if (f.rhino) {
        list.emplace_back(flag(parm->include_nurbs));
    }
    return list;
}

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
    if (!process->start(path, argv, writeFd)) {
        tvk_warning("Could not execute importer\n");
        return unsigned(-1);
    }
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

QString tvkImport_manager::cannot_import_text() const
{
    const char* file = parm && parm->file ? parm->file : "";
    const char* dot = std::strrchr(file, '.');
    const char* slash = std::strrchr(file, '/');
    const QString extension = dot && (!slash || dot > slash) ? QString::fromUtf8(dot) : QString();
    return tr("This version cannot import %1 files.").arg(extension);
}

void tvkImport_manager::set_start_error(const char* program, int code)
{
    QString hint;
    if (!shipped(importerName) || code == kNotSupportedExit)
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

// Reads the stream to its end (the program ended or closed its output).
void read_whole_stream(FILE* stream, std::string& out)
{
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        out.append(chunk, got);
}

} // namespace

bool tvkImport_manager::run_external_importer(const char* program)
{
    importerName = program;
    const size_t slash = importerName.rfind('/');
    if (slash != std::string::npos)
        importerName.erase(0, slash + 1);
    const std::string folder = model_folder(parm->file);
    if (!folder.empty())
        tvk_add_path(folder.c_str());

    FILE* stream = nullptr;
    int writeFd = -1;
    if (!VImporterProcess::open_pipe(&stream, &writeFd))
        return run_importer_into_file(program);
    const unsigned result = launch_importer(program, importer_arguments("-"), writeFd);
    if (result != 0) {
        std::fclose(stream);
        set_start_error(program, int(result));
        return false;
    }
    // The program's output is taken whole before the scene is touched, with the render API's
    // lock given back meanwhile: a slow or stuck importer must not hold the API, or the window
    // (whose resizes and repaints go through it) freezes and its Cancel is never seen.
    std::string output;
    api->unlock();
    read_whole_stream(stream, output);
    api->lock();
    std::fclose(stream);
    FILE* memory = fmemopen(output.data(), output.size(), "rb");
    if (!memory) {
        set_error(tr("Error reading output from importer %1").arg(QString::fromUtf8(importerName.c_str())));
        return false;
    }
    const std::string quoted = std::string("\"") + parm->file + "\"";
    const bool read = run_import(quoted.c_str(), memory);
    std::fclose(memory);
    if (!read)
        tvk_warning("Error reading output from importer [%s]\n", "");
    return read;
}

bool tvkImport_manager::run_importer_into_file(const char* program)
{
    // Without a pipe the program writes a file of its own, read once it has ended.
    const std::string output = unique_output_file();
    const unsigned result =
        output.empty() ? unsigned(-1) : launch_importer(program, importer_arguments(output.c_str()), -1);
    bool read = false;
    if (result != 0 && !(api && api->stop_requested()))
        set_start_error(program, int(result));
    else if (result == 0)
        read = run_import(output.c_str(), nullptr);
    if (!output.empty())
        std::remove(output.c_str());
    if (result == 0 && !read)
        tvk_warning("Error reading output from importer [%s]\n", "");
    return read;
}

void tvkImport_manager::finish_importer_process()
{
    if (!processRunning)
        return;
    const VImporterProcess::Outcome outcome = process->finish(kFinishLimitMs);
    processRunning = false;
    if (!outcome.ended || outcome.killed || cancelled)
        return;
    const QString name = QString::fromUtf8(importerName.c_str());
    const int code = outcome.exitCode;
    if (outcome.signal) {
        set_error(tr("Importer %1 was ended by signal %2").arg(name).arg(outcome.signal));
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
        set_error(tr("Importer %1 ended with error code %2").arg(name).arg(code));
    }
}

void tvkImport_manager::cancel_importer_process()
{
    // The import thread's read of the output ends with the program; it reaps nothing twice.
    process->kill();
    if (api)
        api->set_busy(false);
}
