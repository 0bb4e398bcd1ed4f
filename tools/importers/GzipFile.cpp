/*
 * Inflates a whole file into one string through a fixed buffer, testing the size cap before each
 * append, so the result never grows past the limit.
 */
#include "GzipFile.h"

#include <zlib.h>

#include <memory>

namespace
{

struct GzipCloser {
    void operator()(gzFile file) const { gzclose(file); }
};

} // namespace

bool read_gzip_file(const std::string& path, size_t limit, std::string& out, std::string& error)
{
    const std::unique_ptr<gzFile_s, GzipCloser> file(gzopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open the file";
        return false;
    }
    out.clear();
    char chunk[1 << 16];
    for (;;) {
        const int got = gzread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            break;
        if (got == 0) {
            // The end, or a stream cut short: zlib tells them apart.
            int code = Z_OK;
            // A stream cut short also ends in a read of 0, so without this check half a file would
            // pass as a whole one.
            const char* message = gzerror(file.get(), &code);
            if (code == Z_OK || code == Z_STREAM_END)
                return true;
            error = message ? message : "damaged compressed data";
            return false;
        }
        if (out.size() + size_t(got) > limit) {
            // The shift turns bytes into whole megabytes: 67108864 gives 64.
            error = "it decompresses to more than " + std::to_string(limit >> 20) + " MB";
            return false;
        }
        out.append(chunk, size_t(got));
    }
    int code = Z_OK;
    const char* message = gzerror(file.get(), &code);
    error = message && *message ? message : "damaged compressed data";
    return false;
}
