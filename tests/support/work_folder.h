#pragma once
// A fresh folder under the system's temporary folder for one test, removed at the end.
// With enter set it is also the working directory while it lives (the export tools
// and the programs work on folders relative to it). The test's own thread only.

#include <string>

namespace korvath_test {

class WorkFolder {
  public:
    explicit WorkFolder(bool enter = false);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the folder, making its parent folders.
    void Write(const std::string& relative, const std::string& content) const;
    // The file's bytes; "" when it cannot be read.
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

  private:
    std::string path_;
    std::string previous_;  // the working directory to go back to; empty when not entered
};

}  // namespace korvath_test
