// A user's file replaced whole: the text goes to a temporary file beside the destination
// that is renamed over it only once every write and the close succeeded. Until then (and
// after any failure) the old file stays as it was.
#pragma once
#include <cstdio>
#include <memory>

class tvkSafe_file;

class tvkRT_replaced_file
{
  public:
    tvkRT_replaced_file();
    ~tvkRT_replaced_file();
    tvkRT_replaced_file(const tvkRT_replaced_file&) = delete;
    tvkRT_replaced_file& operator=(const tvkRT_replaced_file&) = delete;

    // Makes missing parent folders and the temporary file. false when it cannot be made.
    bool open(const char* path);
    FILE* stream() const { return m_stream; }
    // Flushes, closes and renames over the destination. false when writes_ok is false or
    // any step fails; the temporary file is then removed.
    bool commit(bool writes_ok = true);

  private:
    std::unique_ptr<tvkSafe_file> m_file;
    FILE* m_stream = nullptr;
};
