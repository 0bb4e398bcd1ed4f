// A job scene the program did not write itself is outside input: where it may write is
// confined to its render folder, a relative folder below the folder the render runs in, or the
// configured Renderings folder (or one below it), which scenes the program saved name, or a
// folder the user chose for the job (or one below it).
#pragma once
#include <QString>
#include <QStringList>

struct VRender_parm;

// Why the job is refused (a message for the user), or an empty text when every place it
// writes lies in its render folder. fileOutputs: the names of the scene's image-file outputs;
// renderingsFolder: the configured Renderings folder (absolute), empty for none; chosenFolder:
// a folder the user chose for this job's output outside the scene (absolute, as "-renderfolder"
// gives it), which the job may write into as into the Renderings folder; empty for none.
QString job_confinement_problem(const VRender_parm& parm, const QStringList& fileOutputs,
                                const QString& renderingsFolder, const QString& chosenFolder = {});

// Why a turntable output folder is refused (the same rule: relative, never climbing out), or
// an empty text.
QString turntable_confinement_problem(const QString& folder);
