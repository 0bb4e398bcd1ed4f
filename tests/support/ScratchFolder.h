// A folder of a test's own under the temporary folder, removed with what it holds when the
// test ends. The name carries the process id, so suites of other clones running at the same
// time never meet.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

class ScratchFolder
{
  public:
    explicit ScratchFolder(const std::string& prefix)
    {
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string folder() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes text into a file of the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path target = path_ / name;
        std::ofstream(target, std::ios::binary) << text;
        return target.string();
    }
    // The names in the folder, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};
