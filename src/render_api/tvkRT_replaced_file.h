// A user's file replaced whole: the text goes to a temporary file beside the destination
// that is renamed over it only once every write and the close succeeded. Until then (and
// after any failure) the old file stays as it was.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

class tvkSafe_file;

class tvkRT_replaced_file
{
  public:
    tvkRT_replaced_file();
    ~tvkRT_replaced_file();
    tvkRT_replaced_file(const tvkRT_replaced_file&) = delete;
    tvkRT_replaced_file& operator=(const tvkRT_replaced_file&) = delete;

    // Makes missing parent folders and the temporary file. false when it cannot be made.
    // users_file: the file the user opened and saves is updated through a link and keeps its
    // permissions; otherwise the path is replaced.
    bool open(const char* path, bool users_file = false);
    FILE* stream() const { return m_stream; }
    // Flushes, closes and renames over the destination. false when writes_ok is false or
    // any step fails; the temporary file is then removed.
    bool commit(bool writes_ok = true);

    // Two files that name each other (an OBJ and its MTL) are replaced together: both are
    // written out to disk before either is renamed, and should the second rename fail, the
    // first destination gets its old content back (or goes, when it had none). false when
    // neither was replaced.
    static bool commit_pair(tvkRT_replaced_file& first, tvkRT_replaced_file& second);

  private:
    // Flushes the text to disk and closes the stream; the temporary file stays for commit.
    bool finish(bool writes_ok);

    std::unique_ptr<tvkSafe_file> m_file;
    FILE* m_stream = nullptr;
    std::string m_path;
};
