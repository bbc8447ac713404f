#pragma once
// The schema files as the build embedded them (migrations/compiled_migrations.cpp.in).
#include <string_view>
#include <vector>

namespace kop::cloud {

struct CompiledMigrationFile {
  std::string_view folder;
  std::string_view fileName;
  std::string_view sql;
};

const std::vector<CompiledMigrationFile>& compiledMigrationFiles();

}  // namespace kop::cloud
