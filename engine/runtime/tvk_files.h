// Files, the process-wide search path and the environment. Paths are UTF-8 byte strings;
// every function that writes into a caller's buffer stays inside `size` bytes and
// NUL-terminates whenever size > 0.
#pragma once
#include <cstddef>
#include <cstdio>

// fopen with the usual modes ("rb", "a", "rt", "wb+", ...); a 't' is accepted and ignored.
FILE* tvk_fopen(const char* path, const char* mode);
// As tvk_fopen, but write and append modes first create missing parent folders.
FILE* tvk_fopen_path(const char* path, const char* mode);
size_t tvk_fread(void* buffer, size_t size, size_t count, FILE* file);
size_t tvk_fwrite(const void* buffer, size_t size, size_t count, FILE* file);
int tvk_fclose(FILE* file); // null is accepted (returns EOF)

// POSIX open (flags such as O_RDONLY, O_WRONLY | O_CREAT, permission bits as mode);
// the descriptor is not inherited by child processes. -1 on failure.
int tvk_open(const char* path, int flags, int mode);
int tvk_close(int fd);
// A new file beside path for writing it whole before it is renamed over path: the name is
// path + "." + six unique characters (written into name), made with O_EXCL (never an existing
// file, nor where a link points), close-on-exec, read-write for owner and group. Returns the
// descriptor, or -1 (name empty) when it cannot be made or the name does not fit.
int tvk_open_unique_beside(const char* path, char* name, size_t size);

// Copies the variable's value into buffer: the whole buffer is zeroed first and at most
// size - 1 bytes are copied. False (buffer empty) when the variable is not set.
bool tvk_getenv(const char* name, char* buffer, size_t size);

// Appends a folder to the search path; empty names and folders already present are skipped.
void tvk_add_path(const char* folder);
// Puts a folder first on the search path, moving it there when it is present already.
void tvk_add_path_first(const char* folder);
// The i-th folder of the search path, or null after the last. The text stays valid for the
// life of the process.
const char* tvk_get_path(int index);
// Resolves a file name: an absolute name as given when it exists, otherwise the first
// search-path folder that holds it, otherwise the name relative to the current folder.
// False when nothing exists or the result would not fit into `size` bytes.
bool tvk_fpath(const char* name, char* out, size_t size);

// The current folder into buffer; null (and an empty buffer) when it does not fit.
char* tvk_cwd(char* buffer, size_t size);
// The folder of the running program (from /proc/self/exe). The locator is not needed on
// this platform and is ignored.
bool tvk_find_directory_of_executable(const char* locator, char* out, size_t size);
// The text after the last '/' (the whole text when there is none); null stays null.
const char* tvk_get_filename_from_path(const char* path);

// Names of the entries of a folder that are not folders themselves, sorted, written as
// consecutive NUL-terminated texts. Returns how many were written (names that do not fit
// are left out, with a warning), or -1 when the folder cannot be read.
int tvk_directory_files(const char* folder, char* buffer, size_t size);
