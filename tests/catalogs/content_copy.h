/*
 * Copies the shipped catalogs into a temporary folder named after the running test, lets the test
 * rewrite files there, and deletes the folder on destruction. dir() is the content root to hand to
 * a loader, while file() points into its catalogs subfolder.
 */
#pragma once
// A scratch copy of the shipped content/catalogs folder that one test edits, so each broken
// file differs from good content in exactly one place.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kop::economy::test {

class ContentCopy {
 public:
  ContentCopy() {
    // Null outside a running test, so construct this only inside one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    root_ = std::filesystem::path(::testing::TempDir()) / ("kop_catalogs_" + name);
    // Clears what an aborted run left behind; the copy below would fail on existing files.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "catalogs");
    std::filesystem::copy(std::filesystem::path(KOP_CONTENT_DIR) / "catalogs", root_ / "catalogs",
                          std::filesystem::copy_options::recursive);
  }
  ~ContentCopy() { std::filesystem::remove_all(root_); }

  const std::filesystem::path& dir() const { return root_; }
  std::filesystem::path file(const std::string& name) const { return root_ / "catalogs" / name; }

  void edit(const std::string& name, const std::function<void(nlohmann::json&)>& change) const {
    nlohmann::json doc;
    {
      // Scoped so that the reader is closed before writeRaw truncates the same file.
      std::ifstream in(file(name));
      doc = nlohmann::json::parse(in);
    }
    change(doc);
    writeRaw(name, doc.dump(2));
  }
  void writeRaw(const std::string& name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::trunc);
    out << text;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace kop::economy::test
