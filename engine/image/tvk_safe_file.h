// Write-then-rename: a temporary file beside the destination that replaces it only on
// commit. Destroying an uncommitted file removes the temporary and leaves the
// destination untouched.
#pragma once
#include <string>

class tvkSafe_file
{
  public:
    enum class Target {
        // The path itself is replaced; a symbolic link there is replaced, never followed (what a
        // scene from elsewhere names must not write through a link).
        path,
        // The user's own file is updated: a symbolic link is followed to the file it names, which
        // keeps its permissions (an owner-only file stays owner-only).
        users_file
    };
    explicit tvkSafe_file(std::string destination, Target target = Target::path);
    ~tvkSafe_file();
    tvkSafe_file(const tvkSafe_file&) = delete;
    tvkSafe_file& operator=(const tvkSafe_file&) = delete;

    // Creates the temporary file. False (with error() set) when the folder cannot take it.
    bool open();
    int fd() const { return fd_; }
    const std::string& temporary_path() const { return temporary_; }

    // Flushes the data to disk, closes and renames over the destination. False (with
    // error() set, the temporary removed) when any step fails.
    bool commit();
    const std::string& error() const { return error_; }

  private:
    void discard();
    void follow_link();
    bool keep_mode();

    std::string destination_;
    Target target_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
};
