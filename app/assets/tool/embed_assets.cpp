// Build step: compresses every file under a directory with brotli and writes
// a C++ source holding them as an AssetSource. The output is rewritten only
// when its content changes, so an unchanged page tree compiles nothing.
#include <platform/assets.hpp>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <dir> <output.cpp>\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1];
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << "// Generated from " << root.filename().string() << "/ by the asset embedding step. Do not edit.\n"
      << "#include <app_assets/embedded_assets.hpp>\n\n#include <algorithm>\n#include <iterator>\n\n"
      << "namespace velmorine::app_assets {\nnamespace {\n\n";
  std::vector<std::pair<std::string, std::string>> table;  // path, mime
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string data = read_all(files[i]);
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
    std::size_t packed_size = packed.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &packed_size, packed.data())) {
      std::fprintf(stderr, "brotli failed on %s\n", files[i].c_str());
      return 1;
    }
    out << "const unsigned char kData" << i << "[] = {";
    for (std::size_t k = 0; k < packed_size; ++k) {
      if (k % 24 == 0) out << "\n";
      out << static_cast<unsigned>(packed[k]) << ",";
    }
    out << "};\n";
    std::string rel = "/" + fs::relative(files[i], root).generic_string();
    table.emplace_back(rel, std::string(velmorine::platform::mime_type_for(rel)));
  }
  out << "\nconst platform::Asset kAssets[] = {\n";
  for (std::size_t i = 0; i < table.size(); ++i)
    out << "    {\"" << table[i].first << "\", \"" << table[i].second << "\", kData" << i << ", sizeof kData" << i
        << "},\n";
  if (table.empty()) out << "    {\"\", \"\", nullptr, 0},\n";
  out << "};\n\n"
      << "class Embedded final : public platform::AssetSource {\n public:\n"
      << "  const platform::Asset* find(std::string_view path) const override {\n"
      << "    for (const auto& a : kAssets)\n      if (a.data != nullptr && a.path == path) return &a;\n"
      << "    return nullptr;\n  }\n};\n\n}  // namespace\n\n"
      << "const platform::AssetSource& embedded_assets() {\n  static const Embedded assets;\n  return assets;\n}\n\n"
      << "std::size_t embedded_asset_count() { return " << table.size() << "; }\n\n"
      << "}  // namespace velmorine::app_assets\n";

  std::string text = out.str();
  fs::path output = argv[2];
  std::error_code ec;
  if (fs::exists(output, ec) && read_all(output) == text) return 0;
  fs::create_directories(output.parent_path(), ec);
  fs::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << text;
    o.close();  // a write the disk refuses may show only here
    if (!o) return 1;
  }
  fs::rename(tmp, output);
  return 0;
}
