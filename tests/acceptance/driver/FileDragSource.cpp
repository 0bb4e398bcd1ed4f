/*
 * Steers a drag over two channels: pointer events go out through XScreen, and the helper process
 * answers with lines on its standard output. readLines() gathers these into `lines`, which the
 * waits and the failure messages search. dragTo() empties that list first, so isShown() has to be
 * asked before the first drag.
 */
#include "FileDragSource.h"

#include "Driver.h"
#include "XScreen.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kSteps = 12;

} // namespace

FileDragSource::FileDragSource(XScreen& screen, const QStringList& files, const QRect& place)
    : screen(screen), place(place)
{
    QStringList arguments{QString::number(place.x()), QString::number(place.y()),
                          QString::number(place.width()), QString::number(place.height())};
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    // The helper takes arguments 1 to 4 as its geometry and everything from 5 on as files, so the
    // order matters.
    process.start(QStringLiteral(VISTREL_FILE_DRAG_SOURCE), arguments + files);
}

FileDragSource::~FileDragSource()
{
    process.kill();
    process.waitForFinished(Driver::kWaitMs);
}

bool FileDragSource::isShown()
{
    return waitForLine("shown", Driver::kWaitMs);
}

bool FileDragSource::dragTo(QPoint to, bool dropAccepted)
{
    readLines();
    lines.clear(); // what an earlier drag told
    const QPoint from = place.center();
    screen.moveTo(from);
    screen.press();
    if (!waitForLine("dragging", Driver::kWaitMs)) {
        screen.release();
        ADD_FAILURE() << "the press on the other program's window started no drag";
        return false;
    }
    // Multiplying before dividing lands step 12 exactly on `to`: from x 119 to 719, step 1 is at
    // 119 + 600 / 12 = 169.
    for (int step = 1; step <= kSteps; ++step)
        screen.moveTo(from + (to - from) * step / kSteps);
    // The target decides on a move; a small shake makes it decide again. A move over a
    // surface previews the picture there, which waits for the render thread: on a busy machine
    // that can take as long as a render.
    const bool accepted = Driver::waitUntil(
        [&] {
            // Both -1 (nothing told yet) and 0 (refused so far) keep the shaking going.
            if (lastAction() > 0)
                return true;
            screen.moveTo(to + QPoint(1, 0));
            screen.moveTo(to);
            return false;
        },
        dropAccepted ? Driver::kRenderWaitMs : 1000);
    screen.release();
    // The number is the helper's Qt::DropAction, where a copy is 1; a drop taken as a link would
    // match neither line.
    if (!waitForLine(accepted ? "done 1" : "done 0", Driver::kWaitMs)) {
        ADD_FAILURE() << "the drag did not end as " << (accepted ? "a copy" : "nothing")
                      << "; the helper told: " << toldLines();
        return false;
    }
    if (accepted != dropAccepted)
        ADD_FAILURE() << "the program " << (accepted ? "took" : "refused")
                      << " the files; the helper told: " << toldLines();
    return accepted == dropAccepted;
}

bool FileDragSource::waitForLine(const QByteArray& line, int timeoutMs)
{
    return Driver::waitUntil(
        [&] {
            readLines();
            return lines.contains(line);
        },
        timeoutMs);
}

int FileDragSource::lastAction()
{
    readLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith("action "))
            return it->mid(7).toInt();
    return -1;
}

std::string FileDragSource::toldLines()
{
    readLines();
    return lines.join(", ").toStdString();
}

void FileDragSource::readLines()
{
    // The result is ignored because whole lines may already be buffered; a half-received line
    // stays in the process's buffer for the next call.
    process.waitForReadyRead(10);
    while (process.canReadLine())
        lines << process.readLine().trimmed();
}
