// Whole gzip files (zlib's gzip stream) read into memory, as ".stpz" models come.
#pragma once
#include <cstddef>
#include <string>

// Reads and decompresses the file into out. False with the reason in error when it cannot be
// opened, is damaged or cut short, or would decompress to more than limit bytes.
bool read_gzip_file(const std::string& path, size_t limit, std::string& out, std::string& error);
